// EncryptFileToFile: arguments, files and error codes around the direct
// pipeline.
#include "pdflib/crypto/SecretBytes.h"
#include "pdflib/facade/RaduzORU.h"
#include "pdflib/facade/RaduzORUDirect.h"
#include "pdflib/security/Password.h"
#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Unicode.h"

namespace lq {

static_assert(static_cast<std::int32_t>(TPasswordRefusal::Character) == kErrorPasswordCharacters);
static_assert(static_cast<std::int32_t>(TPasswordRefusal::Length) == kErrorPasswordLength);
static_assert(static_cast<std::int32_t>(TPasswordRefusal::Text) == kErrorPasswordText);

std::int32_t TRaduzORU::EncryptFileToFile(const WideString& inputFileName, const WideString& outputFileName,
                                          const WideString& ownerPassword, const WideString& userPassword,
                                          std::int32_t strength, std::int32_t permissions) {
  m_errorCode = kErrorNone;
  m_lastSourceRecovered = false;
  m_lastDirectSource.clear();
  m_lastDirectSourcePages.reset();
  std::int32_t stageCode = kErrorOpenSource;
  try {
    // A password the method cannot keep exactly is refused before any file
    // is touched; a bad strength code is reported as such below.
    const TPreparedPassword owner = PreparePassword(ownerPassword, strength);
    const TPreparedPassword user = PreparePassword(userPassword, strength);
    const TPasswordRefusal refusal = owner.Ok() ? user.Refusal() : owner.Refusal();
    if (refusal != TPasswordRefusal::None && IsValidStrength(strength)) {
      m_errorCode = static_cast<std::int32_t>(refusal);
      return 0;
    }
    return RunFileToFile(inputFileName, outputFileName, owner.Bytes(), user.Bytes(), strength, permissions,
                         stageCode);
  } catch (const EStreamError& error) {
    // The system's reason names the cause: a missing source, a full disk.
    if (m_errorCode == kErrorNone) {
      const bool source = stageCode == kErrorOpenSource;
      if (error.NotRegularFile())
        m_errorCode = source ? kErrorSourceNotRegular : kErrorOutputNotRegular;
      else
        m_errorCode = source ? SourceErrorCode(error.SystemError(), stageCode)
                             : OutputErrorCode(error.SystemError(), stageCode);
    }
    return 0;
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

  // Replacing the source with its own encrypted copy is refused: the run
  // that asked for it would lose the source if anything went wrong later.
  if (IsSameFile(inputFileName, outputFileName)) {
    m_errorCode = kErrorDeleteOutput;
    return 0;
  }

  // The output is written under a temporary name and renamed over the
  // output only once complete, so a failure or a kill leaves whatever the
  // output name held untouched; the temporary goes on every other path.
  stageCode = kErrorWriteOutput;
  TAtomicOutput atomic(Utf16ToUtf8(outputFileName));
  TRaduzORUWideFileStream output(atomic);

  TDirectEncryptionRequest request;
  request.OwnerPassword = ownerPassword;
  request.UserPassword = userPassword;
  request.HighNibble = nibbles.High;
  request.LowNibble = nibbles.Low;
  request.Strength = strength;
  request.SourcePassword = SourcePassword();
  m_progressScale = 1.0;
  m_progressOffset = 0;
  request.Progress = [this](std::int32_t percent) { ReportProgress(percent); };
  request.Recovered = &m_lastSourceRecovered;
  request.OutputWorker = HelperThreadAllowed();
  std::optional<std::int64_t> sourcePages;
  request.SourcePages = &sourcePages;
  const std::int32_t refusal = EncryptDirect(input, output, request);
  if (refusal != kErrorNone) {
    m_errorCode = refusal;
    return 0;
  }
  // A failed final write must fail the file, not pass as success.
  output.Close();
  input.Close();
  atomic.Commit();
  m_lastDirectSource = inputFileName;
  m_lastDirectSourcePages = sourcePages;
  return 1;
}

}  // namespace lq
