// VerifyOutputFile: reading an encrypted output back before it is reported.
#include "pdflib/crypto/SecretBytes.h"
#include "pdflib/facade/RaduzORU.h"
#include "pdflib/security/Password.h"
#include "pdflib/smartaccess/SmartPDFVerify.h"
#include "platform/Streams.h"

namespace lq {

namespace {

// The bytes the encryptors were given for a password: the same preparation
// as EncryptFileToFile and EncryptDocument make, or the check would test
// other passwords than the ones written. A password they refuse wrote no
// output, so the lenient form is enough here.
SecretBytes PreparedForCheck(const WideString& password, std::int32_t strength) {
  return PasswordForOpening(password, strength);
}

std::int32_t ErrorCodeFor(TVerifyFailure failure) {
  switch (failure) {
    case TVerifyFailure::None:
      return kErrorNone;
    case TVerifyFailure::Structure:
      return kErrorVerifyStructure;
    case TVerifyFailure::EncryptDictionary:
      return kErrorVerifyEncryptDictionary;
    case TVerifyFailure::Permissions:
      return kErrorVerifyPermissions;
    case TVerifyFailure::FileIdentifier:
      return kErrorVerifyFileIdentifier;
    case TVerifyFailure::UserPassword:
      return kErrorVerifyUserPassword;
    case TVerifyFailure::OwnerPassword:
      return kErrorVerifyOwnerPassword;
    case TVerifyFailure::NoPages:
      return kErrorVerifyNoPages;
    case TVerifyFailure::PageCount:
      return kErrorVerifyPageCount;
    case TVerifyFailure::SourceUnreadable:
      return kErrorVerifySource;
  }
  return kErrorVerifyOutput;
}

}  // namespace

std::int32_t TRaduzORU::VerifyOutputFile(const WideString& sourceFileName, const WideString& outputFileName,
                                         const WideString& ownerPassword, const WideString& userPassword,
                                         std::int32_t strength, std::int32_t permissions) {
  m_errorCode = kErrorNone;
  try {
    // An output cannot have been made as asked with arguments no encryptor takes.
    if (!IsValidStrength(strength) || !PermissionsCheckByteMatches(permissions)) {
      m_errorCode = kErrorVerifyOutput;
      return 0;
    }
    const SecretBytes owner = PreparedForCheck(ownerPassword, strength);
    const SecretBytes user = PreparedForCheck(userPassword, strength);
    const PermissionNibbles nibbles = SplitPermissions(permissions);
    TVerifyRequest request;
    request.OwnerPassword = owner.View();
    request.UserPassword = user.View();
    request.Strength = static_cast<std::uint8_t>(strength);
    request.HighNibble = nibbles.High;
    request.LowNibble = nibbles.Low;
    request.SourcePassword = SourcePassword();
    // After the whole-document path this facade still holds the source as its loader read it.
    for (const TOwnedDocument& owned : m_documents) {
      if (!sourceFileName.empty() && owned.fileName == sourceFileName)
        request.SourcePagesAsRead = owned.document->CountPages();
    }
    // After the direct path it holds the source's page count as the copy read it.
    if (!request.SourcePagesAsRead && !sourceFileName.empty() && sourceFileName == m_lastDirectSource)
      request.SourcePagesAsRead = m_lastDirectSourcePages;

    TRaduzORUWideFileStream source(sourceFileName, TFileStreamMode::OpenRead);
    TRaduzORUWideFileStream output(outputFileName, TFileStreamMode::OpenRead);
    m_errorCode = ErrorCodeFor(VerifyEncryptedOutput(source, output, request));
    return m_errorCode == kErrorNone ? 1 : 0;
  } catch (...) {
    // An output that cannot even be read back is not one to report.
    m_errorCode = kErrorVerifyOutput;
    return 0;
  }
}

}  // namespace lq
