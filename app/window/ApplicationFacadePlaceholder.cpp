// A stand-in for the PDF library's facade until the library is linked into
// the program: every file operation fails with 401, so each file of a run
// ends "Failed." and nothing is written.
#include "app/window/ApplicationFacade.h"

#include <memory>

namespace lq {

namespace {

class TPlaceholderFacadeFailingAll : public TFacadeInterface {
 public:
  std::int32_t ErrorCode() const override { return m_errorCode; }
  std::int32_t EncryptFileToFile(const WideString&, const WideString&, const WideString&, const WideString&,
                                 std::int32_t, std::int32_t) override {
    return Fail();
  }
  std::int32_t SelectDocument(DocumentHandle) override { return Fail(); }
  std::int32_t LoadDocumentFile(const WideString&, const WideString&) override { return Fail(); }
  std::int32_t EncryptDocument(const WideString&, const WideString&, std::int32_t, std::int32_t) override {
    return Fail();
  }
  std::int32_t SaveDocumentFile(const WideString&) override { return Fail(); }

 private:
  std::int32_t Fail() {
    m_errorCode = kErrorOpenSource;
    return 0;
  }

  std::int32_t m_errorCode = kErrorNone;
};

}  // namespace

FacadeFactory ApplicationFacadeFactory() {
  return [] { return std::make_unique<TPlaceholderFacadeFailingAll>(); };
}

}  // namespace lq
