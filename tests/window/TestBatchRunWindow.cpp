// Tests of batch runs driven through the main window with a scripted
// facade: the start request's checks, the rows' outcomes, the controls
// during a run, and closing the window during a run.
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <memory>
#include <stop_token>
#include <thread>

#include "app/window/FormSettings.h"
#include "tests/window/TestRegistry.h"
#include "tests/window/WindowFixture.h"

using namespace lq;
using test::Child;
using test::TWindowFixture;

namespace {

constexpr int kRunTimeoutMs = 20000;

void Encrypt(TWindowFixture& f) {
  Child<QPushButton>(f.window.get(), "bitBtnEncrypt")->click();
}

bool ControlsEnabled(TWindowFixture& f) {
  return Child<QPushButton>(f.window.get(), "bitBtnEncrypt")->isEnabled() &&
         Child<QAction>(f.window.get(), "actionAddFiles")->isEnabled() &&
         Child<QLineEdit>(f.window.get(), "editSavePath")->isEnabled();
}

// Waits on another thread until the run's thread is inside the gate.
void WaitForArrivals(TWindowFixture& f, int arrivals) {
  QTRY_VERIFY_WITH_TIMEOUT(f.script->gate.Arrivals() >= arrivals, kRunTimeoutMs);
}

}  // namespace

class TestBatchRunWindow : public QObject {
  Q_OBJECT

 private slots:
  void startRequestChecks_data() {
    QTest::addColumn<bool>("withFiles");
    QTest::addColumn<QString>("folder");  // "<out>" stands for an existing folder
    QTest::addColumn<QString>("message");
    QTest::newRow("empty list") << false << "<out>"
                                << "Please add at least one file.";
    QTest::newRow("blank folder") << true << "   "
                                  << "Wrong output path.";
    QTest::newRow("empty folder") << true << ""
                                  << "Wrong output path.";
    QTest::newRow("parent missing") << true << "<out>/missing/sub"
                                    << "Wrong output path.";
    QTest::newRow("trailing separator, parent missing") << true << "<out>/missing/sub/"
                                                        << "Wrong output path.";
    QTest::newRow("no folder part") << true << "relative"
                                    << "Wrong output path.";
  }
  void startRequestChecks() {
    QFETCH(bool, withFiles);
    QFETCH(QString, folder);
    QFETCH(QString, message);
    TWindowFixture f;
    if (withFiles) f.AddFiles({f.Source("a.pdf")});
    f.Edit("editSavePath")->setText(folder.replace(QStringLiteral("<out>"), f.OutputFolder()));
    f.dialogs.clearRecords();
    Encrypt(f);
    QCOMPARE(f.dialogs.shownTexts(), QStringList{message});
    QCOMPARE(f.dialogs.shown().first().kind, QStringLiteral("warning"));
    QCOMPARE(f.dialogs.shown().first().caption, QStringLiteral("Warning"));
    // An empty list opens the add-files dialog after the message.
    QCOMPARE(f.dialogs.fileFilters().size(), withFiles ? 0 : 1);
    QCOMPARE(f.StatusPanel(), withFiles ? QStringLiteral("Status: Ready.") : QStringLiteral("Status: Ready"));
    QVERIFY(!f.window->IsRunning());
    QVERIFY(ControlsEnabled(f));
    QVERIFY(f.script->Calls().empty());
  }

  // The output folder itself need not exist, only the folder that holds it;
  // the run makes it.
  void missingLastFolderStillStarts() {
    TWindowFixture f;
    f.AddFiles({f.Source("a.pdf")});
    f.Edit("editSavePath")->setText(f.OutputFolder() + QStringLiteral("/not-yet"));
    Encrypt(f);
    QTRY_COMPARE_WITH_TIMEOUT(f.StatusPanel(), QStringLiteral("Status: Complete."), kRunTimeoutMs);
    QCOMPARE(f.Status(0), QStringLiteral("Succeed."));
    QCOMPARE(f.dialogs.shown().size(), 1);
    QCOMPARE(f.dialogs.shown().first().kind, QStringLiteral("confirm"));
  }

  void runMarksEachRow_data() {
    QTest::addColumn<bool>("advance");
    QTest::newRow("normal path") << false;
    QTest::newRow("advance path") << true;
  }
  void runMarksEachRow() {
    QFETCH(bool, advance);
    TWindowFixture f;
    f.script->failures["bad.pdf"] = kErrorSourceEncrypted;
    f.AddFiles({f.Source("good.pdf"), f.Source("bad.pdf"), f.Source("report.final.pdf")});
    f.Edit("editSavePath")->setText(f.OutputFolder());
    f.Edit("editSuffix")->setText(QStringLiteral("-Locked"));
    Child<QCheckBox>(f.window.get(), "checkAdvanceMode")->setChecked(advance);
    TFormSettings& settings = f.window->FormSettings();
    settings.SetMethodIndex(0);  // RC4, 128-bit: strength 1
    Child<QLineEdit>(&settings, "editUserPass")->setText(QStringLiteral("us\u00e9r"));
    Child<QLineEdit>(&settings, "editOwnerPass")->setText(QStringLiteral("owner"));
    Child<QCheckBox>(&settings, "checkOwnerPass")->click();
    Child<QCheckBox>(&settings, "checkPrint")->click();
    Child<QCheckBox>(&settings, "checkCopy")->click();
    f.dialogs.setNextConfirm(true);

    Encrypt(f);
    QVERIFY(!ControlsEnabled(f));
    QCOMPARE(f.window->ListContextMenu()->objectName(), QStringLiteral("popupMenuEmpty"));
    QTRY_COMPARE_WITH_TIMEOUT(f.StatusPanel(), QStringLiteral("Status: Complete."), kRunTimeoutMs);

    QCOMPARE(f.Status(0), QStringLiteral("Succeed."));
    QCOMPARE(f.Status(1), QStringLiteral("Failed."));
    QCOMPARE(f.Status(2), QStringLiteral("Succeed."));
    // A failed row tells why in its tool tip; the others have none.
    const QString tip = f.window->FileList().index(1, 2).data(Qt::ToolTipRole).toString();
    QVERIFY2(tip.contains(QStringLiteral("the source is already encrypted")), qPrintable(tip));
    QVERIFY(f.window->FileList().index(0, 2).data(Qt::ToolTipRole).isNull());

    // Print and Copy with high quality: bits 0, 1 and 7, check byte 0x83 ^ 0xCD.
    const std::string out = f.OutputFolder().toStdString();
    const std::string src = f.dir.filePath("src").toStdString();
    const std::string tail = " owner us\u00e9r 1 0x4E0083";
    std::vector<std::string> expected;
    if (advance) {
      expected = {
          "EncryptFileToFile " + src + "/good.pdf " + out + "/good-Locked.pdf" + tail,
          "EncryptFileToFile " + src + "/bad.pdf " + out + "/bad-Locked.pdf" + tail,
          "EncryptFileToFile " + src + "/report.final.pdf " + out + "/report.final-Locked.pdf" + tail};
    } else {
      expected = {"LoadDocumentFile " + src + "/good.pdf",
                  "EncryptDocument owner us\u00e9r 1 0x4E0083",
                  "SaveDocumentFile " + out + "/good-Locked.pdf",
                  "LoadDocumentFile " + src + "/bad.pdf",
                  "EncryptDocument owner us\u00e9r 1 0x4E0083",
                  "LoadDocumentFile " + src + "/report.final.pdf",
                  "EncryptDocument owner us\u00e9r 1 0x4E0083",
                  "SaveDocumentFile " + out + "/report.final-Locked.pdf"};
    }
    QCOMPARE(f.script->Calls(), expected);

    QCOMPARE(f.dialogs.shownTexts(),
             QStringList{QStringLiteral("Pdf encryption completed. Do you want to open output location?")});
    QCOMPARE(f.dialogs.opened(), QList<QUrl>{QUrl::fromLocalFile(f.OutputFolder())});
    auto* progress = Child<QProgressBar>(f.window.get(), "progressBar");
    QVERIFY(progress->isHidden());
    QCOMPARE(progress->maximum(), 3);
    QCOMPARE(progress->value(), 3);
    QVERIFY(ControlsEnabled(f));
    QCOMPARE(f.window->ListContextMenu()->objectName(), QStringLiteral("popupMenuList"));

    // A new start request sets every row back to "Ready" first.
    f.Edit("editSavePath")->setText(QStringLiteral("  "));
    Encrypt(f);
    for (int row = 0; row < 3; ++row)
      QCOMPARE(f.Status(row), QStringLiteral("Ready"));
    QVERIFY(f.window->FileList().index(1, 2).data(Qt::ToolTipRole).isNull());
  }

  // A long file shows its own progress beside the count of files done; the
  // bar still counts files.
  void fileInHandShowsItsProgress_data() {
    QTest::addColumn<bool>("advance");
    QTest::newRow("normal path") << false;
    QTest::newRow("advance path") << true;
  }
  void fileInHandShowsItsProgress() {
    QFETCH(bool, advance);
    TWindowFixture f;
    f.script->progress = {12, 45};
    f.AddFiles({f.Source("a.pdf"), f.Source("b.pdf")});
    f.Edit("editSavePath")->setText(f.OutputFolder());
    Child<QCheckBox>(f.window.get(), "checkAdvanceMode")->setChecked(advance);
    auto* bar = Child<QProgressBar>(f.window.get(), "progressBar");
    f.script->gate.Close();
    Encrypt(f);
    WaitForArrivals(f, 1);
    QTRY_COMPARE_WITH_TIMEOUT(f.StatusPanel(), QStringLiteral("Status: File(1/2) 45%"), kRunTimeoutMs);
    QCOMPARE(bar->maximum(), 2);
    QCOMPARE(bar->value(), 0);

    f.script->gate.Open();
    QTRY_COMPARE_WITH_TIMEOUT(f.StatusPanel(), QStringLiteral("Status: Complete."), kRunTimeoutMs);
    QCOMPARE(bar->value(), 2);
    QCOMPARE(f.Status(0), QStringLiteral("Succeed."));
    QCOMPARE(f.Status(1), QStringLiteral("Succeed."));
  }

  // A password typed in Settings and then cancelled is not used by the next
  // run, also when none was ever stored.
  void cancelledSettingsAreNotUsed() {
    TWindowFixture f;
    f.AddFiles({f.Source("a.pdf")});
    f.Edit("editSavePath")->setText(f.OutputFolder());
    Child<QCheckBox>(f.window.get(), "checkAdvanceMode")->setChecked(true);
    f.dialogs.setNextModal([](QDialog& dialog) {
      dialog.show();
      QTest::keyClicks(Child<QLineEdit>(&dialog, "editUserPass"), QStringLiteral("typed"));
      Child<QCheckBox>(&dialog, "checkOwnerPass")->click();
      QTest::keyClicks(Child<QLineEdit>(&dialog, "editOwnerPass"), QStringLiteral("owner"));
      Child<QPushButton>(&dialog, "buttonCancel")->click();
      return dialog.result();
    });
    Child<QToolButton>(f.window.get(), "toolButtonSettings")->click();
    QCOMPARE(f.dialogs.modalCount(), 1);
    // The window is activated again as the dialog closes.
    f.window->FormActivate();
    Encrypt(f);
    QTRY_COMPARE_WITH_TIMEOUT(f.StatusPanel(), QStringLiteral("Status: Complete."), kRunTimeoutMs);
    const std::string src = f.dir.filePath("src").toStdString();
    const std::string out = f.OutputFolder().toStdString();
    // No passwords, AES 128-bit, no permissions.
    QCOMPARE(f.script->Calls(), std::vector<std::string>{"EncryptFileToFile " + src + "/a.pdf " + out +
                                                         "/a-Secured.pdf   2 0xCD0000"});
  }

  // While a run holds the rows, the Delete key changes nothing; the run's
  // rows stay where they were.
  void deleteKeyIgnoredDuringRun() {
    TWindowFixture f;
    f.AddFiles({f.Source("a.pdf"), f.Source("b.pdf")});
    f.Edit("editSavePath")->setText(f.OutputFolder());
    f.script->gate.Close();
    Encrypt(f);
    WaitForArrivals(f, 1);
    auto* list = Child<QTableView>(f.window.get(), "listViewFiles");
    list->selectRow(1);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(f.Rows(), 2);
    f.window->RemoveFile();
    f.dialogs.setNextConfirm(true);
    f.window->ClearAll();
    QCOMPARE(f.Rows(), 2);
    QCOMPARE(f.window->AddDroppedFiles({QUrl::fromLocalFile(f.Source("c.pdf"))}), 0);
    f.script->gate.Open();
    QTRY_COMPARE_WITH_TIMEOUT(f.StatusPanel(), QStringLiteral("Status: Complete."), kRunTimeoutMs);
    QCOMPARE(f.Status(0), QStringLiteral("Succeed."));
    QCOMPARE(f.Status(1), QStringLiteral("Succeed."));
    QCOMPARE(f.Rows(), 2);
  }

  // Closing during a run hides the window; the stop timer cancels the run,
  // which stops before its next file, and its completion quits.
  void closeDuringRunCancels() {
    TWindowFixture f;
    f.AddFiles({f.Source("a.pdf"), f.Source("b.pdf"), f.Source("c.pdf")});
    f.Edit("editSavePath")->setText(f.OutputFolder());
    f.window->show();
    QSignalSpy quit(f.window.get(), &TFormMain::quitRequested);
    f.script->gate.Close();
    Encrypt(f);
    WaitForArrivals(f, 1);

    // The stop timer's wait blocks this thread, so the gate opens from
    // another one once the cancellation has been asked for.
    TBackgroundWorker& worker = f.window->BatchRun().Worker();
    std::jthread opener([&](std::stop_token stop) {
      while (!worker.CancelRequested() && !stop.stop_requested())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      f.script->gate.Open();
    });
    QVERIFY(!f.window->close());
    QVERIFY(f.window->isHidden());
    QVERIFY(Child<QTimer>(f.window.get(), "timerStop")->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, kRunTimeoutMs);

    QVERIFY(!f.window->IsRunning());
    QCOMPARE(f.Status(0), QStringLiteral("Succeed."));
    QCOMPARE(f.Status(1), QStringLiteral("Encrypting..."));
    QCOMPARE(f.Status(2), QStringLiteral("Ready"));
    QCOMPARE(f.script->Calls().size(), std::size_t{3});  // one file's load, encrypt, save
    QVERIFY(f.dialogs.shown().isEmpty());
    QTest::qWait(50);
    QCOMPARE(quit.count(), 1);
    // Once the run is over the window may close.
    QVERIFY(f.window->close());
  }

  // A run that ends by itself before the stop timer fires asks nothing and
  // still ends the application.
  void closeDuringRunThatEndsByItself() {
    TWindowFixture f;
    f.AddFiles({f.Source("a.pdf")});
    f.Edit("editSavePath")->setText(f.OutputFolder());
    f.window->show();
    QSignalSpy quit(f.window.get(), &TFormMain::quitRequested);
    f.script->gate.Close();
    Encrypt(f);
    WaitForArrivals(f, 1);
    QVERIFY(!f.window->close());
    f.script->gate.Open();
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->IsRunning(), kRunTimeoutMs);
    QCOMPARE(f.Status(0), QStringLiteral("Succeed."));
    QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, kRunTimeoutMs);
    QVERIFY(f.dialogs.shown().isEmpty());
    QVERIFY(f.window->isHidden());
  }

  // An error escaping the run is shown in a box that waits for its answer,
  // and the run ends (its completion quits the application and enables the
  // controls) only once the box is answered, whether the window is open or
  // was closed during the run.
  void errorBoxIsAnsweredBeforeTheRunEnds_data() {
    QTest::addColumn<bool>("closeDuringRun");
    QTest::newRow("window open") << false;
    QTest::newRow("window closed during the run") << true;
  }
  void errorBoxIsAnsweredBeforeTheRunEnds() {
    QFETCH(bool, closeDuringRun);
    // No library can be made for the file, which the run does not expect.
    auto gate = std::make_shared<test::TGate>();
    TWindowFixture f(QByteArray(), [gate]() -> std::unique_ptr<TFacadeInterface> {
      gate->Pass();
      return nullptr;
    });
    f.AddFiles({f.Source("a.pdf"), f.Source("b.pdf")});
    f.Edit("editSavePath")->setText(f.OutputFolder());
    f.window->show();
    QSignalSpy quit(f.window.get(), &TFormMain::quitRequested);
    int quitsWhileOpen = -1;
    bool enabledWhileOpen = true;
    bool runningWhileOpen = false;
    f.dialogs.setNextErrorModal([&] {
      // Long enough for anything already posted behind the box to arrive.
      QTest::qWait(200);
      quitsWhileOpen = static_cast<int>(quit.count());
      enabledWhileOpen = ControlsEnabled(f);
      runningWhileOpen = f.window->IsRunning();
    });
    f.dialogs.clearRecords();

    std::jthread opener;
    if (closeDuringRun) {
      gate->Close();
      Encrypt(f);
      QTRY_VERIFY_WITH_TIMEOUT(gate->Arrivals() >= 1, kRunTimeoutMs);
      TBackgroundWorker& worker = f.window->BatchRun().Worker();
      opener = std::jthread([&worker, gate](std::stop_token stop) {
        while (!worker.CancelRequested() && !stop.stop_requested())
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        gate->Open();
      });
      QVERIFY(!f.window->close());
    } else {
      Encrypt(f);
    }
    QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, kRunTimeoutMs);

    QCOMPARE(f.dialogs.shown().size(), 1);
    QCOMPARE(f.dialogs.shown().first().kind, QStringLiteral("error"));
    QCOMPARE(f.dialogs.shown().first().caption, QStringLiteral("Application Error"));
    QCOMPARE(f.dialogs.shown().first().text, QStringLiteral("The PDF library could not be created."));
    QCOMPARE(quitsWhileOpen, 0);
    QVERIFY(!enabledWhileOpen);
    QVERIFY(runningWhileOpen);
    QVERIFY(!f.window->IsRunning());
    QCOMPARE(f.Status(0), QStringLiteral("Encrypting..."));
    QCOMPARE(f.Status(1), QStringLiteral("Ready"));
  }

  void closeWhenIdleCloses() {
    TWindowFixture f;
    f.window->show();
    QSignalSpy quit(f.window.get(), &TFormMain::quitRequested);
    QVERIFY(f.window->close());
    QVERIFY(!Child<QTimer>(f.window.get(), "timerStop")->isActive());
    QCOMPARE(quit.count(), 0);
  }
};

LQ_REGISTER_WINDOW_TEST(TestBatchRunWindow);

#include "TestBatchRunWindow.moc"
