// One file of a batch: source checks, the two library paths, read-back and
// the rename into place.
#include "app/FileEncryption.h"

#include <sys/stat.h>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/Streams.h"
#include "platform/Unicode.h"

namespace lq {

namespace {

// The facade's code when it set one; otherwise the step that failed says it.
std::int32_t FailureCode(const TFacadeInterface& facade, std::int32_t fallback) {
  const std::int32_t code = facade.ErrorCode();
  return code != kErrorNone ? code : fallback;
}

// An encrypted source is refused the same way whichever path met it and how:
// without a source password as already encrypted, with one that opens it
// in neither role as a wrong source password.
std::int32_t SameCodeInBothPaths(std::int32_t code, bool sourcePasswordGiven) {
  if (code == kErrorPassword) return sourcePasswordGiven ? kErrorSourcePasswordWrong : kErrorSourceEncrypted;
  if (code == kErrorDocumentEncrypted) return kErrorSourceEncrypted;
  return code;
}

std::int32_t OutputFailure(const EStreamError& error) {
  if (error.NotRegularFile()) return kErrorOutputNotRegular;
  return OutputErrorCode(error.SystemError(), kErrorWriteOutput);
}

std::uint64_t SizeOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

struct TPathResult {
  bool Succeeded = false;
  std::int32_t ErrorCode = kErrorNone;
};

TPathResult EncryptDocumentPath(TFacadeInterface& facade, const std::string& source,
                                const std::string& temporaryPath, const TFileRequest& request,
                                const std::optional<std::string>& sourcePassword, std::int32_t strength,
                                std::int32_t permissions) {
  TPathResult outcome;
  // Each step resets ErrorCode, so the first failure's code is taken at once.
  const std::int32_t loaded =
      facade.LoadDocumentFile(Utf8ToUtf16(source), Utf8ToUtf16(sourcePassword.value_or(std::string())));
  if (loaded != 1) outcome.ErrorCode = FailureCode(facade, kErrorOpenSource);

  // Called whether or not the load succeeded, as the library expects.
  const std::int32_t result = facade.EncryptDocument(
      Utf8ToUtf16(request.OwnerPassword), Utf8ToUtf16(request.UserPassword), strength, permissions);
  if (result != 1 && outcome.ErrorCode == kErrorNone)
    outcome.ErrorCode = FailureCode(facade, kErrorWriteOutput);

  std::int32_t saved = 0;
  if (result == 1 && loaded == 1) {
    saved = facade.SaveDocumentFile(Utf8ToUtf16(temporaryPath));
    if (saved != 1) outcome.ErrorCode = FailureCode(facade, kErrorWriteOutput);
  }
  outcome.Succeeded = loaded == 1 && result == 1 && saved == 1;
  if (outcome.Succeeded) outcome.ErrorCode = kErrorNone;
  return outcome;
}

TPathResult EncryptFileToFilePath(TFacadeInterface& facade, const std::string& source,
                                  const std::string& temporaryPath, const TFileRequest& request,
                                  std::int32_t strength, std::int32_t permissions) {
  const std::int32_t result = facade.EncryptFileToFile(
      Utf8ToUtf16(source), Utf8ToUtf16(temporaryPath), Utf8ToUtf16(request.OwnerPassword),
      Utf8ToUtf16(request.UserPassword), strength, permissions);
  if (result == 1) return {true, kErrorNone};
  return {false, FailureCode(facade, kErrorWriteOutput)};
}

}  // namespace

TRunPlan::TRunPlan(const RunSnapshot& snapshot) : m_umask(CurrentUmask()) {
  std::unordered_map<std::string, std::size_t> firstWriter;
  m_outputs.reserve(snapshot.Items.size());
  m_failures.assign(snapshot.Items.size(), kErrorNone);
  for (std::size_t i = 0; i < snapshot.Items.size(); ++i) {
    const BatchItem& item = snapshot.Items[i];
    m_outputs.push_back(OutputPath(snapshot.OutputFolder, snapshot.Suffix, item.Name));
    m_outputNames.insert(TemporaryStem(BaseName(item.Name) + snapshot.Suffix + ".pdf"));
    // The first file keeps its output; a later one would replace it.
    if (!firstWriter.emplace(m_outputs.back(), i).second) m_failures[i] = kErrorDuplicateOutput;
    if (const std::optional<TFileIdentity> id = FileIdentity(item.Location)) m_sources.insert(*id);
  }
}

void TRunPlan::FailAll(std::int32_t code) {
  for (std::int32_t& failure : m_failures) {
    if (failure == kErrorNone) failure = code;
  }
}

bool TRunPlan::NamesASource(const std::string& path) const {
  const std::optional<TFileIdentity> id = FileIdentity(path);
  return id && m_sources.count(*id) != 0;
}

std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder;
}

void PrepareOutputFolder(const RunSnapshot& snapshot, TRunPlan& plan) {
  // The folder that holds the output folder was checked at the start; the
  // output folder itself is made here when missing.
  const std::string folder = WithoutTrailingSeparators(snapshot.OutputFolder);
  if (!DirectoryExists(folder)) {
    const int error = MakeDirectory(folder);
    if (error != 0 && !DirectoryExists(folder)) plan.FailAll(OutputErrorCode(error, kErrorWriteOutput));
  }
  // Temporaries that a killed run left for these outputs.
  RemoveStaleTemporaries(folder, [&plan](const std::string& name) { return plan.IsOutputName(name); });
}

TFileRequest DefaultFileRequest(const RunSnapshot& snapshot) {
  TFileRequest request;
  request.UserPassword = snapshot.UserPassword;
  request.OwnerPassword = snapshot.OwnerPassword;
  request.AdvancePath = snapshot.AdvanceMode;
  return request;
}

TWrittenFile WriteOneFile(const RunSnapshot& snapshot, const TRunPlan& plan, std::size_t index,
                          const TFileRequest& request, const FacadeFactory& factory,
                          const TFacadeInterface::ProgressEvent& onProgress) {
  TWrittenFile written;
  written.Started = std::chrono::steady_clock::now();
  const BatchItem& item = snapshot.Items[index];
  TFileOutcome& outcome = written.Outcome;
  outcome.AdvancePath = request.AdvancePath;
  // Freeing a whole document's objects takes a while; it belongs to the
  // file's time, so the facade goes before the time is taken.
  std::unique_ptr<TFacadeInterface> facade;
  // Ends the file here; a failed file's temporary goes with `output`.
  const auto finish = [&](bool succeeded, std::int32_t code) {
    facade.reset();
    outcome.Succeeded = succeeded;
    outcome.ErrorCode = succeeded ? kErrorNone : code;
    outcome.Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - written.Started).count();
    return std::move(written);
  };

  if (plan.Failure(index) != kErrorNone) return finish(false, plan.Failure(index));
  if (request.Failure != kErrorNone) return finish(false, request.Failure);

  // Only a regular file that can be read is a source; a FIFO or a device is
  // never opened, so it cannot hold the run.
  TFileInfo source;
  if (const int error = StatFile(item.Location, source); error != 0)
    return finish(false, SourceErrorCode(error, kErrorOpenSource));
  if (!source.Regular) return finish(false, kErrorSourceNotRegular);
  if (const int error = ProbeReadable(item.Location); error != 0)
    return finish(false, SourceErrorCode(error, kErrorOpenSource));
  outcome.BytesIn = SizeOf(item.Location);

  const std::string& outputPath = plan.Output(index);
  // Writing over a source would lose it. Nothing is touched.
  if (plan.NamesASource(outputPath)) return finish(false, kErrorOutputIsSource);

  std::int32_t permissions = 0;
  const auto makeFacade = [&] {
    if (facade) return;
    facade = factory();
    if (!facade) throw std::runtime_error("The PDF library could not be created.");
    facade->SetOnProgress(onProgress);
    if (snapshot.SourcePassword) facade->SetSourcePassword(Utf8ToUtf16(*snapshot.SourcePassword));
    const PermissionChoices& p = snapshot.Permissions;
    permissions = facade->EncodePermissionFlags(p.Print, p.Copy, p.Change, p.Annotate, p.FillForm,
                                                p.AccessibilityCopy, p.Assemble, p.HighPrint);
  };
  const auto readsBack = [&](const std::string& path) {
    return facade->VerifyOutputFile(Utf8ToUtf16(item.Location), Utf8ToUtf16(path),
                                    Utf8ToUtf16(request.OwnerPassword), Utf8ToUtf16(request.UserPassword),
                                    snapshot.Strength, permissions) == 1;
  };

  // A run resumed after a kill: an output that is whole and reads back as
  // this run would write it is kept. Temporaries never carry the final
  // name, so a half-written file cannot be taken for a finished one.
  if (request.SkipExisting && FileExists(outputPath)) {
    makeFacade();
    if (readsBack(outputPath)) {
      outcome.Skipped = true;
      outcome.Verified = true;
      outcome.BytesOut = SizeOf(outputPath);
      return finish(true, kErrorNone);
    }
  }

  // The library writes a temporary beside the output, which replaces the
  // output only once written and read back; until then, and on any failure,
  // whatever the output name holds stays as it was.
  std::unique_ptr<TAtomicOutput> output;
  try {
    output = std::make_unique<TAtomicOutput>(outputPath);
  } catch (const EStreamError& error) {
    return finish(false, OutputFailure(error));
  }
  makeFacade();

  const std::string& temporaryPath = output->TemporaryPath();
  TPathResult result = request.AdvancePath
                           ? EncryptFileToFilePath(*facade, item.Location, temporaryPath, request,
                                                   snapshot.Strength, permissions)
                           : EncryptDocumentPath(*facade, item.Location, temporaryPath, request,
                                                 snapshot.SourcePassword, snapshot.Strength, permissions);
  // The disk writes the output while it is read back from memory.
  if (result.Succeeded) output->StartWriteback();
  if (result.Succeeded && snapshot.Verify) {
    if (readsBack(temporaryPath)) {
      outcome.Verified = true;
    } else {
      result = {false, FailureCode(*facade, kErrorVerifyOutput)};
    }
  }
  if (!result.Succeeded)
    return finish(false, SameCodeInBothPaths(result.ErrorCode, snapshot.SourcePassword.has_value()));

  // The source could be read only by rebuilding its cross-reference data:
  // the output stands, and the user learns the source was damaged.
  written.Recovered = facade->LastSourceRecovered();
  // The document is not needed for the flush and rename that remain.
  facade.reset();
  // Never wider than the source: a private source gives a private output.
  output->SetMode(source.Mode & 0777 & ~plan.Umask());
  written.Output = std::move(output);
  return written;
}

TFileOutcome FinishOneFile(TWrittenFile file) {
  TFileOutcome& outcome = file.Outcome;
  if (file.Output) {
    const std::uint64_t written = SizeOf(file.Output->TemporaryPath());
    try {
      file.Output->Commit();
      outcome.Succeeded = true;
      outcome.BytesOut = written;
      outcome.Recovered = file.Recovered;
    } catch (const EStreamError& error) {
      outcome.Succeeded = false;
      outcome.ErrorCode = OutputFailure(error);
    }
    file.Output.reset();
    outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - file.Started).count();
  }
  return outcome;
}

TFileOutcome EncryptOneFile(const RunSnapshot& snapshot, const TRunPlan& plan, std::size_t index,
                            const TFileRequest& request, const FacadeFactory& factory,
                            const TFacadeInterface::ProgressEvent& onProgress) {
  return FinishOneFile(WriteOneFile(snapshot, plan, index, request, factory, onProgress));
}

}  // namespace lq
