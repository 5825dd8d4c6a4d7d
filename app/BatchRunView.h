// What a batch run asks of its front end: the notifications it sends to the
// window and the boxes and actions it requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lq {

// Implemented by the Qt window and the command line. Every call arrives on
// the user-interface thread (the one that pumps the run's worker), in the
// order the run sent it; none arrives after the completion.
class TBatchRunView {
 public:
  virtual ~TBatchRunView() = default;

  // A row's Status column. errorCode is 0 except with "Failed.", where it is
  // the facade's ErrorCode (or kErrorOutputIsSource) for ErrorCodeReason.
  virtual void SetItemStatus(std::size_t index, const std::string& status, std::int32_t errorCode) = 0;
  // Give the list the focus, scroll the row fully into view and select it.
  virtual void FocusItem(std::size_t index) = 0;
  // Show the progress bar with minimum 0, position 0 and the given maximum.
  virtual void ShowProgressBar(int maximum) = 0;
  // Advance the progress bar by 1.
  virtual void StepProgressBar() = 0;
  // The text of status-bar panel 1 (the second panel).
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void HideProgressBar() = 0;
  // Enable or disable the controls that could change the run's input, and
  // swap the list's context menu for an empty one while disabled.
  virtual void EnableDisable(bool enabled) = 0;
  // The library's progress within the current file, 0..100, in the advance
  // path only. Optional.
  virtual void ItemProgress(std::size_t /*index*/, int /*percent*/) {}
  // Sent just before a row's "Succeed." when its source could be read only by rebuilding
  // its damaged cross-reference data. Optional.
  virtual void ItemRecovered(std::size_t /*index*/) {}

  // A box with an error icon and an OK button.
  virtual void ShowMessageBox(const std::string& text, const std::string& caption) = 0;
  // A confirmation box with Yes and No; true for Yes.
  virtual bool Confirm(const std::string& text) = 0;
  // Open a folder with the desktop's default handler, in a normal window.
  virtual void OpenFolder(const std::string& folder) = 0;
  // The file list's add-files dialog.
  virtual void OpenAddFilesDialog() = 0;
  // End the application (after a cancelled run).
  virtual void QuitApplication() = 0;
};

}  // namespace lq
