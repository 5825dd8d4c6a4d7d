// The batch run: start request, the per-file work and the completion.
#include "app/BatchRun.h"

#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/Unicode.h"

namespace lq {

namespace fs = std::filesystem;

namespace {

// Blanks and control characters, as the output folder edit may hold them.
bool IsBlankText(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

bool IsExistingDirectory(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return fs::is_directory(fs::path(path), ec);
}

fs::path Spelling(const std::string& path) {
  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(fs::path(path), ec);
  return ec ? fs::path() : canonical;
}

}  // namespace

// The sources of one run. An output that names any of them would replace a
// source before its turn or after it, so such an output is never written
// or deleted.
class TSourceGuard {
 public:
  explicit TSourceGuard(const std::vector<BatchItem>& items) {
    for (const BatchItem& item : items) {
      m_locations.push_back(item.Location);
      fs::path spelling = Spelling(item.Location);
      if (!spelling.empty()) m_spellings.insert(std::move(spelling));
    }
  }

  bool NamesASource(const std::string& path) const {
    const fs::path spelling = Spelling(path);
    if (!spelling.empty() && m_spellings.count(spelling) != 0) return true;
    // Another spelling of an existing file: links and hard links.
    std::error_code ec;
    if (!fs::exists(fs::path(path), ec)) return false;
    for (const std::string& location : m_locations) {
      if (NamesSameFile(location, path)) return true;
    }
    return false;
  }

 private:
  std::vector<std::string> m_locations;
  std::set<fs::path> m_spellings;
};

namespace {

// Deletes a failed output, but never a directory and never a source.
void DeleteFailedOutput(const std::string& outputPath, const TSourceGuard& sources) {
  if (sources.NamesASource(outputPath)) return;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(fs::path(outputPath), ec);
  if (ec || !fs::exists(status) || fs::is_directory(status)) return;
  fs::remove(fs::path(outputPath), ec);
}

// The facade's code when it set one; otherwise the step that failed says it.
std::int32_t FailureCode(const TFacadeInterface& facade, std::int32_t fallback) {
  const std::int32_t code = facade.ErrorCode();
  return code != kErrorNone ? code : fallback;
}

}  // namespace

std::string StatusFileText(std::size_t done, std::size_t count) {
  return "Status: File(" + std::to_string(done) + "/" + std::to_string(count) + ")";
}

bool NamesSameFile(const std::string& a, const std::string& b) {
  const fs::path pathA(a);
  const fs::path pathB(b);
  std::error_code ec;
  if (fs::equivalent(pathA, pathB, ec) && !ec) return true;
  // equivalent() needs both files; when one is missing the spellings decide,
  // so that a file that appears later cannot slip through.
  std::error_code ecA;
  std::error_code ecB;
  const fs::path canonicalA = fs::weakly_canonical(pathA, ecA);
  const fs::path canonicalB = fs::weakly_canonical(pathB, ecB);
  return !ecA && !ecB && !canonicalA.empty() && canonicalA == canonicalB;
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
  // Only the folder part must exist: "/data/out" passes when "/data/"
  // exists, "/data/out/" only when "/data/out" does.
  if (IsBlankText(snapshot.OutputFolder) || !IsExistingDirectory(FolderPart(snapshot.OutputFolder))) {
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
  const TSourceGuard sources(m_snapshot.Items);
  Notify([count](TBatchRunView& view) { view.ShowProgressBar(static_cast<int>(count)); });

  for (std::size_t i = 0; i < count; ++i) {
    Notify([i](TBatchRunView& view) { view.SetItemStatus(i, kStatusEncrypting, kErrorNone); });
    // Cancellation takes effect between files only; the row keeps
    // "Encrypting...".
    if (worker.CancelRequested()) {
      worker.AcceptCancellation();
      return;
    }
    Notify([i](TBatchRunView& view) { view.FocusItem(i); });

    const ItemOutcome outcome = EncryptItem(i, m_snapshot.Items[i], sources);

    Notify([](TBatchRunView& view) { view.StepProgressBar(); });
    Notify([i, outcome](TBatchRunView& view) {
      if (outcome.Succeeded) {
        if (outcome.Recovered) view.ItemRecovered(i);
        view.SetItemStatus(i, kStatusSucceed, kErrorNone);
      } else {
        view.SetItemStatus(i, kStatusFailed, outcome.ErrorCode);
      }
    });
    Notify([text = StatusFileText(i + 1, count)](TBatchRunView& view) { view.SetStatusText(text); });
  }
}

TBatchRun::ItemOutcome TBatchRun::EncryptItem(std::size_t index, const BatchItem& item,
                                              const TSourceGuard& sources) {
  const std::string outputPath = OutputPath(m_snapshot.OutputFolder, m_snapshot.Suffix, item.Name);
  // Writing over a source would lose it: the advance path's clean-up would
  // delete it, the normal path would replace it. Nothing is touched.
  if (NamesSameFile(item.Location, outputPath) || sources.NamesASource(outputPath)) {
    return {false, kErrorOutputIsSource};
  }

  std::unique_ptr<TFacadeInterface> facade = m_factory();
  if (!facade) throw std::runtime_error("The PDF library could not be created.");
  facade->SetOnProgress([this, index](std::int32_t percent) {
    Notify([index, percent](TBatchRunView& view) { view.ItemProgress(index, percent); });
  });

  const PermissionChoices& p = m_snapshot.Permissions;
  const std::int32_t permissions = facade->EncodePermissionFlags(
      p.Print, p.Copy, p.Change, p.Annotate, p.FillForm, p.AccessibilityCopy, p.Assemble, p.HighPrint);

  if (m_snapshot.AdvanceMode) return EncryptFileToFilePath(*facade, item, outputPath, permissions, sources);
  return EncryptDocumentPath(*facade, item, outputPath, permissions);
}

TBatchRun::ItemOutcome TBatchRun::EncryptDocumentPath(TFacadeInterface& facade, const BatchItem& item,
                                                      const std::string& outputPath,
                                                      std::int32_t permissions) {
  ItemOutcome outcome;
  // Each step resets ErrorCode, so the first failure's code is taken at once.
  const std::int32_t loaded = facade.LoadDocumentFile(Utf8ToUtf16(item.Location), WideString());
  if (loaded != 1) outcome.ErrorCode = FailureCode(facade, kErrorOpenSource);

  // Called whether or not the load succeeded, as the library expects.
  const std::int32_t result =
      facade.EncryptDocument(Utf8ToUtf16(m_snapshot.OwnerPassword), Utf8ToUtf16(m_snapshot.UserPassword),
                             m_snapshot.Strength, permissions);
  if (result != 1 && outcome.ErrorCode == kErrorNone)
    outcome.ErrorCode = FailureCode(facade, kErrorWriteOutput);

  std::int32_t saved = 0;
  if (result == 1 && loaded == 1) {
    saved = facade.SaveDocumentFile(Utf8ToUtf16(outputPath));
    if (saved != 1) outcome.ErrorCode = FailureCode(facade, kErrorWriteOutput);
  }
  outcome.Succeeded = loaded == 1 && result == 1 && saved == 1;
  if (outcome.Succeeded) outcome.ErrorCode = kErrorNone;
  outcome.Recovered = outcome.Succeeded && facade.LastSourceRecovered();
  return outcome;
}

TBatchRun::ItemOutcome TBatchRun::EncryptFileToFilePath(TFacadeInterface& facade, const BatchItem& item,
                                                        const std::string& outputPath,
                                                        std::int32_t permissions,
                                                        const TSourceGuard& sources) {
  const std::int32_t result = facade.EncryptFileToFile(
      Utf8ToUtf16(item.Location), Utf8ToUtf16(outputPath), Utf8ToUtf16(m_snapshot.OwnerPassword),
      Utf8ToUtf16(m_snapshot.UserPassword), m_snapshot.Strength, permissions);
  if (result == 1) return {true, kErrorNone, facade.LastSourceRecovered()};
  const std::int32_t code = FailureCode(facade, kErrorWriteOutput);
  // No partial output may remain; whether the deletion works is not asked.
  DeleteFailedOutput(outputPath, sources);
  return {false, code};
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
