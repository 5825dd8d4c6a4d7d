// The facade's side of the permissions value (the interface's packing) and
// the reasons shown for error codes; the value itself is tested with the
// security handler.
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

// The interface's own EncodePermissionFlags is the free function unless a
// facade replaces it.
TEST(PermissionsTest, InterfaceDefaultPacksLikeFreeFunction) {
  // Overrides only the methods it must, so EncodePermissionFlags keeps the interface's default.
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
  // The eighth argument differs (2 against 0) and the results must still match.
  EXPECT_EQ(facade.EncodePermissionFlags(1, 1, 0, 0, 0, 0, 0, 2),
            EncodePermissionFlags(1, 1, 0, 0, 0, 0, 0, 0));
}

TEST(ErrorCodeReasonTest, EveryCodeHasItsReason) {
  EXPECT_EQ(ErrorCodeReason(kErrorSourceEncrypted), "the source is already encrypted");
  EXPECT_EQ(ErrorCodeReason(kErrorOpenSource), "the source is not a PDF");
  // All 22 codes, each of which must have a known reason.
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
    // A reason must differ from the text for an unknown code and from the one for kErrorNone.
    EXPECT_NE(reason, ErrorCodeReason(12345));
    EXPECT_NE(reason, ErrorCodeReason(kErrorNone));
    reasons.insert(reason);
  }
  // Codes with the same meaning in the two paths share a reason: 101/407,
  // 102/408 and 103/406.
  EXPECT_EQ(reasons.size(), std::size(codes) - 3);
  EXPECT_EQ(ErrorCodeReason(kErrorDocumentStrength), ErrorCodeReason(kErrorFileStrength));
  // Negative codes also get the unknown text.
  EXPECT_EQ(ErrorCodeReason(-7), "unknown error");
}

}  // namespace
}  // namespace lq
