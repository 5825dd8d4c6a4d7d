// EncryptFileToFile: arguments, files and error codes around the direct
// pipeline.
#include "pdflib/crypto/SecretBytes.h"
#include "pdflib/facade/RaduzORU.h"
#include "pdflib/facade/RaduzORUDirect.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Streams.h"

namespace lq {

std::int32_t TRaduzORU::EncryptFileToFile(const WideString& inputFileName, const WideString& outputFileName,
                                          const WideString& ownerPassword, const WideString& userPassword,
                                          std::int32_t strength, std::int32_t permissions) {
  m_errorCode = kErrorNone;
  m_lastSourceRecovered = false;
  std::int32_t stageCode = kErrorOpenSource;
  try {
    const SecretBytes owner(WideToAnsi(ownerPassword));
    const SecretBytes user(WideToAnsi(userPassword));
    return RunFileToFile(inputFileName, outputFileName, owner.View(), user.View(), strength, permissions,
                         stageCode);
  } catch (...) {
    // Nothing escapes the facade: an error becomes the code of the stage it
    // happened in.
    if (m_errorCode == kErrorNone) m_errorCode = stageCode;
    return 0;
  }
}

std::int32_t TRaduzORU::RunFileToFile(const WideString& inputFileName, const WideString& outputFileName,
                                      ByteView ownerPassword, ByteView userPassword, std::int32_t strength,
                                      std::int32_t permissions, std::int32_t& stageCode) {
  if (!IsValidStrength(strength)) {
    m_errorCode = kErrorFileStrength;
    return 0;
  }
  if (!PermissionsCheckByteMatches(permissions)) {
    m_errorCode = kErrorFilePermissions;
    return 0;
  }
  const PermissionNibbles nibbles = SplitPermissions(permissions);

  stageCode = kErrorOpenSource;
  TRaduzORUWideFileStream input(inputFileName, TFileStreamMode::OpenRead);

  if (FileExists(outputFileName)) {
    // Deleting the output must never delete the source: on this system a
    // file that is open can still be removed.
    if (IsSameFile(inputFileName, outputFileName) || !DeleteFile(outputFileName)) {
      m_errorCode = kErrorDeleteOutput;
      return 0;
    }
  }

  stageCode = kErrorWriteOutput;
  TRaduzORUWideFileStream output(outputFileName, TFileStreamMode::CreateReadWrite);

  TDirectEncryptionRequest request;
  request.OwnerPassword = ownerPassword;
  request.UserPassword = userPassword;
  request.HighNibble = nibbles.High;
  request.LowNibble = nibbles.Low;
  request.Strength = strength;
  m_progressScale = 1.0;
  m_progressOffset = 0;
  request.Progress = [this](std::int32_t percent) { ReportProgress(percent); };
  request.Recovered = &m_lastSourceRecovered;
  const std::int32_t refusal = EncryptDirect(input, output, request);
  if (refusal != kErrorNone) {
    m_errorCode = refusal;
    return 0;
  }
  // A failed final write must fail the file, not pass as success.
  output.Close();
  input.Close();
  return 1;
}

}  // namespace lq
