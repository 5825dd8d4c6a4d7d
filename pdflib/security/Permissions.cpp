// Packing and checking the permissions value, and the P made from its nibbles.
#include "pdflib/security/Permissions.h"

namespace lq {

std::int32_t EncodePermissionFlags(std::int32_t print, std::int32_t copy, std::int32_t change,
                                   std::int32_t annotate, std::int32_t fillForms,
                                   std::int32_t accessibilityCopy, std::int32_t assemble,
                                   std::int32_t highQualityPrint) {
  // Argument order fixes the bit: print becomes bit 0 and high-quality print bit 7, matching the
  // kPermission constants.
  const std::int32_t choices[] = {
      print, copy, change, annotate, fillForms, accessibilityCopy, assemble, highQualityPrint};
  std::uint32_t bits = 0;
  for (std::uint32_t i = 0; i < 8; ++i) {
    if (choices[i] == 1) bits |= 1u << i;
  }
  // The check byte is the low byte XOR 0xCD; print and copy alone give bits 0x03, check 0xCE and
  // the result 0xCE0003.
  const std::uint32_t check = (bits ^ kPermissionCheckMask) & 0xFFu;
  return static_cast<std::int32_t>(bits | (check << 16));
}

bool PermissionsCheckByteMatches(std::int32_t permissions) {
  const auto value = static_cast<std::uint32_t>(permissions);
  // Only bits 0 to 7 and 16 to 23 enter the comparison, so any value EncodePermissionFlags returns
  // matches.
  return ((value & 0xFFu) ^ kPermissionCheckMask) == ((value >> 16) & 0xFFu);
}

PermissionNibbles SplitPermissions(std::int32_t permissions) {
  const auto value = static_cast<std::uint32_t>(permissions);
  return {static_cast<std::uint8_t>(value & 0x0Fu), static_cast<std::uint8_t>((value >> 4) & 0x0Fu)};
}

namespace {

// Nibble bit -> P bit value, in nibble bit order.
constexpr std::uint32_t kLowerBits[4] = {4, 16, 8, 32};
constexpr std::uint32_t kUpperBits[4] = {256, 512, 1024, 2048};

}  // namespace

std::uint32_t BuildPermissionValue(std::uint8_t upperNibble, std::uint8_t lowerNibble,
                                   std::int32_t strengthCode) {
  // Bits 0 and 1 start clear and every other bit set; print alone in the lower nibble under code 0
  // clears 16, 8 and 32, giving 0xFFFFFFC4.
  std::uint32_t p = 0xFFFFFFFC;
  for (int i = 0; i < 4; ++i) {
    if ((lowerNibble & (1 << i)) == 0) p &= ~kLowerBits[i];
    // Under code 0 the upper nibble is ignored, so bits 256 to 2048 stay set.
    if (strengthCode != kStrengthRc4_40 && (upperNibble & (1 << i)) == 0) p &= ~kUpperBits[i];
  }
  return p;
}

PermissionNibbles NibblesOfPermissionValue(std::uint32_t p) {
  PermissionNibbles nibbles;
  for (int i = 0; i < 4; ++i) {
    // Both tables are read whatever the strength, so a P built under code 0, whose upper bits stay
    // set, yields High 15.
    if ((p & kLowerBits[i]) != 0) nibbles.Low = static_cast<std::uint8_t>(nibbles.Low | (1 << i));
    if ((p & kUpperBits[i]) != 0) nibbles.High = static_cast<std::uint8_t>(nibbles.High | (1 << i));
  }
  return nibbles;
}

}  // namespace lq
