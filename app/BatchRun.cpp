// The batch run: start request, the per-file work and the completion.
#include "app/BatchRun.h"

#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Unicode.h"

namespace lq {

namespace {

// Blanks and control characters, as the output folder edit may hold them.
bool IsBlankText(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

// The folder without trailing separators ("/" stays "/").
std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder;
}

struct IdentityHash {
  std::size_t operator()(const TFileIdentity& id) const noexcept {
    return std::hash<std::uint64_t>()(id.Inode) ^ (std::hash<std::uint64_t>()(id.Device) << 1);
  }
};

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

}  // namespace

// Everything a run works out once, before its first file, so that each
// file's checks cost the same however many files the run holds.
class TRunPlan {
 public:
  explicit TRunPlan(const RunSnapshot& snapshot) : m_umask(CurrentUmask()) {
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

  const std::string& Output(std::size_t index) const { return m_outputs[index]; }
  std::int32_t Failure(std::size_t index) const { return m_failures[index]; }
  unsigned Umask() const { return m_umask; }

  // Every item fails with code (the output folder cannot be made), except
  // those that already fail.
  void FailAll(std::int32_t code) {
    for (std::int32_t& failure : m_failures) {
      if (failure == kErrorNone) failure = code;
    }
  }

  // True when path names one of the run's sources, however it is spelled:
  // through a symbolic link, a hard link or "..". Such an output would
  // replace a source before its turn or after it.
  bool NamesASource(const std::string& path) const {
    const std::optional<TFileIdentity> id = FileIdentity(path);
    return id && m_sources.count(*id) != 0;
  }

  // Whether a temporary's final name (its stem) is one of this run's outputs.
  bool IsOutputName(const std::string& name) const { return m_outputNames.count(name) != 0; }

 private:
  std::vector<std::string> m_outputs;
  std::vector<std::int32_t> m_failures;
  std::unordered_set<std::string> m_outputNames;
  std::unordered_set<TFileIdentity, IdentityHash> m_sources;
  unsigned m_umask;
};

std::string StatusFileText(std::size_t done, std::size_t count) {
  return "Status: File(" + std::to_string(done) + "/" + std::to_string(count) + ")";
}

bool IsUsableOutputFolder(const std::string& outputFolder, const std::string& suffix) {
  // A "/" in the suffix would put the output in another folder.
  if (IsBlankText(outputFolder) || suffix.find('/') != std::string::npos) return false;
  const std::string folder = WithoutTrailingSeparators(outputFolder);
  if (DirectoryExists(folder)) return true;
  if (FileExists(folder)) return false;
  const std::string parent = FolderPart(folder);
  return !parent.empty() && DirectoryExists(parent);
}

TBatchRun::TBatchRun(TBatchRunView& view, FacadeFactory factory)
    : m_view(view), m_factory(std::move(factory)) {
  m_worker.SetOnWork([this](TBackgroundWorker& worker) { BgWork_EncryptWork(worker); });
  m_worker.SetOnWorkComplete(
      [this](TBackgroundWorker& worker, bool cancelled) { BgWork_EncryptWorkComplete(worker, cancelled); });
}

TBatchRun::~TBatchRun() = default;

bool TBatchRun::StartRequest(RunSnapshot snapshot) {
  // The running work reads the snapshot, so it must not be replaced now.
  if (m_worker.IsBusy()) throw EBackgroundWorker::AlreadyRunning(m_worker.Name());

  for (std::size_t i = 0; i < snapshot.Items.size(); ++i) {
    snapshot.Items[i].Status = kStatusReady;
    m_view.SetItemStatus(i, kStatusReady, kErrorNone);
  }
  m_view.SetStatusText(kStatusPanelReady);

  if (snapshot.Items.empty()) {
    m_view.ShowMessageBox(kTextAddAtLeastOneFile, kCaptionWarning);
    m_view.OpenAddFilesDialog();
    return false;
  }
  if (!IsUsableOutputFolder(snapshot.OutputFolder, snapshot.Suffix)) {
    m_view.ShowMessageBox(kTextWrongOutputPath, kCaptionWarning);
    return false;
  }

  m_view.EnableDisable(false);
  m_snapshot = std::move(snapshot);
  try {
    m_worker.Start();
  } catch (...) {
    m_view.EnableDisable(true);
    throw;
  }
  return true;
}

void TBatchRun::Notify(std::function<void(TBatchRunView&)> call) {
  m_worker.Queue([this, call = std::move(call)] { call(m_view); });
}

void TBatchRun::BgWork_EncryptWork(TBackgroundWorker& worker) {
  const std::size_t count = m_snapshot.Items.size();
  TRunPlan plan(m_snapshot);
  Notify([count](TBatchRunView& view) { view.ShowProgressBar(static_cast<int>(count)); });

  // The folder that holds the output folder was checked at the start; the
  // output folder itself is made here when missing.
  const std::string folder = WithoutTrailingSeparators(m_snapshot.OutputFolder);
  if (!DirectoryExists(folder)) {
    const int error = MakeDirectory(folder);
    if (error != 0 && !DirectoryExists(folder)) plan.FailAll(OutputErrorCode(error, kErrorWriteOutput));
  }
  // Temporaries that a killed run left for these outputs.
  RemoveStaleTemporaries(folder, [&plan](const std::string& name) { return plan.IsOutputName(name); });

  for (std::size_t i = 0; i < count; ++i) {
    Notify([i](TBatchRunView& view) { view.SetItemStatus(i, kStatusEncrypting, kErrorNone); });
    // Cancellation takes effect between files only; the row keeps
    // "Encrypting...".
    if (worker.CancelRequested()) {
      worker.AcceptCancellation();
      return;
    }
    Notify([i](TBatchRunView& view) { view.FocusItem(i); });

    const ItemOutcome outcome = EncryptItem(i, m_snapshot.Items[i], plan);

    Notify([](TBatchRunView& view) { view.StepProgressBar(); });
    Notify([i, outcome](TBatchRunView& view) {
      if (outcome.Succeeded) {
        view.SetItemStatus(i, kStatusSucceed, kErrorNone);
      } else {
        view.SetItemStatus(i, kStatusFailed, outcome.ErrorCode);
      }
    });
    Notify([text = StatusFileText(i + 1, count)](TBatchRunView& view) { view.SetStatusText(text); });
  }
}

TBatchRun::ItemOutcome TBatchRun::EncryptItem(std::size_t index, const BatchItem& item,
                                              const TRunPlan& plan) {
  if (plan.Failure(index) != kErrorNone) return {false, plan.Failure(index)};

  // Only a regular file that can be read is a source; a FIFO or a device is
  // never opened, so it cannot hold the run.
  TFileInfo source;
  if (const int error = StatFile(item.Location, source); error != 0)
    return {false, SourceErrorCode(error, kErrorOpenSource)};
  if (!source.Regular) return {false, kErrorSourceNotRegular};
  if (const int error = ProbeReadable(item.Location); error != 0)
    return {false, SourceErrorCode(error, kErrorOpenSource)};

  const std::string& outputPath = plan.Output(index);
  // Writing over a source would lose it. Nothing is touched.
  if (plan.NamesASource(outputPath)) return {false, kErrorOutputIsSource};

  // The library writes a temporary beside the output, which replaces the
  // output only once written and read back; until then, and on any failure,
  // whatever the output name holds stays as it was.
  std::optional<TAtomicOutput> output;
  try {
    output.emplace(outputPath);
  } catch (const EStreamError& error) {
    return {false, OutputFailure(error)};
  }

  std::unique_ptr<TFacadeInterface> facade = m_factory();
  if (!facade) throw std::runtime_error("The PDF library could not be created.");
  facade->SetOnProgress([this, index](std::int32_t percent) {
    Notify([index, percent](TBatchRunView& view) { view.ItemProgress(index, percent); });
  });

  if (m_snapshot.SourcePassword) facade->SetSourcePassword(Utf8ToUtf16(*m_snapshot.SourcePassword));

  const PermissionChoices& p = m_snapshot.Permissions;
  const std::int32_t permissions = facade->EncodePermissionFlags(
      p.Print, p.Copy, p.Change, p.Annotate, p.FillForm, p.AccessibilityCopy, p.Assemble, p.HighPrint);

  const std::string& temporaryPath = output->TemporaryPath();
  ItemOutcome outcome = m_snapshot.AdvanceMode
                            ? EncryptFileToFilePath(*facade, item, temporaryPath, permissions)
                            : EncryptDocumentPath(*facade, item, temporaryPath, permissions);
  if (outcome.Succeeded && m_snapshot.Verify) {
    const std::int32_t verified = facade->VerifyOutputFile(
        Utf8ToUtf16(item.Location), Utf8ToUtf16(temporaryPath), Utf8ToUtf16(m_snapshot.OwnerPassword),
        Utf8ToUtf16(m_snapshot.UserPassword), m_snapshot.Strength, permissions);
    if (verified != 1) outcome = {false, FailureCode(*facade, kErrorVerifyOutput)};
  }
  if (!outcome.Succeeded)
    return {false, SameCodeInBothPaths(outcome.ErrorCode, m_snapshot.SourcePassword.has_value())};

  // Never wider than the source: a private source gives a private output.
  output->SetMode(source.Mode & 0777 & ~plan.Umask());
  try {
    output->Commit();
  } catch (const EStreamError& error) {
    return {false, OutputFailure(error)};
  }
  return {true, kErrorNone};
}

TBatchRun::ItemOutcome TBatchRun::EncryptDocumentPath(TFacadeInterface& facade, const BatchItem& item,
                                                      const std::string& temporaryPath,
                                                      std::int32_t permissions) {
  ItemOutcome outcome;
  // Each step resets ErrorCode, so the first failure's code is taken at once.
  const std::int32_t loaded = facade.LoadDocumentFile(
      Utf8ToUtf16(item.Location), Utf8ToUtf16(m_snapshot.SourcePassword.value_or(std::string())));
  if (loaded != 1) outcome.ErrorCode = FailureCode(facade, kErrorOpenSource);

  // Called whether or not the load succeeded, as the library expects.
  const std::int32_t result =
      facade.EncryptDocument(Utf8ToUtf16(m_snapshot.OwnerPassword), Utf8ToUtf16(m_snapshot.UserPassword),
                             m_snapshot.Strength, permissions);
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

TBatchRun::ItemOutcome TBatchRun::EncryptFileToFilePath(TFacadeInterface& facade, const BatchItem& item,
                                                        const std::string& temporaryPath,
                                                        std::int32_t permissions) {
  const std::int32_t result = facade.EncryptFileToFile(
      Utf8ToUtf16(item.Location), Utf8ToUtf16(temporaryPath), Utf8ToUtf16(m_snapshot.OwnerPassword),
      Utf8ToUtf16(m_snapshot.UserPassword), m_snapshot.Strength, permissions);
  if (result == 1) return {true, kErrorNone};
  return {false, FailureCode(facade, kErrorWriteOutput)};
}

void TBatchRun::BgWork_EncryptWorkComplete(TBackgroundWorker& /*worker*/, bool cancelled) {
  if (cancelled) {
    // The window was closed during the run: it only waited for this.
    m_view.QuitApplication();
  } else {
    m_view.SetStatusText(kStatusPanelComplete);
    if (m_view.Confirm(kTextOpenOutputLocation)) m_view.OpenFolder(m_snapshot.OutputFolder);
  }
  m_view.HideProgressBar();
  m_view.EnableDisable(true);
}

}  // namespace lq
