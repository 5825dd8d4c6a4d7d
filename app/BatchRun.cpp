// The batch run: start request, the per-file work and the completion.
#include "app/BatchRun.h"

#include <utility>

#include "app/FileEncryption.h"
#include "platform/Files.h"

namespace lq {

namespace {

// Blanks and control characters, as the output folder edit may hold them.
bool IsBlankText(std::string_view text) {
  for (char c : text) {
    // After the unsigned cast, any byte at or below the space counts as blank; UTF-8 bytes above
    // 127 count as text, and an empty string is blank.
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

}  // namespace

std::string StatusFileText(std::size_t done, std::size_t count) {
  return "Status: File(" + std::to_string(done) + "/" + std::to_string(count) + ")";
}

bool IsUsableOutputFolder(const std::string& outputFolder, const std::string& suffix) {
  // A "/" in the suffix would put the output in another folder.
  if (IsBlankText(outputFolder) || suffix.find('/') != std::string::npos) return false;
  // Example: "/tmp/out/" becomes "/tmp/out"; if that folder is missing, FolderPart gives "/tmp/",
  // which must exist, because PrepareOutputFolder makes only the last level.
  const std::string folder = WithoutTrailingSeparators(outputFolder);
  if (DirectoryExists(folder)) return true;
  if (FileExists(folder)) return false;
  const std::string parent = FolderPart(folder);
  // A name with no "/", such as "out", has an empty parent and is refused.
  return !parent.empty() && DirectoryExists(parent);
}

TBatchRun::TBatchRun(TBatchRunView& view, FacadeFactory factory)
    : m_view(view), m_factory(std::move(factory)) {
  // The handlers capture this, which stays valid because m_worker is the last member and stops
  // before the others go.
  m_worker.SetOnWork([this](TBackgroundWorker& worker) { BgWork_EncryptWork(worker); });
  m_worker.SetOnWorkComplete(
      [this](TBackgroundWorker& worker, bool cancelled) { BgWork_EncryptWorkComplete(worker, cancelled); });
}

TBatchRun::~TBatchRun() = default;

bool TBatchRun::StartRequest(RunSnapshot snapshot) {
  // The running work reads the snapshot, so it must not be replaced now.
  if (m_worker.IsBusy()) throw EBackgroundWorker::AlreadyRunning(m_worker.Name());

  for (std::size_t i = 0; i < snapshot.Items.size(); ++i) {
    // Rows are reset before validation, so a refused request still shows every row as Ready.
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
  // Stored before Start, because the work thread reads m_snapshot as soon as it runs; if Start
  // throws, the controls are enabled again and the exception passes on.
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
  // The call is moved into the posted lambda and runs later on the pumping thread; Queue's result
  // is not checked.
  m_worker.Queue([this, call = std::move(call)] { call(m_view); });
}

void TBatchRun::BgWork_EncryptWork(TBackgroundWorker& worker) {
  const std::size_t count = m_snapshot.Items.size();
  // The plan is built on the work thread from a snapshot that StartRequest does not replace while
  // the worker is busy.
  TRunPlan plan(m_snapshot);
  Notify([count](TBatchRunView& view) { view.ShowProgressBar(static_cast<int>(count)); });
  PrepareOutputFolder(m_snapshot, plan);
  const TFileRequest request = DefaultFileRequest(m_snapshot);

  for (std::size_t i = 0; i < count; ++i) {
    Notify([i](TBatchRunView& view) { view.SetItemStatus(i, kStatusEncrypting, kErrorNone); });
    // Cancellation takes effect between files only; the row keeps
    // "Encrypting...".
    if (worker.CancelRequested()) {
      worker.AcceptCancellation();
      return;
    }
    Notify([i](TBatchRunView& view) { view.FocusItem(i); });

    const TFileOutcome outcome =
        EncryptOneFile(m_snapshot, plan, i, request, m_factory, [this, i](std::int32_t percent) {
          Notify([i, percent](TBatchRunView& view) { view.ItemProgress(i, percent); });
        });

    Notify([](TBatchRunView& view) { view.StepProgressBar(); });
    // outcome is captured by copy because the lambda runs after this iteration has ended.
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

void TBatchRun::BgWork_EncryptWorkComplete(TBackgroundWorker& /*worker*/, bool cancelled) {
  // A work that threw also arrives here as cancelled, since Execute accepts a cancellation for it,
  // so that case quits the application too.
  if (cancelled) {
    // The window was closed during the run: it only waited for this.
    m_view.QuitApplication();
  } else {
    m_view.SetStatusText(kStatusPanelComplete);
    if (m_view.Confirm(kTextOpenOutputLocation)) m_view.OpenFolder(m_snapshot.OutputFolder);
  }
  // Runs after either branch.
  m_view.HideProgressBar();
  m_view.EnableDisable(true);
}

}  // namespace lq
