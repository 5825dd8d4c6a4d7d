// Tests of the main window outside a run: its texts, the file list's add,
// remove and clear, the context menu, the output folder and the pages it opens.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/window/FormSettings.h"
#include "tests/window/TestRegistry.h"
#include "tests/window/WindowFixture.h"

using namespace lq;
using test::Child;
using test::TWindowFixture;

namespace {

// Selects the whole row through the table's selection model, as a click would, so RemoveFile and
// the open actions find it as the current selection.
void SelectRow(TWindowFixture& f, int row) {
  Child<QTableView>(f.window.get(), "listViewFiles")->selectRow(row);
}

// Reads the first selected row and returns -1 when nothing is selected, so a test can tell an
// empty selection apart from row 0.
int SelectedRow(TWindowFixture& f) {
  const QModelIndexList rows =
      Child<QTableView>(f.window.get(), "listViewFiles")->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

}  // namespace

// Each slot builds its own fixture, so no list, store or dialog record carries over from one slot
// to the next. Dialog answers are scripted on f.dialogs beforehand, and the texts that were shown
// are read back from it afterwards.
class TestFormMain : public QObject {
  Q_OBJECT

 private slots:
  // The start-up panel texts differ from the texts written after any later list change: "File
  // Count:0" has no space and "Status: No file." is capitalised with a full stop. The slots below
  // compare against both forms exactly.
  void startUpTexts() {
    TWindowFixture f;
    TFormMain& w = *f.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Vennagrove Lockquill 1.3.6"));
    QCOMPARE(f.CountPanel(), QStringLiteral("File Count:0"));
    QCOMPARE(f.StatusPanel(), QStringLiteral("Status: No file."));
    QCOMPARE(f.Edit("editSuffix")->text(), QStringLiteral("-Secured"));
    QVERIFY(!Child<QCheckBox>(&w, "checkAdvanceMode")->isChecked());
    QCOMPARE(Child<QCheckBox>(&w, "checkAdvanceMode")->text(),
             QStringLiteral("Advance mode (for huge documents)"));
    QVERIFY(Child<QProgressBar>(&w, "progressBar")->isHidden());
    QCOMPARE(Child<QToolButton>(&w, "toolButtonAddFiles")->text(), QStringLiteral("   Add Files   "));
    QCOMPARE(Child<QToolButton>(&w, "toolButtonAddFiles")->toolTip(), QStringLiteral("Add Files"));
    QCOMPARE(Child<QToolButton>(&w, "toolButtonRemove")->toolTip(), QStringLiteral("Remove File"));
    QCOMPARE(Child<QPushButton>(&w, "bitBtnEncrypt")->text(), QStringLiteral("Encrypt PDF"));
    QCOMPARE(w.size(), QSize(740, 484));
    const QAbstractItemModel& model = w.FileList();
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("File Location"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Status"));
    auto* header = Child<QTableView>(&w, "listViewFiles")->horizontalHeader();
    // The three section widths add up to 690, which is less than the window width of 740 checked
    // above.
    QCOMPARE(header->sectionSize(0), 200);
    QCOMPARE(header->sectionSize(1), 380);
    QCOMPARE(header->sectionSize(2), 110);
  }

  // The same file twice gives two rows; a cancelled dialog adds nothing but
  // the panels are set all the same.
  void addFiles() {
    TWindowFixture f;
    const QString a = f.Source(QStringLiteral("report.final.pdf"));
    const QString b = f.Source(QStringLiteral("b.pdf"));
    // Path a is passed twice and produces two rows, so adding does no de-duplication; rows 0 and 2
    // hold the same location.
    f.AddFiles({a, b, a});
    // Exactly one file dialog was opened, and it offered only the PDF filter.
    QCOMPARE(f.dialogs.fileFilters(), QStringList{QStringLiteral("PDF File (*.pdf)")});
    QCOMPARE(f.Rows(), 3);
    QCOMPARE(f.Cell(0, 0), QStringLiteral("report.final.pdf"));
    QCOMPARE(f.Cell(0, 1), a);
    QCOMPARE(f.Status(0), QStringLiteral("Ready"));
    QCOMPARE(f.Cell(2, 1), a);
    QCOMPARE(f.CountPanel(), QStringLiteral("File Count: 3"));
    QCOMPARE(f.StatusPanel(), QStringLiteral("Status: Ready"));

    // No files are scripted for this fixture, so the dialog returns none, as a cancelled dialog
    // would.
    TWindowFixture empty;
    empty.window->AddFiles();
    QCOMPARE(empty.Rows(), 0);
    // The panels are still refreshed even though nothing was added. The count now takes the spaced
    // form "File Count: 0" instead of the start-up form, and the status reads "Ready" on an empty
    // list.
    QCOMPARE(empty.CountPanel(), QStringLiteral("File Count: 0"));
    QCOMPARE(empty.StatusPanel(), QStringLiteral("Status: Ready"));
  }

  void removeFile() {
    TWindowFixture f;
    f.AddFiles({f.Source("a.pdf"), f.Source("b.pdf"), f.Source("c.pdf")});
    // No selection: nothing goes, the count is refreshed.
    f.window->RemoveFile();
    QCOMPARE(f.Rows(), 3);
    QCOMPARE(f.CountPanel(), QStringLiteral("File Count: 3"));

    // Removing row 1 of a, b and c moves c up into row 1, and the selection stays on that index
    // rather than on a.
    SelectRow(f, 1);
    f.window->RemoveFile();
    QCOMPARE(f.Rows(), 2);
    QCOMPARE(f.Cell(0, 0), QStringLiteral("a.pdf"));
    QCOMPARE(f.Cell(1, 0), QStringLiteral("c.pdf"));
    QCOMPARE(SelectedRow(f), 1);  // the row now at the same place
    QCOMPARE(f.CountPanel(), QStringLiteral("File Count: 2"));
    QCOMPARE(f.StatusPanel(), QStringLiteral("Status: Ready"));

    // Row 1 is now the last row, so its index no longer exists after removal; the selection moves
    // back to row 0, the new last row.
    f.window->RemoveFile();  // the last row: the new last row is selected
    QCOMPARE(f.Rows(), 1);
    QCOMPARE(SelectedRow(f), 0);

    // The Delete key in the list removes as well.
    QTest::keyClick(Child<QTableView>(f.window.get(), "listViewFiles"), Qt::Key_Delete);
    QCOMPARE(f.Rows(), 0);
    QCOMPARE(f.CountPanel(), QStringLiteral("File Count: 0"));
    // Emptying the list writes "Status: no file", which is lower-case and has no full stop, unlike
    // the start-up text.
    QCOMPARE(f.StatusPanel(), QStringLiteral("Status: no file"));
  }

  void clearAll() {
    TWindowFixture f;
    // An empty list gets no confirmation, and nothing is refreshed, so the count keeps its
    // start-up form without a space.
    f.window->ClearAll();
    QVERIFY(f.dialogs.shown().isEmpty());  // an empty list asks nothing
    QCOMPARE(f.CountPanel(), QStringLiteral("File Count:0"));

    f.AddFiles({f.Source("a.pdf"), f.Source("b.pdf")});
    // Declining the confirmation keeps both rows, but the status panel is set to "Ready" all the
    // same.
    f.dialogs.setNextConfirm(false);
    f.window->ClearAll();
    QCOMPARE(f.dialogs.shownTexts(),
             QStringList{QStringLiteral("Are you sure to remove all the items from the list?")});
    QCOMPARE(f.Rows(), 2);
    QCOMPARE(f.StatusPanel(), QStringLiteral("Status: Ready"));

    f.dialogs.setNextConfirm(true);
    f.window->ClearAll();
    QCOMPARE(f.Rows(), 0);
    QCOMPARE(f.CountPanel(), QStringLiteral("File Count: 0"));
    QCOMPARE(f.StatusPanel(), QStringLiteral("Status: no file"));
  }

  void contextMenuEnabling() {
    TWindowFixture f;
    QMenu* menu = f.window->ListContextMenu();
    QCOMPARE(menu->objectName(), QStringLiteral("popupMenuList"));
    QStringList texts;
    // Separators are recorded as "-" so that the comparison below checks the order of the items
    // and the separators together.
    for (QAction* action : menu->actions())
      texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(texts, (QStringList{"Add File(s)", "-", "Open Source File", "Open Target File", "-", "Remove",
                                 "Clear All"}));
    auto enabled = [&](const char* name) { return Child<QAction>(menu, name)->isEnabled(); };

    // Emitting aboutToShow runs the menu's enabling code without opening a popup, so each state
    // can be checked in turn.
    emit menu->aboutToShow();
    QVERIFY(!enabled("menuOpenSource") && !enabled("menuOpenTarget") && !enabled("menuRemove"));
    QVERIFY(!enabled("menuClearAll"));
    QVERIFY(enabled("menuAddFiles"));

    f.AddFiles({f.Source("a.pdf")});
    emit menu->aboutToShow();
    // Rows exist but none is selected, so the row actions stay off while Clear All, which needs
    // only a non-empty list, comes on.
    QVERIFY(!enabled("menuRemove"));
    QVERIFY(enabled("menuClearAll"));
    SelectRow(f, 0);
    emit menu->aboutToShow();
    QVERIFY(enabled("menuOpenSource") && enabled("menuOpenTarget") && enabled("menuRemove"));
  }

  // The folder is stored trimmed at every change and comes back trimmed at
  // the next activation.
  void outputFolderIsStoredTrimmed() {
    TWindowFixture f;
    QLineEdit* edit = f.Edit("editSavePath");
    // The text is wrapped in two leading spaces and a trailing space and tab. The stored value
    // must equal the bare folder with these removed.
    edit->setText(QStringLiteral("  ") + f.OutputFolder() + QStringLiteral(" \t"));
    QCOMPARE(f.StoredText("SaveLocation"), f.OutputFolder());
    // Activation reads the folder back from the store into the edit, so the edit shows the trimmed
    // form as well.
    f.window->FormActivate();
    QCOMPARE(edit->text(), f.OutputFolder());

    // This fixture starts from a store that already holds a folder, with no edit made first.
    TWindowFixture next("[General]\nSaveLocation=/stored/place\n");
    next.window->FormActivate();
    QCOMPARE(next.Edit("editSavePath")->text(), QStringLiteral("/stored/place"));
  }

  void folderChooser() {
    TWindowFixture f;
    // The next folder dialog is scripted to answer with the output folder; the click both fills
    // the edit and stores the value.
    f.dialogs.setNextFolder(f.OutputFolder());
    Child<QPushButton>(f.window.get(), "bitBtnBrowse")->click();
    QCOMPARE(f.dialogs.folderTitles(), QStringList{QStringLiteral("Save Path:")});
    QCOMPARE(f.Edit("editSavePath")->text(), f.OutputFolder());
    QCOMPARE(f.StoredText("SaveLocation"), f.OutputFolder());
    QVERIFY(Child<QPushButton>(f.window.get(), "bitBtnEncrypt")->isEnabled());
    // Cancelled: the folder stays.
    f.window->BitBtnbrowseClick();
    QCOMPARE(f.Edit("editSavePath")->text(), f.OutputFolder());
  }

  void openButtonsOpenOnlyWhatExists() {
    TWindowFixture f;
    const QString source = f.Source("doc.pdf");
    // The second path is built directly instead of through Source, so no file exists there; row 1
    // is used later to show that nothing opens for it.
    f.AddFiles({source, f.dir.filePath("src/missing.pdf")});
    f.Edit("editSavePath")->setText(f.OutputFolder());
    f.window->BitBtnopenClick();
    QCOMPARE(f.dialogs.opened(), QList<QUrl>{QUrl::fromLocalFile(f.OutputFolder())});
    f.dialogs.clearRecords();

    SelectRow(f, 0);
    f.window->OpenSourceFile();
    // The target is looked up in the output folder under the source's base name plus the suffix:
    // doc.pdf with "-Secured" gives doc-Secured.pdf. That file was never made, so only the source
    // is opened.
    f.window->OpenTargetFile();  // doc-Secured.pdf does not exist
    QCOMPARE(f.dialogs.opened(), QList<QUrl>{QUrl::fromLocalFile(source)});
    f.dialogs.clearRecords();

    // The target is looked for under the current suffix.
    const QString target = f.OutputFolder() + QStringLiteral("/doc-New.pdf");
    // An empty file is enough to make the target exist for the lookup that follows.
    QFile(target).open(QIODevice::WriteOnly);
    f.Edit("editSuffix")->setText(QStringLiteral("-New"));
    f.window->OpenTargetFile();
    QCOMPARE(f.dialogs.opened(), QList<QUrl>{QUrl::fromLocalFile(target)});
    f.dialogs.clearRecords();

    SelectRow(f, 1);
    f.window->OpenSourceFile();
    f.Edit("editSavePath")->setText(f.dir.filePath("nowhere"));
    f.window->BitBtnopenClick();
    QVERIFY(f.dialogs.opened().isEmpty());
  }

  // Dropped PDF files are added as by "Add Files"; other files are not.
  void dropPdfFiles() {
    TWindowFixture f;
    const QString a = f.Source("a.pdf");
    const QString upper = f.Source("UPPER.PDF");
    const QString text = f.Source("notes.txt");
    auto* viewport = Child<QTableView>(f.window.get(), "listViewFiles")->viewport();
    QMimeData mime;
    // The drop mixes a lower-case PDF, a text file, an upper-case .PDF and a URL that is not a
    // local file, so the filter on each of these is tested in a single drop.
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(text), QUrl::fromLocalFile(upper),
                  QUrl(QStringLiteral("https://example.org/x.pdf"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    // The drag is accepted because at least one of its URLs qualifies.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    QVERIFY(drop.isAccepted());
    // Only the two local PDF files become rows, in the order they were dropped: a first, then the
    // upper-case name.
    QCOMPARE(f.Rows(), 2);
    QCOMPARE(f.Cell(0, 1), a);
    QCOMPARE(f.Cell(1, 1), upper);
    QCOMPARE(f.CountPanel(), QStringLiteral("File Count: 2"));
    QCOMPARE(f.StatusPanel(), QStringLiteral("Status: Ready"));

    QMimeData none;
    none.setUrls({QUrl::fromLocalFile(text)});
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &none, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &refused);
    // A drag that carries no PDF at all is refused when it enters, before any drop can happen.
    QVERIFY(!refused.isAccepted());
  }

  // Activation loads the stored settings and applies the enabling rule; a
  // stored text that does not convert is shown once, not at every activation.
  void activationLoadsSettings() {
    // In this store "-1" stands for a ticked box, and Key=2 selects the third key length.
    TWindowFixture f("[General]\nKey=2\nIsOwnerPass=-1\nIsCopy=-1\n");
    f.window->FormActivate();
    TFormSettings& settings = f.window->FormSettings();
    QCOMPARE(settings.KeyLengthIndex(), 2);
    QVERIFY(settings.AllowCopy());
    // The copy box is enabled because the stored permission password is ticked; without it the
    // permission boxes stay disabled.
    QVERIFY(Child<QCheckBox>(&settings, "checkCopy")->isEnabled());

    TWindowFixture bad("[General]\nIsPrint=abc\n");
    bad.window->FormActivate();
    // Activating a second time must not repeat the message; the compare below expects exactly one
    // shown text.
    bad.window->FormActivate();
    QCOMPARE(bad.dialogs.shownTexts(), QStringList{QStringLiteral("'abc' is not a valid Boolean value")});
    // Showing the dialog reports it again.
    bad.window->FormSettings().LoadSettings();
    // A direct LoadSettings call reports the same bad text again, which brings the shown count to
    // 2.
    QCOMPARE(bad.dialogs.shown().size(), 2);
  }

  void settingsHelpAboutAndLogo() {
    TWindowFixture f;
    // The scripted modal accepts only the dialog whose object name is FormSettings and returns -1
    // for any other dialog, so exactly one modal with that name is expected.
    f.dialogs.setNextModal([](QDialog& dialog) {
      return dialog.objectName() == QStringLiteral("FormSettings") ? int(QDialog::Accepted) : -1;
    });
    Child<QToolButton>(f.window.get(), "toolButtonSettings")->click();
    QCOMPARE(f.dialogs.modalCount(), 1);

    f.window->SetHelpFolder(QStringLiteral("/opt/lockquill/help"));
    f.window->ShowHelp();
    f.window->ShowHomePage();
    // Help opens index.html and the home page opens home.html, both in the folder set above, in
    // the order they were called.
    QCOMPARE(f.dialogs.opened(), (QList<QUrl>{QUrl::fromLocalFile("/opt/lockquill/help/index.html"),
                                              QUrl::fromLocalFile("/opt/lockquill/help/home.html")}));
    f.window->ShowAbout();
    // The about box uses the window title as its caption and also as the first line of its text.
    QCOMPARE(f.dialogs.shown().last().caption, QStringLiteral("Vennagrove Lockquill 1.3.6"));
    QCOMPARE(f.dialogs.shown().last().text.section('\n', 0, 0), QStringLiteral("Vennagrove Lockquill 1.3.6"));
  }

  // The pages the program ships are where the window looks for them.
  void helpPagesAreShipped() {
    TWindowFixture f;
    // The folder the build writes the help pages into is taken from the LQ_BINARY_DIR macro.
    f.window->SetHelpFolder(QStringLiteral(LQ_BINARY_DIR) + QStringLiteral("/app/window/help"));
    QVERIFY(QFileInfo::exists(f.window->HelpFolder() + QStringLiteral("/index.html")));
    QVERIFY(QFileInfo::exists(f.window->HelpFolder() + QStringLiteral("/home.html")));
  }

  // A program in the build tree finds "help" beside it; an installed one
  // (PREFIX/bin) finds PREFIX/share/lockquill/help.
  void helpFolderBesideOrInstalled() {
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("build/help")));
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("usr/bin")));
    // A help folder next to the program is used when it exists.
    QCOMPARE(FindHelpFolder(root.filePath(QStringLiteral("build"))),
             root.filePath(QStringLiteral("build/help")));
    // Only usr/bin was created, yet the installed path under usr/share is returned, so this case
    // does not depend on that folder existing.
    QCOMPARE(FindHelpFolder(root.filePath(QStringLiteral("usr/bin"))),
             root.filePath(QStringLiteral("usr/share/lockquill/help")));
  }

  // Paths given to the program join the list as dropped files do: PDF files
  // only, relative ones taken from the current folder.
  void filePathsFromTheCommandLine() {
    TWindowFixture f;
    const QString pdf = f.Source("open-with.pdf");
    const QString saved = QDir::currentPath();
    // The working folder is switched to the source folder so that the bare name "open-with.pdf"
    // resolves to the source file.
    QVERIFY(QDir::setCurrent(QFileInfo(pdf).absolutePath()));
    const int added = f.window->AddFilePaths(
        {QStringLiteral("open-with.pdf"), QStringLiteral("notes.txt"), QFileInfo(pdf).absolutePath()});
    // The working folder is restored before any compare, because a failing QCOMPARE returns early
    // and would otherwise leave the process in the temporary folder.
    QDir::setCurrent(saved);
    // Of a relative PDF, a text file and a folder, only the PDF is added.
    QCOMPARE(added, 1);
    QCOMPARE(f.window->FileList().rowCount(), 1);
    // The row holds the absolute path, not the relative name that was passed in.
    QCOMPARE(f.Cell(0, 1), QFileInfo(pdf).absoluteFilePath());
  }
};

LQ_REGISTER_WINDOW_TEST(TestFormMain);

#include "TestFormMain.moc"
