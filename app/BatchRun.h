// TBatchRun: validates a start request and encrypts every listed file on a
// background worker, one facade per file, reporting through a view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/BackgroundWorker.h"
#include "app/BatchRunView.h"
#include "app/BatchTypes.h"
#include "pdflib/facade/FacadeInterface.h"

namespace lq {

inline constexpr char kStatusPanelReady[] = "Status: Ready.";
inline constexpr char kStatusPanelComplete[] = "Status: Complete.";
inline constexpr char kTextAddAtLeastOneFile[] = "Please add at least one file.";
inline constexpr char kTextWrongOutputPath[] = "Wrong output path.";
inline constexpr char kCaptionWarning[] = "Warning";
inline constexpr char kTextOpenOutputLocation[] =
    "Pdf encryption completed. Do you want to open output location?";

// "Status: File(3/12)" for the third of twelve files.
std::string StatusFileText(std::size_t done, std::size_t count);

// True when both paths name the same file: the same file reached through a
// symbolic link, a hard link or another spelling, or, when either does not
// exist, the same path once made absolute and normalised.
bool NamesSameFile(const std::string& a, const std::string& b);

// The sources of one run, which no output may replace (defined with the run).
class TSourceGuard;

// The batch run of the main window. Construct it on the user-interface
// thread; that thread receives every view call, by pumping Worker() (see
// TBackgroundWorker). The view and the factory must outlive the run.
class TBatchRun {
 public:
  TBatchRun(TBatchRunView& view, FacadeFactory factory);
  // Stops a run still going (without its completion) before the members go.
  ~TBatchRun();
  TBatchRun(const TBatchRun&) = delete;
  TBatchRun& operator=(const TBatchRun&) = delete;

  // The "Encrypt PDF" start request: resets every row to "Ready", validates
  // the list and output folder (showing the "Warning" box and starting
  // nothing on failure), disables the controls and starts the work. Returns
  // whether a run started. Raises EBackgroundWorker when a run is going.
  bool StartRequest(RunSnapshot snapshot);

  // The worker "BgWork_Encrypt": pump it, cancel it (RequestCancel) and wait
  // for it (WaitUntilDone), give it an error box.
  TBackgroundWorker& Worker() { return m_worker; }
  bool IsBusy() const { return m_worker.IsBusy(); }

 private:
  struct ItemOutcome {
    bool Succeeded = false;
    std::int32_t ErrorCode = 0;
    bool Recovered = false;
  };

  void BgWork_EncryptWork(TBackgroundWorker& worker);
  void BgWork_EncryptWorkComplete(TBackgroundWorker& worker, bool cancelled);
  ItemOutcome EncryptItem(std::size_t index, const BatchItem& item, const TSourceGuard& sources);
  ItemOutcome EncryptDocumentPath(TFacadeInterface& facade, const BatchItem& item,
                                  const std::string& outputPath, std::int32_t permissions);
  ItemOutcome EncryptFileToFilePath(TFacadeInterface& facade, const BatchItem& item,
                                    const std::string& outputPath, std::int32_t permissions,
                                    const TSourceGuard& sources);
  // Carries a view call to the user-interface thread, after those sent before.
  void Notify(std::function<void(TBatchRunView&)> call);

  TBatchRunView& m_view;
  FacadeFactory m_factory;
  RunSnapshot m_snapshot;
  // Last, so that a run still going stops before the members it uses go.
  TBackgroundWorker m_worker{"BgWork_Encrypt"};
};

}  // namespace lq
