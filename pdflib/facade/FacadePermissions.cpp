// The packed permissions value, its check byte and nibbles.
#include "pdflib/facade/FacadePermissions.h"

namespace lq {

// Each argument that equals exactly 1 sets the bit at its position, print in bit 0 through
// highQualityPrint in bit 7; any other value, such as 2 or -1, leaves that bit clear.
std::int32_t EncodePermissionFlags(std::int32_t print, std::int32_t copy, std::int32_t change,
                                   std::int32_t annotate, std::int32_t fillForms,
                                   std::int32_t accessibilityCopy, std::int32_t assemble,
                                   std::int32_t highQualityPrint) {
  const std::int32_t choices[] = {
      print, copy, change, annotate, fillForms, accessibilityCopy, assemble, highQualityPrint};
  std::uint32_t bits = 0;
  for (std::uint32_t i = 0; i < 8; ++i) {
    if (choices[i] == 1) bits |= 1u << i;
  }
  // The check byte is the low flag byte XORed with the mask, stored in bits 16-23 so
  // PermissionsCheckByteMatches can test it.
  const std::uint32_t check = (bits ^ kPermissionCheckMask) & 0xFFu;
  return static_cast<std::int32_t>(bits | (check << 16));
}

bool PermissionsCheckByteMatches(std::int32_t permissions) {
  const auto value = static_cast<std::uint32_t>(permissions);
  // Only the low byte and bits 16-23 take part; bits 8-15 and 24-31 may hold anything.
  return ((value & 0xFFu) ^ kPermissionCheckMask) == ((value >> 16) & 0xFFu);
}

PermissionNibbles SplitPermissions(std::int32_t permissions) {
  const auto value = static_cast<std::uint32_t>(permissions);
  // The low nibble holds print, copy, change and annotate; the high nibble holds the other four
  // flags.
  return {static_cast<std::uint8_t>(value & 0x0Fu), static_cast<std::uint8_t>((value >> 4) & 0x0Fu)};
}

}  // namespace lq
