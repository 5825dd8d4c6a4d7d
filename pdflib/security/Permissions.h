// Strength codes, the packed permissions value with its check byte and
// nibbles, and the PDF permission value P made from the nibbles.
#pragma once

#include <cstdint>

namespace lq {

// Strength codes of the standard security handler.
inline constexpr std::int32_t kStrengthRc4_40 = 0;
inline constexpr std::int32_t kStrengthRc4_128 = 1;
inline constexpr std::int32_t kStrengthAes128 = 2;
inline constexpr std::int32_t kStrengthAes256 = 3;  // revision 5
// AES-256 as PDF 2.0 defines it (revision 6, the hash of ISO 32000-2
// Algorithm 2.B): what current readers expect; some cannot open revision 5.
inline constexpr std::int32_t kStrengthAes256R6 = 4;
// Files read may also carry RC4 with a key of 41 to 127 bits; only the
// handler knows this code, nothing is ever written with it.
inline constexpr std::uint8_t kStrengthRc4Other = 0x84;

// True for 0..4; every other strength code is refused before any file is touched.
constexpr bool IsValidStrength(std::int32_t strength) {
  return strength >= kStrengthRc4_40 && strength <= kStrengthAes256R6;
}

// Either AES-256 code: 32-byte file keys, OE, UE and Perms, SASLprep passwords.
constexpr bool IsAes256Strength(std::int32_t strength) {
  return strength == kStrengthAes256 || strength == kStrengthAes256R6;
}

// The revision an AES-256 code writes: 5 or 6.
constexpr int Aes256Revision(std::int32_t strength) {
  return strength == kStrengthAes256R6 ? 6 : 5;
}

// Bits 0-7 of the permissions value.
inline constexpr std::uint32_t kPermissionPrint = 0x01;
inline constexpr std::uint32_t kPermissionCopy = 0x02;
inline constexpr std::uint32_t kPermissionChange = 0x04;
inline constexpr std::uint32_t kPermissionAnnotate = 0x08;
inline constexpr std::uint32_t kPermissionFillForms = 0x10;
inline constexpr std::uint32_t kPermissionAccessibilityCopy = 0x20;
inline constexpr std::uint32_t kPermissionAssemble = 0x40;
inline constexpr std::uint32_t kPermissionHighQualityPrint = 0x80;

// The check byte in bits 16-23 is the permission bits XOR this mask, so a
// value made by anything but EncodePermissionFlags is caught.
inline constexpr std::uint32_t kPermissionCheckMask = 0xCD;

// Packs the eight choices into bits 0-7 (in argument order) and adds the
// check byte in bits 16-23. An argument counts only when it is exactly 1;
// 2 or -1 count as no. No choices give 0xCD0000, all eight 0x3200FF.
std::int32_t EncodePermissionFlags(std::int32_t print, std::int32_t copy, std::int32_t change,
                                   std::int32_t annotate, std::int32_t fillForms,
                                   std::int32_t accessibilityCopy, std::int32_t assemble,
                                   std::int32_t highQualityPrint);

// True when bits 16-23 equal (bits 0-7) XOR 0xCD. Bits 8-15 and 24-31 are
// not looked at.
bool PermissionsCheckByteMatches(std::int32_t permissions);

// The two halves the encryptors turn into PDF permission flags: Low holds
// bits 0-3 of the value (print, copy, change, annotate), High bits 4-7
// (fill forms, accessibility copy, assemble, high-quality print), each as a
// value 0..15.
struct PermissionNibbles {
  std::uint8_t Low = 0;
  std::uint8_t High = 0;
};

// Splits an accepted permissions value; check it with
// PermissionsCheckByteMatches first.
PermissionNibbles SplitPermissions(std::int32_t permissions);

// The Encrypt dictionary's P (ISO 32000-1, 7.6.3.2, Table 22): every
// permission bit set, then cleared as the nibbles deny. Lower nibble: 1
// print (P bit value 4), 2 copy (16), 4 modify (8), 8 annotate (32). Upper
// nibble, not applied under code 0, whose revision has no such bits: 1 fill
// forms (256), 2 extract for accessibility (512), 4 assemble (1024), 8 print
// high quality (2048). Everything permitted gives 0xFFFFFFFC (-4).
std::uint32_t BuildPermissionValue(std::uint8_t upperNibble, std::uint8_t lowerNibble,
                                   std::int32_t strengthCode);

// The nibbles a P stands for; the inverse of BuildPermissionValue for the
// bits it sets.
PermissionNibbles NibblesOfPermissionValue(std::uint32_t p);

}  // namespace lq
