// The permissions value: packing, the check byte, the nibbles, and the
// reasons shown for error codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "pdflib/facade/FacadeErrors.h"
#include "pdflib/facade/FacadeInterface.h"
#include "pdflib/facade/FacadePermissions.h"

namespace lq {
namespace {

TEST(PermissionsTest, EncodePermissionFlags) {
  struct Case {
    std::string_view name;
    std::int32_t args[8];
    std::int32_t expected;
  };
  const Case cases[] = {
      {"none", {0, 0, 0, 0, 0, 0, 0, 0}, 0xCD0000},
      {"all", {1, 1, 1, 1, 1, 1, 1, 1}, 0x3200FF},
      {"print only", {1, 0, 0, 0, 0, 0, 0, 0}, 0xCC0001},
      {"high-quality print is bit 7", {0, 0, 0, 0, 0, 0, 0, 1}, 0x4D0080},
      {"each argument keeps its bit", {1, 0, 1, 0, 1, 0, 1, 0}, 0x980055},
      {"2 and -1 count as no", {2, -1, 2, -1, 2, -1, 2, -1}, 0xCD0000},
      {"only exactly 1 counts", {1, 2, 1, -1, 0, 1, 256, 1}, 0x6800A5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* a = c.args;
    EXPECT_EQ(EncodePermissionFlags(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]), c.expected);
  }
}

TEST(PermissionsTest, CheckByte) {
  struct Case {
    std::string_view name;
    std::uint32_t value;
    bool accepted;
  };
  const Case cases[] = {
      {"none", 0xCD0000, true},
      {"all", 0x3200FF, true},
      {"junk in bits 8-15", 0xCDAB00, true},
      {"junk in bits 24-31", 0xFFCD0000, true},
      {"junk in both", 0x7E32FFFF, true},
      {"0xFF with check 0x33", 0x3300FF, false},
      {"no check byte", 0x000000, false},
      {"check byte of another value", 0xCD0001, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PermissionsCheckByteMatches(static_cast<std::int32_t>(c.value)), c.accepted);
  }
  // Every value the packer makes is accepted.
  for (std::int32_t bits = 0; bits < 256; ++bits) {
    auto b = [&](int i) { return (bits >> i) & 1; };
    EXPECT_TRUE(
        PermissionsCheckByteMatches(EncodePermissionFlags(b(0), b(1), b(2), b(3), b(4), b(5), b(6), b(7))));
  }
}

TEST(PermissionsTest, SplitIntoNibbles) {
  const PermissionNibbles all = SplitPermissions(0x3200FF);
  EXPECT_EQ(all.Low, 0x0F);
  EXPECT_EQ(all.High, 0x0F);
  // print and annotate low; fill forms and high-quality print high
  const PermissionNibbles mixed = SplitPermissions(EncodePermissionFlags(1, 0, 0, 1, 1, 0, 0, 1));
  EXPECT_EQ(mixed.Low, 0x09);
  EXPECT_EQ(mixed.High, 0x09);
  // Junk outside bits 0-7 does not leak into the nibbles.
  const PermissionNibbles junk = SplitPermissions(static_cast<std::int32_t>(0xFFCDFF00u));
  EXPECT_EQ(junk.Low, 0);
  EXPECT_EQ(junk.High, 0);
}

TEST(PermissionsTest, Strength) {
  EXPECT_FALSE(IsValidStrength(-1));
  EXPECT_TRUE(IsValidStrength(kStrengthRc4_40));
  EXPECT_TRUE(IsValidStrength(kStrengthAes256));
  EXPECT_FALSE(IsValidStrength(4));
}

// The interface's own EncodePermissionFlags is the free function unless a
// facade replaces it.
TEST(PermissionsTest, InterfaceDefaultPacksLikeFreeFunction) {
  struct TNoFacade : TFacadeInterface {
    std::int32_t ErrorCode() const override { return 0; }
    std::int32_t EncryptFileToFile(const WideString&, const WideString&, const WideString&, const WideString&,
                                   std::int32_t, std::int32_t) override {
      return 0;
    }
    std::int32_t SelectDocument(DocumentHandle) override { return 0; }
    std::int32_t LoadDocumentFile(const WideString&, const WideString&) override { return 0; }
    std::int32_t EncryptDocument(const WideString&, const WideString&, std::int32_t, std::int32_t) override {
      return 0;
    }
    std::int32_t SaveDocumentFile(const WideString&) override { return 0; }
    std::int32_t VerifyOutputFile(const WideString&, const WideString&, const WideString&, const WideString&,
                                  std::int32_t, std::int32_t) override {
      return 0;
    }
  } facade;
  EXPECT_EQ(facade.EncodePermissionFlags(1, 1, 0, 0, 0, 0, 0, 2),
            EncodePermissionFlags(1, 1, 0, 0, 0, 0, 0, 0));
}

TEST(ErrorCodeReasonTest, EveryCodeHasItsReason) {
  EXPECT_EQ(ErrorCodeReason(kErrorSourceEncrypted), "the source is already encrypted");
  EXPECT_EQ(ErrorCodeReason(kErrorOpenSource), "the source cannot be opened or is not a PDF");
  const std::int32_t codes[] = {kErrorDocumentStrength,
                                kErrorDocumentPermissions,
                                kErrorDocumentEncrypted,
                                kErrorOpenSource,
                                kErrorDeleteOutput,
                                kErrorWriteOutput,
                                kErrorPassword,
                                kErrorSourceEncrypted,
                                kErrorFileStrength,
                                kErrorFilePermissions,
                                kErrorReadStructure,
                                kErrorOutputIsSource,
                                kErrorVerifyOutput,
                                kErrorVerifyStructure,
                                kErrorVerifyEncryptDictionary,
                                kErrorVerifyPermissions,
                                kErrorVerifyUserPassword,
                                kErrorVerifyOwnerPassword,
                                kErrorVerifyNoPages,
                                kErrorVerifyPageCount,
                                kErrorVerifySource,
                                kErrorVerifyFileIdentifier};
  std::set<std::string_view> reasons;
  for (std::int32_t code : codes) {
    SCOPED_TRACE(code);
    const std::string_view reason = ErrorCodeReason(code);
    EXPECT_NE(reason, ErrorCodeReason(12345));
    EXPECT_NE(reason, ErrorCodeReason(kErrorNone));
    reasons.insert(reason);
  }
  // Codes with the same meaning in the two paths share a reason: 101/407,
  // 102/408 and 103/406.
  EXPECT_EQ(reasons.size(), std::size(codes) - 3);
  EXPECT_EQ(ErrorCodeReason(kErrorDocumentStrength), ErrorCodeReason(kErrorFileStrength));
  EXPECT_EQ(ErrorCodeReason(-7), "unknown error");
}

}  // namespace
}  // namespace lq
