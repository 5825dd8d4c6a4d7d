// TCliView: the batch run's view on a console: one result line per file, a
// progress bar on a terminal, and what the run asks of a window turned into
// text or ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "app/BatchRunView.h"

namespace lq {

// "SOURCE: Succeed." or "SOURCE: Failed. (reason)". The reason is the
// facade's ErrorCodeReason, or "interrupted" for a file abandoned on request.
std::string CliResultLine(const std::string& source, bool succeeded, std::int32_t errorCode,
                          bool interrupted);

// "[#####.....]  50%  (3/12) name" cut to the given width.
std::string CliProgressLine(int percent, std::size_t fileNumber, std::size_t fileCount,
                            const std::string& name, int columns);

class TCliView : public TBatchRunView {
 public:
  // sources: the paths as given, in list order. With a terminal the bar is
  // drawn on out and rubbed out before each result line.
  TCliView(std::ostream& out, std::vector<std::string> sources, bool terminal, int columns);

  void SetItemStatus(std::size_t index, const std::string& status, std::int32_t errorCode) override;
  void FocusItem(std::size_t) override {}
  void ShowProgressBar(int) override {}
  void StepProgressBar() override {}
  void SetStatusText(const std::string&) override {}
  void HideProgressBar() override;
  void EnableDisable(bool enabled) override;
  void ItemProgress(std::size_t index, int percent) override;
  // The next "Succeed." of this row says that its source was recovered.
  void ItemRecovered(std::size_t index) override { m_recovered.insert(index); }
  void ShowMessageBox(const std::string& text, const std::string& caption) override;
  bool Confirm(const std::string&) override { return false; }
  void OpenFolder(const std::string&) override {}
  void OpenAddFilesDialog() override {}
  void QuitApplication() override { m_cancelled = true; }

  // True once the run's completion has been handled.
  bool Finished() const { return m_finished; }
  bool Cancelled() const { return m_cancelled; }
  std::size_t Succeeded() const { return m_succeeded; }
  std::size_t Failed() const { return m_failed; }
  // The text of the last message box (a validation failure).
  const std::string& Message() const { return m_message; }

 private:
  void DrawBar(int percent);
  void ClearBar();

  std::ostream& m_out;
  std::vector<std::string> m_sources;
  bool m_terminal;
  int m_columns;
  bool m_started = false;
  bool m_finished = false;
  bool m_cancelled = false;
  bool m_barShown = false;
  std::size_t m_current = 0;
  std::set<std::size_t> m_recovered;
  std::size_t m_succeeded = 0;
  std::size_t m_failed = 0;
  std::string m_message;
};

}  // namespace lq
