// The main window: the file list, the output folder and suffix, the tool bar,
// the status bar with its progress bar, and the batch run it starts.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

#include "app/BatchRun.h"
#include "app/BatchRunView.h"
#include "pdflib/facade/FacadeInterface.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class QToolButton;

namespace lq {

class TDialogs;
class TFileListModel;
class TFormSettings;
class TSettingsStore;

inline constexpr char kMainCaption[] = "Vennagrove Lockquill 1.3.6";

// The help pages of a program in programFolder: "help" beside it (the build
// tree) when that folder exists, else "../share/lockquill/help" (an installed program).
QString FindHelpFolder(const QString& programFolder);

class TFormMain : public QMainWindow, public TBatchRunView {
  Q_OBJECT

 public:
  // The store and the dialogs must outlive the window. The factory makes one
  // facade per file of a run, on the run's thread.
  TFormMain(TSettingsStore& store, TDialogs& dialogs, FacadeFactory facadeFactory, QWidget* parent = nullptr);
  // A run still going is stopped (without its completion) first.
  ~TFormMain() override;

  // The window's handlers, callable as the user's actions.
  void AddFiles();
  void RemoveFile();
  void ClearAll();
  void BitBtnbrowseClick();
  void BitBtnopenClick();
  void BitBtnencryptClick();
  void EditSavePathChange();
  void FormActivate();
  void OpenSourceFile();
  void OpenTargetFile();
  void ShowSettings();
  void ShowHelp();
  void ShowAbout();
  void ShowHomePage();
  // Appends the PDF files among the dropped URLs as "Add Files" does;
  // returns how many were added. Nothing is added during a run.
  int AddDroppedFiles(const QList<QUrl>& urls);
  // The same for paths given to the program ("Open with"): a relative path
  // is taken from the current folder. Returns how many were added.
  int AddFilePaths(const QStringList& paths);

  // The list's context menu as it stands: the full menu while the controls
  // are enabled, an empty one during a run. Its items are enabled as the
  // selection allows each time it is about to open.
  QMenu* ListContextMenu() const;
  bool IsRunning() const;
  TFileListModel& FileList() { return *m_model; }
  TFormSettings& FormSettings() { return *m_formSettings; }
  // The run and its worker "BgWork_Encrypt".
  TBatchRun& BatchRun() { return *m_run; }
  // Where the help pages are looked for: FindHelpFolder of the program's folder unless set.
  void SetHelpFolder(const QString& folder) { m_helpFolder = folder; }
  QString HelpFolder() const;

  // TBatchRunView: the run's notifications and requests, all on this thread.
  void SetItemStatus(std::size_t index, const std::string& status, std::int32_t errorCode) override;
  void FocusItem(std::size_t index) override;
  void ShowProgressBar(int maximum) override;
  void StepProgressBar() override;
  void SetStatusText(const std::string& text) override;
  void HideProgressBar() override;
  void EnableDisable(bool enabled) override;
  // Shown beside the count of files done: "Status: File(3/12) 45%" while
  // the third of twelve files is 45% through.
  void ItemProgress(std::size_t index, int percent) override;
  void ShowMessageBox(const std::string& text, const std::string& caption) override;
  bool Confirm(const std::string& text) override;
  void OpenFolder(const std::string& folder) override;
  void OpenAddFilesDialog() override;
  void QuitApplication() override;

 signals:
  // The application should end: a run was cancelled by closing the window,
  // or the window was closed during a run that has now ended.
  void quitRequested();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolBar();
  void BuildControls();
  void BuildStatusBar();
  void BuildMenus();
  void PopupMenuListPopup();
  void TimerStopTimer();
  void PumpWorker();
  void SetFileCountPanel();
  int SelectedRow() const;
  EncryptionSettings CurrentSettings() const;
  QStringList PdfFilesIn(const QMimeData* mime) const;

  TSettingsStore& m_store;
  TDialogs& m_dialogs;
  TFileListModel* m_model = nullptr;
  TFormSettings* m_formSettings = nullptr;

  QAction* m_actionAddFiles = nullptr;
  QAction* m_actionRemove = nullptr;
  QAction* m_actionClearAll = nullptr;
  QAction* m_actionSettings = nullptr;
  QAction* m_actionHelp = nullptr;
  QAction* m_actionAbout = nullptr;
  QTableView* m_listView = nullptr;
  QCheckBox* m_checkAdvance = nullptr;
  QLabel* m_labelSavePath = nullptr;
  QLineEdit* m_editSavePath = nullptr;
  QPushButton* m_bitBtnBrowse = nullptr;
  QPushButton* m_bitBtnOpen = nullptr;
  QLabel* m_labelSuffix = nullptr;
  QLineEdit* m_editSuffix = nullptr;
  QPushButton* m_bitBtnEncrypt = nullptr;
  QToolButton* m_logo = nullptr;
  QLabel* m_panelCount = nullptr;
  QLabel* m_panelStatus = nullptr;
  QProgressBar* m_progressBar = nullptr;
  QMenu* m_popupMenuList = nullptr;
  QMenu* m_popupMenuEmpty = nullptr;
  QAction* m_menuAddFiles = nullptr;
  QAction* m_menuOpenSource = nullptr;
  QAction* m_menuOpenTarget = nullptr;
  QAction* m_menuRemove = nullptr;
  QAction* m_menuClearAll = nullptr;
  QTimer* m_timerStop = nullptr;

  QString m_helpFolder;
  bool m_controlsEnabled = true;
  // The number of files of the run in hand, for its progress texts.
  int m_runFileCount = 0;
  // Closed during a run: hidden, waiting for the run to end.
  bool m_closing = false;
  bool m_quitRequested = false;
  // Last: a run still going stops before the window's parts go.
  std::unique_ptr<TBatchRun> m_run;
};

}  // namespace lq
