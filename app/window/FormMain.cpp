// The main window: its controls, the file list's handlers, closing during a
// run, and the batch run's notifications.
#include "app/window/FormMain.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "app/BatchTypes.h"
#include "app/window/Dialogs.h"
#include "app/window/FileListModel.h"
#include "app/window/FormSettings.h"
#include "app/window/SettingsStore.h"
#include "pdflib/facade/FacadeErrors.h"

namespace lq {

namespace {

// Fixed client size in pixels; the constructor applies it with setFixedSize, so the window cannot
// be resized.
constexpr int kClientWidth = 740;
constexpr int kClientHeight = 484;
// Width of the status bar's progress panel; the bar itself gets this minus kProgressBarInset, 50 -
// 15 = 35 pixels.
constexpr int kProgressPanelWidth = 50;
constexpr int kPanelTextMargin = 4;
// The bar leaves the end of its panel free, as the panel's border needs it.
constexpr int kProgressBarInset = 15;
// Delay between hiding a window closed during a run and cancelling that run in TimerStopTimer.
constexpr int kStopTimerMs = 500;

// Filter handed to the file chooser so it offers PDF files.
const QString kPdfFilter = QStringLiteral("PDF File (*.pdf)");

// For 3 rows this gives "File Count: 3".
QString FileCountText(int count) {
  return QStringLiteral("File Count: ") + QString::number(count);
}

// Each helper creates a child owned by its parent and sets its object name, so every control can
// be found by name.
QAction* NewAction(const QString& text, const QString& name, QObject* parent) {
  auto* action = new QAction(text, parent);
  action->setObjectName(name);
  return action;
}

QLabel* NewLabel(const QString& text, const QString& name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

QPushButton* NewButton(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

// store and dialogs are held by reference and must outlive the window; facadeFactory is passed on
// to the batch run.
TFormMain::TFormMain(TSettingsStore& store, TDialogs& dialogs, FacadeFactory facadeFactory, QWidget* parent)
    : QMainWindow(parent), m_store(store), m_dialogs(dialogs) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(QString::fromLatin1(kMainCaption));
  // Leaves out the maximize button, in keeping with the fixed size set at the end of the
  // constructor.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);

  // Model and settings form are children of the window, so Qt deletes them with it; the model must
  // exist before BuildControls hands it to the list view.
  m_model = new TFileListModel(this);
  m_formSettings = new TFormSettings(m_store, m_dialogs, this);
  BuildToolBar();
  BuildControls();
  BuildStatusBar();
  BuildMenus();

  // Single-shot timer, armed by closeEvent when the window is closed during a run.
  m_timerStop = new QTimer(this);
  m_timerStop->setObjectName(QStringLiteral("timerStop"));
  m_timerStop->setSingleShot(true);
  m_timerStop->setInterval(kStopTimerMs);
  connect(m_timerStop, &QTimer::timeout, this, [this] { TimerStopTimer(); });

  // The run gets the window as its view and calls the notification methods further down through
  // it.
  m_run = std::make_unique<TBatchRun>(*this, std::move(facadeFactory));
  // The hook fires on the run's thread; the pump runs here, after the events
  // queued before it, and never once the window is gone.
  m_run->Worker().SetOnMessagePosted([this] {
    QMetaObject::invokeMethod(
        this, [this] { PumpWorker(); }, Qt::QueuedConnection);
  });
  // Errors the worker reports are shown through the same dialogs as the window's own, with this
  // window as parent.
  m_run->Worker().SetErrorBox([this](const std::string& message, const std::string& caption) {
    m_dialogs.ShowError(this, QString::fromStdString(caption), QString::fromStdString(message));
  });

  setFixedSize(kClientWidth, kClientHeight);
  // Centres the window on its screen's available area; with no screen it stays where Qt placed it.
  if (const QScreen* where = screen()) move(where->availableGeometry().center() - rect().center());
}

TFormMain::~TFormMain() {
  // The run reaches the view until it has stopped.
  m_run.reset();
}

void TFormMain::BuildToolBar() {
  auto* toolBar = addToolBar(QStringLiteral("Tools"));
  toolBar->setObjectName(QStringLiteral("toolBar"));
  toolBar->setMovable(false);
  toolBar->setFloatable(false);
  toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Disables the toolbar's toggle action, so the main window's context menu cannot hide the
  // toolbar.
  toolBar->toggleViewAction()->setEnabled(false);

  m_actionAddFiles = NewAction(QStringLiteral("   Add Files   "), QStringLiteral("actionAddFiles"), this);
  // The button's text keeps its blanks; Qt would trim the action's text.
  m_actionAddFiles->setIconText(m_actionAddFiles->text());
  m_actionAddFiles->setToolTip(QStringLiteral("Add Files"));
  m_actionAddFiles->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  m_actionRemove = NewAction(QStringLiteral("Remove"), QStringLiteral("actionRemove"), this);
  m_actionRemove->setToolTip(QStringLiteral("Remove File"));
  m_actionRemove->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
  m_actionClearAll = NewAction(QStringLiteral("Clear All"), QStringLiteral("actionClearAll"), this);
  m_actionClearAll->setToolTip(QStringLiteral("Clear All"));
  m_actionClearAll->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  m_actionSettings = NewAction(QStringLiteral("Settings"), QStringLiteral("actionSettings"), this);
  m_actionSettings->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  m_actionHelp = NewAction(QStringLiteral("Help"), QStringLiteral("actionHelp"), this);
  m_actionHelp->setToolTip(QStringLiteral("Help"));
  m_actionHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
  m_actionAbout = NewAction(QStringLiteral("About"), QStringLiteral("actionAbout"), this);

  toolBar->addAction(m_actionAddFiles);
  toolBar->addSeparator();
  toolBar->addAction(m_actionRemove);
  toolBar->addAction(m_actionClearAll);
  toolBar->addSeparator();
  toolBar->addAction(m_actionSettings);
  toolBar->addSeparator();
  toolBar->addAction(m_actionHelp);

  auto* helpMenu = new QMenu(this);
  helpMenu->setObjectName(QStringLiteral("popupMenuHelp"));
  helpMenu->addAction(m_actionAbout);
  // Object names for the toolbar's generated buttons; widgetForAction yields them only after the
  // addAction calls above.
  const std::pair<QAction*, const char*> buttons[] = {{m_actionAddFiles, "toolButtonAddFiles"},
                                                      {m_actionRemove, "toolButtonRemove"},
                                                      {m_actionClearAll, "toolButtonClearAll"},
                                                      {m_actionSettings, "toolButtonSettings"},
                                                      {m_actionHelp, "toolButtonHelp"}};
  for (const auto& [action, name] : buttons)
    toolBar->widgetForAction(action)->setObjectName(QString::fromLatin1(name));
  // The Help button keeps its click for ShowHelp and gets a drop-down arrow whose menu holds
  // About.
  if (auto* helpButton = qobject_cast<QToolButton*>(toolBar->widgetForAction(m_actionHelp))) {
    helpButton->setMenu(helpMenu);
    helpButton->setPopupMode(QToolButton::MenuButtonPopup);
  }

  connect(m_actionAddFiles, &QAction::triggered, this, [this] { AddFiles(); });
  connect(m_actionRemove, &QAction::triggered, this, [this] { RemoveFile(); });
  connect(m_actionClearAll, &QAction::triggered, this, [this] { ClearAll(); });
  connect(m_actionSettings, &QAction::triggered, this, [this] { ShowSettings(); });
  connect(m_actionHelp, &QAction::triggered, this, [this] { ShowHelp(); });
  connect(m_actionAbout, &QAction::triggered, this, [this] { ShowAbout(); });
}

void TFormMain::BuildControls() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("panelMain"));
  auto* layout = new QVBoxLayout(central);

  auto* top = new QHBoxLayout;
  top->addStretch(1);
  m_logo = new QToolButton(central);
  m_logo->setObjectName(QStringLiteral("imageLogo"));
  m_logo->setText(QStringLiteral("Vennagrove Lockquill"));
  m_logo->setAutoRaise(true);
  m_logo->setCursor(Qt::PointingHandCursor);
  // The logo button opens the home page from the help folder.
  connect(m_logo, &QToolButton::clicked, this, [this] { ShowHomePage(); });
  top->addWidget(m_logo);
  layout->addLayout(top);

  m_listView = new QTableView(central);
  m_listView->setObjectName(QStringLiteral("listViewFiles"));
  m_listView->setModel(m_model);
  m_listView->setShowGrid(true);
  // Whole rows, one at a time: SelectedRow reads the first selected row, and that single row is
  // what remove and open act on.
  m_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_listView->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells are read-only; the model's flags also leave out ItemIsEditable.
  m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_listView->setWordWrap(false);
  m_listView->verticalHeader()->hide();
  m_listView->horizontalHeader()->setHighlightSections(false);
  m_listView->setColumnWidth(TFileListModel::kColumnName, 200);
  m_listView->setColumnWidth(TFileListModel::kColumnLocation, 380);
  m_listView->setColumnWidth(TFileListModel::kColumnStatus, 110);
  m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
  // Drops arrive at the viewport, where the event filter handles them; DropOnly keeps rows from
  // being dragged out.
  m_listView->setAcceptDrops(true);
  m_listView->viewport()->setAcceptDrops(true);
  m_listView->setDragDropMode(QAbstractItemView::DropOnly);
  // The filter on the view catches Delete; the one on the viewport catches drag and drop.
  m_listView->installEventFilter(this);
  m_listView->viewport()->installEventFilter(this);
  connect(m_listView, &QTableView::customContextMenuRequested, this,
          [this](const QPoint& pos) { ListContextMenu()->popup(m_listView->viewport()->mapToGlobal(pos)); });
  layout->addWidget(m_listView, 1);

  m_checkAdvance = new QCheckBox(QStringLiteral("Advance mode (for huge documents)"), central);
  m_checkAdvance->setObjectName(QStringLiteral("checkAdvanceMode"));
  layout->addWidget(m_checkAdvance);

  auto* folderRow = new QHBoxLayout;
  m_labelSavePath = NewLabel(QStringLiteral("Output Dir:"), QStringLiteral("labelSavePath"), central);
  m_editSavePath = new QLineEdit(central);
  m_editSavePath->setObjectName(QStringLiteral("editSavePath"));
  m_labelSavePath->setBuddy(m_editSavePath);
  m_bitBtnBrowse = NewButton(QStringLiteral("..."), QStringLiteral("bitBtnBrowse"), central);
  // A small button, as its three dots need; the style's minimum would make it as wide as "Open".
  m_bitBtnBrowse->setFixedWidth(m_bitBtnBrowse->fontMetrics().height() * 3);
  m_bitBtnOpen = NewButton(QStringLiteral("Open"), QStringLiteral("bitBtnOpen"), central);
  folderRow->addWidget(m_labelSavePath);
  folderRow->addWidget(m_editSavePath, 1);
  folderRow->addWidget(m_bitBtnBrowse);
  folderRow->addWidget(m_bitBtnOpen);
  layout->addLayout(folderRow);

  auto* suffixRow = new QHBoxLayout;
  m_labelSuffix = NewLabel(QStringLiteral("File suffix:"), QStringLiteral("labelSuffix"), central);
  // Default suffix; together with the output folder it forms the output names through OutputPath
  // and TakeSnapshot.
  m_editSuffix = new QLineEdit(QStringLiteral("-Secured"), central);
  m_editSuffix->setObjectName(QStringLiteral("editSuffix"));
  m_labelSuffix->setBuddy(m_editSuffix);
  m_bitBtnEncrypt = NewButton(QStringLiteral("Encrypt PDF"), QStringLiteral("bitBtnEncrypt"), central);
  suffixRow->addWidget(m_labelSuffix);
  suffixRow->addWidget(m_editSuffix);
  suffixRow->addStretch(1);
  suffixRow->addWidget(m_bitBtnEncrypt);
  layout->addLayout(suffixRow);

  // Every edit of the folder text is stored at once, trimmed, by EditSavePathChange.
  connect(m_editSavePath, &QLineEdit::textChanged, this, [this] { EditSavePathChange(); });
  connect(m_bitBtnBrowse, &QPushButton::clicked, this, [this] { BitBtnbrowseClick(); });
  connect(m_bitBtnOpen, &QPushButton::clicked, this, [this] { BitBtnopenClick(); });
  connect(m_bitBtnEncrypt, &QPushButton::clicked, this, [this] { BitBtnencryptClick(); });
  setCentralWidget(central);
}

void TFormMain::BuildStatusBar() {
  auto* bar = new QStatusBar(this);
  bar->setObjectName(QStringLiteral("statusBar"));
  bar->setSizeGripEnabled(false);
  // The progress bar sits in its panel without a sunken edge around it.
  bar->setStyleSheet(QStringLiteral("QStatusBar::item { border: 0px; }"));
  m_panelCount = NewLabel(QStringLiteral("File Count:0"), QStringLiteral("panelFileCount"), bar);
  m_panelStatus = NewLabel(QStringLiteral("Status: No file."), QStringLiteral("panelStatus"), bar);
  auto* panelProgress = new QWidget(bar);
  panelProgress->setObjectName(QStringLiteral("panelProgress"));
  panelProgress->setFixedWidth(kProgressPanelWidth);
  auto* progressLayout = new QHBoxLayout(panelProgress);
  progressLayout->setContentsMargins(0, 0, 0, 0);
  m_progressBar = new QProgressBar(panelProgress);
  m_progressBar->setObjectName(QStringLiteral("progressBar"));
  // The bar is hidden until ShowProgressBar, and the stretch after it keeps it at the panel's
  // left.
  m_progressBar->setFixedWidth(kProgressPanelWidth - kProgressBarInset);
  m_progressBar->setTextVisible(false);
  m_progressBar->hide();
  progressLayout->addWidget(m_progressBar);
  progressLayout->addStretch(1);
  // The texts keep clear of the window's edge and of each other.
  for (QLabel* panel : {m_panelCount, m_panelStatus})
    panel->setContentsMargins(kPanelTextMargin, 0, kPanelTextMargin, 0);
  // Count and status share the free width equally; the progress panel keeps its fixed width at the
  // right.
  bar->addWidget(m_panelCount, 1);
  bar->addWidget(m_panelStatus, 1);
  bar->addWidget(panelProgress);
  setStatusBar(bar);
}

void TFormMain::BuildMenus() {
  m_popupMenuList = new QMenu(this);
  m_popupMenuList->setObjectName(QStringLiteral("popupMenuList"));
  m_menuAddFiles = NewAction(QStringLiteral("Add File(s)"), QStringLiteral("menuAddFiles"), m_popupMenuList);
  m_menuOpenSource =
      NewAction(QStringLiteral("Open Source File"), QStringLiteral("menuOpenSource"), m_popupMenuList);
  m_menuOpenTarget =
      NewAction(QStringLiteral("Open Target File"), QStringLiteral("menuOpenTarget"), m_popupMenuList);
  m_menuRemove = NewAction(QStringLiteral("Remove"), QStringLiteral("menuRemove"), m_popupMenuList);
  m_menuClearAll = NewAction(QStringLiteral("Clear All"), QStringLiteral("menuClearAll"), m_popupMenuList);
  m_popupMenuList->addAction(m_menuAddFiles);
  m_popupMenuList->addSeparator();
  m_popupMenuList->addAction(m_menuOpenSource);
  m_popupMenuList->addAction(m_menuOpenTarget);
  m_popupMenuList->addSeparator();
  m_popupMenuList->addAction(m_menuRemove);
  m_popupMenuList->addAction(m_menuClearAll);
  // Entries are enabled just before the menu opens, from the selection and row count at that
  // moment.
  connect(m_popupMenuList, &QMenu::aboutToShow, this, [this] { PopupMenuListPopup(); });
  connect(m_menuAddFiles, &QAction::triggered, this, [this] { AddFiles(); });
  connect(m_menuOpenSource, &QAction::triggered, this, [this] { OpenSourceFile(); });
  connect(m_menuOpenTarget, &QAction::triggered, this, [this] { OpenTargetFile(); });
  connect(m_menuRemove, &QAction::triggered, this, [this] { RemoveFile(); });
  connect(m_menuClearAll, &QAction::triggered, this, [this] { ClearAll(); });

  // A menu with no entries, shown in place of the list menu while the controls are disabled.
  m_popupMenuEmpty = new QMenu(this);
  m_popupMenuEmpty->setObjectName(QStringLiteral("popupMenuEmpty"));
}

QMenu* TFormMain::ListContextMenu() const {
  return m_controlsEnabled ? m_popupMenuList : m_popupMenuEmpty;
}

void TFormMain::PopupMenuListPopup() {
  // Opening and removing need a selected row; Clear All needs only a non-empty list.
  const bool selected = SelectedRow() >= 0;
  m_menuOpenSource->setEnabled(selected);
  m_menuOpenTarget->setEnabled(selected);
  m_menuRemove->setEnabled(selected);
  m_menuClearAll->setEnabled(m_model->rowCount() > 0);
}

bool TFormMain::IsRunning() const {
  // True while the worker is busy and also while the controls are disabled, which covers any span
  // in which only one of the two holds.
  return m_run->IsBusy() || !m_controlsEnabled;
}

int TFormMain::SelectedRow() const {
  const QModelIndexList rows = m_listView->selectionModel()->selectedRows();
  // -1 when nothing is selected; with single selection the first selected row is the only one.
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TFormMain::SetFileCountPanel() {
  m_panelCount->setText(FileCountText(m_model->rowCount()));
}

void TFormMain::AddFiles() {
  if (IsRunning()) return;
  // Files are appended in the order the chooser returns them, duplicates included; both panels are
  // updated even when nothing was chosen.
  const QStringList files = m_dialogs.ChooseFiles(this, kPdfFilter);
  for (const QString& file : files)
    m_model->AppendFile(file);
  SetFileCountPanel();
  m_panelStatus->setText(QStringLiteral("Status: Ready"));
}

int TFormMain::AddDroppedFiles(const QList<QUrl>& urls) {
  if (IsRunning()) return 0;
  int added = 0;
  for (const QUrl& url : urls) {
    // Skips URLs that are not local, directories, and names whose suffix is not pdf in any letter
    // case, e.g. "A.PDF" is taken and "a.pdf.txt" is not.
    if (!url.isLocalFile()) continue;
    const QFileInfo info(url.toLocalFile());
    if (info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0 || info.isDir()) continue;
    m_model->AppendFile(info.filePath());
    ++added;
  }
  // The panels change only when a file was added; the return value tells the drop handler whether
  // to accept.
  if (added > 0) {
    SetFileCountPanel();
    m_panelStatus->setText(QStringLiteral("Status: Ready"));
  }
  return added;
}

int TFormMain::AddFilePaths(const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths)
    urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
  return AddDroppedFiles(urls);
}

QStringList TFormMain::PdfFilesIn(const QMimeData* mime) const {
  QStringList files;
  // The same test as AddDroppedFiles, used while dragging to decide acceptance without changing
  // the list.
  if (mime == nullptr || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    const QFileInfo info(url.toLocalFile());
    if (info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0 && !info.isDir())
      files.append(info.filePath());
  }
  return files;
}

// During a run the rows are the run's, addressed by index, so the list does
// not change by any path.
void TFormMain::RemoveFile() {
  if (IsRunning()) return;
  if (m_model->rowCount() > 0) {
    const int row = SelectedRow();
    // After removal the same index is selected, which is now the next row, or the new last row
    // when the last one went; e.g. removing row 2 of rows 0..2 selects row 1.
    if (row >= 0 && m_model->RemoveRow(row)) {
      const int count = m_model->rowCount();
      if (count > 0) m_listView->selectRow(row < count ? row : count - 1);
      m_listView->setFocus();
    }
  }
  // The count is refreshed even when nothing was removed.
  SetFileCountPanel();
  if (m_model->rowCount() == 0) m_panelStatus->setText(QStringLiteral("Status: no file"));
}

void TFormMain::ClearAll() {
  if (IsRunning() || m_model->rowCount() == 0) return;
  // Nothing changes unless the user confirms.
  if (!m_dialogs.Confirm(this, QStringLiteral("Are you sure to remove all the items from the list?"))) return;
  m_model->Clear();
  m_panelCount->setText(FileCountText(0));
  m_panelStatus->setText(QStringLiteral("Status: no file"));
}

void TFormMain::BitBtnbrowseClick() {
  // The encrypt button is off while the folder chooser is open and on again afterwards, whatever
  // was chosen; an empty result leaves the path text unchanged.
  m_bitBtnEncrypt->setEnabled(false);
  const QString folder = m_dialogs.ChooseFolder(this, QStringLiteral("Save Path:"));
  if (!folder.isEmpty()) m_editSavePath->setText(folder);
  m_bitBtnEncrypt->setEnabled(true);
}

void TFormMain::BitBtnopenClick() {
  const QString folder = m_editSavePath->text();
  // Opens only an existing directory; an empty or missing path does nothing.
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) m_dialogs.OpenUrl(QUrl::fromLocalFile(folder));
}

void TFormMain::EditSavePathChange() {
  // Runs on each text change, including the one FormActivate makes when it loads the stored value.
  m_store.WriteStored(QString::fromLatin1(stored::kSaveLocation), TrimBlanks(m_editSavePath->text()));
}

void TFormMain::OpenSourceFile() {
  const int row = SelectedRow();
  if (row < 0) return;
  const QString location = QString::fromStdString(m_model->Item(row).Location);
  // Opens the file only when it still exists.
  if (QFileInfo(location).isFile()) m_dialogs.OpenUrl(QUrl::fromLocalFile(location));
}

void TFormMain::OpenTargetFile() {
  const int row = SelectedRow();
  if (row < 0) return;
  // The current texts decide, not those of the last run.
  const QString target = QString::fromStdString(OutputPath(
      m_editSavePath->text().toStdString(), m_editSuffix->text().toStdString(), m_model->Item(row).Name));
  if (QFileInfo(target).isFile()) m_dialogs.OpenUrl(QUrl::fromLocalFile(target));
}

// Runs queued after each activation, as event arranges; an empty stored folder leaves the current
// text as it is.
void TFormMain::FormActivate() {
  setWindowTitle(QString::fromLatin1(kMainCaption));
  const QString saveLocation = m_store.ReadStored(QString::fromLatin1(stored::kSaveLocation));
  if (!saveLocation.isEmpty()) m_editSavePath->setText(saveLocation);
  // The window is activated again when the error box closes; the same error
  // is not shown again then.
  m_formSettings->LoadSettings(false);
  m_formSettings->ApplyPermissionEnabling();
}

void TFormMain::ShowSettings() {
  m_dialogs.ExecModal(*m_formSettings);
}

// Prefers a help folder beside the program; otherwise the share path one level up, e.g.
// "/opt/app/bin" gives "/opt/app/share/lockquill/help", returned even when it does not exist.
QString FindHelpFolder(const QString& programFolder) {
  const QString beside = programFolder + QStringLiteral("/help");
  if (QFileInfo(beside).isDir()) return beside;
  return QDir::cleanPath(programFolder + QStringLiteral("/../share/lockquill/help"));
}

QString TFormMain::HelpFolder() const {
  // A non-empty m_helpFolder overrides the search.
  return m_helpFolder.isEmpty() ? FindHelpFolder(QCoreApplication::applicationDirPath()) : m_helpFolder;
}

void TFormMain::ShowHelp() {
  m_dialogs.OpenUrl(QUrl::fromLocalFile(HelpFolder() + QStringLiteral("/index.html")));
}

void TFormMain::ShowHomePage() {
  m_dialogs.OpenUrl(QUrl::fromLocalFile(HelpFolder() + QStringLiteral("/home.html")));
}

void TFormMain::ShowAbout() {
  // The box takes the window title as its caption.
  m_dialogs.ShowInformation(this, windowTitle(),
                            QString::fromLatin1(kMainCaption) + QStringLiteral("\nBatch PDF encryption."));
}

// Copies the settings form's values as they are at this moment into the run's settings.
EncryptionSettings TFormMain::CurrentSettings() const {
  const TFormSettings& s = *m_formSettings;
  EncryptionSettings settings;
  settings.UserPassword = s.UserPassword().toStdString();
  settings.MethodIndex = s.MethodIndex();
  settings.KeyLengthIndex = s.KeyLengthIndex();
  settings.Aes256Revision = s.Aes256Revision();
  settings.UsePermissionPassword = s.UsePermissionPassword();
  settings.OwnerPassword = s.OwnerPassword().toStdString();
  settings.AllowPrint = s.AllowPrint();
  settings.HighQualityPrint = s.HighQualityPrint();
  settings.AllowCopy = s.AllowCopy();
  settings.AllowChange = s.AllowChange();
  settings.AllowAnnotations = s.AllowAnnotations();
  settings.AllowFillForm = s.AllowFillForm();
  settings.AllowAccessibilityCopy = s.AllowAccessibilityCopy();
  settings.AllowAssemble = s.AllowAssemble();
  // An empty field means no source password: encrypted sources are refused.
  if (const QString source = s.SourcePassword(); !source.isEmpty())
    settings.SourcePassword = source.toStdString();
  return settings;
}

void TFormMain::BitBtnencryptClick() {
  if (IsRunning()) return;
  // Captures list, folder, suffix, mode and settings now; later edits do not change the run.
  RunSnapshot snapshot =
      TakeSnapshot(m_model->Items(), m_editSavePath->text().toStdString(), m_editSuffix->text().toStdString(),
                   m_checkAdvance->isChecked(), CurrentSettings());
  try {
    m_run->StartRequest(std::move(snapshot));
  } catch (const std::exception& error) {
    // No thread could be made for the run; the controls are enabled again.
    m_dialogs.ShowError(this, QStringLiteral("Application Error"), QString::fromStdString(error.what()));
  }
}

void TFormMain::PumpWorker() {
  // m_run may already be reset while the window is destroyed; a pump then does nothing.
  if (m_run) m_run->Worker().ProcessPendingMessages();
}

bool TFormMain::event(QEvent* event) {
  // Deferred, so that a box it shows does not open inside the activation.
  if (event->type() == QEvent::WindowActivate)
    QMetaObject::invokeMethod(
        this, [this] { FormActivate(); }, Qt::QueuedConnection);
  return QMainWindow::event(event);
}

void TFormMain::closeEvent(QCloseEvent* event) {
  // A close during a run is refused and becomes hide, then cancel via the timer; m_closing makes
  // Confirm answer no from then on.
  if (m_run->IsBusy()) {
    event->ignore();
    m_closing = true;
    hide();
    m_timerStop->start();
    return;
  }
  // With no run busy the close goes ahead normally.
  QMainWindow::closeEvent(event);
}

// The run stops before its next file; its cancelled completion asks to
// quit. A run that ended by itself meanwhile, or finished its last file
// before it saw the request, ends the application here.
void TFormMain::TimerStopTimer() {
  m_timerStop->stop();
  // Cancelling then blocks this thread until the worker has finished.
  if (m_run->IsBusy()) {
    m_run->Worker().RequestCancel();
    m_run->Worker().WaitUntilDone();
  }
  // If the cancelled completion already asked to quit, the signal is not emitted a second time.
  if (!m_quitRequested) QuitApplication();
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  // Delete on the list removes the selected row and is consumed, so the view does not handle the
  // key itself.
  if (watched == m_listView && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    RemoveFile();
    return true;
  }
  if (watched == m_listView->viewport()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // A drag is accepted only when no run is busy and it carries at least one local PDF;
        // returning true keeps the view's own drag handling out.
        if (!IsRunning() && !PdfFilesIn(drag->mimeData()).isEmpty()) {
          drag->setDropAction(Qt::CopyAction);
          drag->accept();
        } else {
          drag->ignore();
        }
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // A drop is accepted only when at least one file was added.
        if (AddDroppedFiles(drop->mimeData()->urls()) > 0) {
          drop->setDropAction(Qt::CopyAction);
          drop->accept();
        } else {
          drop->ignore();
        }
        return true;
      }
      default:
        break;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TFormMain::SetItemStatus(std::size_t index, const std::string& status, std::int32_t errorCode) {
  QString reason;
  // Only failed rows get a reason, e.g. code 5 gives its reason text followed by " (5)"; any other
  // status clears the tool tip.
  if (status == kStatusFailed) {
    const std::string_view text = ErrorCodeReason(errorCode);
    reason = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())) + QStringLiteral(" (") +
             QString::number(errorCode) + QStringLiteral(")");
  }
  // The index comes from the run's snapshot; SetStatus ignores an index past the list's end.
  m_model->SetStatus(static_cast<int>(index), QString::fromStdString(status), reason);
}

void TFormMain::FocusItem(std::size_t index) {
  const QModelIndex item = m_model->index(static_cast<int>(index), 0);
  // An index outside the list yields an invalid model index, and nothing happens.
  if (!item.isValid()) return;
  m_listView->setFocus();
  m_listView->scrollTo(item, QAbstractItemView::EnsureVisible);
  m_listView->selectRow(item.row());
}

void TFormMain::ShowProgressBar(int maximum) {
  // Keeps the run's file count for the status text of ItemProgress.
  m_runFileCount = maximum;
  m_progressBar->setRange(0, maximum);
  m_progressBar->setValue(0);
  m_progressBar->show();
}

void TFormMain::StepProgressBar() {
  // One step per finished file, up to the maximum given to ShowProgressBar.
  m_progressBar->setValue(m_progressBar->value() + 1);
}

void TFormMain::SetStatusText(const std::string& text) {
  m_panelStatus->setText(QString::fromStdString(text));
}

// A huge file takes long in one piece; its own progress shows that the
// run is moving while the bar waits for the file to end.
void TFormMain::ItemProgress(std::size_t index, int percent) {
  // Percentages outside 0..100 are held to the range, e.g. 120 shows as 100; the file number is
  // passed one-based as index + 1.
  const int clamped = std::clamp(percent, 0, 100);
  m_panelStatus->setText(
      QString::fromStdString(StatusFileText(index + 1, static_cast<std::size_t>(m_runFileCount))) +
      QStringLiteral(" %1%").arg(clamped));
}

void TFormMain::HideProgressBar() {
  m_progressBar->hide();
}

void TFormMain::EnableDisable(bool enabled) {
  // m_controlsEnabled also feeds IsRunning and the choice of context menu.
  m_controlsEnabled = enabled;
  // Help, About, the Open button and the list view stay usable during a run.
  for (QAction* action : {m_actionAddFiles, m_actionRemove, m_actionClearAll, m_actionSettings})
    action->setEnabled(enabled);
  for (QWidget* control :
       std::initializer_list<QWidget*>{m_bitBtnEncrypt, m_labelSavePath, m_labelSuffix, m_checkAdvance,
                                       m_bitBtnBrowse, m_editSavePath, m_editSuffix})
    control->setEnabled(enabled);
}

void TFormMain::ShowMessageBox(const std::string& text, const std::string& caption) {
  // A caption equal to kCaptionWarning goes to the warning box, which takes no caption; any other
  // caption gives an error box.
  if (caption == kCaptionWarning) {
    m_dialogs.ShowWarning(this, QString::fromStdString(text));
  } else {
    m_dialogs.ShowError(this, QString::fromStdString(caption), QString::fromStdString(text));
  }
}

bool TFormMain::Confirm(const std::string& text) {
  // A window closed during the run asks nothing more; it is ending.
  if (m_closing) return false;
  return m_dialogs.Confirm(this, QString::fromStdString(text));
}

void TFormMain::OpenFolder(const std::string& folder) {
  m_dialogs.OpenUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

void TFormMain::OpenAddFilesDialog() {
  AddFiles();
}

void TFormMain::QuitApplication() {
  // Set before the signal, so TimerStopTimer sees it and does not ask to quit a second time.
  m_quitRequested = true;
  emit quitRequested();
}

}  // namespace lq
