// Batch runs through the main window with the real PDF library: generated
// sources are encrypted in both paths, and qpdf opens every output with the
// right passwords and refuses a wrong one.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <utility>

#include "app/window/FormSettings.h"
#include "pdflib/facade/RaduzORUFactory.h"
#include "tests/support/TestPdf.h"
#include "tests/window/TestRegistry.h"
#include "tests/window/WindowFixture.h"

using namespace lq;
using test::Child;
using test::ShellQuote;
using test::TWindowFixture;

namespace {

// Sixty seconds covers encrypting both sources with the real library, because the QTRY check below
// polls the status panel until the run finishes or this runs out.
constexpr int kRunTimeoutMs = 60000;
// The user and owner passwords differ, so qpdf's "Supplied password is user/owner password" line
// shows which role each one unlocked.
const std::string kUserPassword = "open-me";
const std::string kOwnerPassword = "owner-pw";

// Only the file is quoted here and the arguments are pasted in as they are, so callers must quote
// any password themselves with ShellQuote.
test::TCommandResult Qpdf(const std::string& arguments, const std::string& file) {
  return test::RunCommand("qpdf " + arguments + " " + ShellQuote(file));
}

}  // namespace

class TestRealBatchRun : public QObject {
  Q_OBJECT

 private slots:
  // Every check runs qpdf, so without it the whole class is skipped rather than failed.
  void initTestCase() {
    if (!test::HaveProgram("qpdf")) QSKIP("qpdf is not installed");
  }

  // Each row pairs a mode with a method and key length and lists the lines qpdf should print. The
  // R values follow the PDF standard security handler: 2 for 40-bit RC4, 3 for 128-bit RC4, 4 for
  // 128-bit AES and 5 for 256-bit AES.
  void outputsOpenWithTheirPasswords_data() {
    QTest::addColumn<bool>("advance");
    QTest::addColumn<int>("method");              // 0 RC4, 1 AES
    QTest::addColumn<int>("keyLength");           // 0 40-bit, 1 128-bit, 2 256-bit
    QTest::addColumn<QStringList>("encryption");  // lines qpdf shows of the Encrypt dictionary
    QTest::newRow("advance, AES 256-bit")
        << true << 1 << 2 << QStringList{"R = 5", "stream encryption method: AESv3"};
    QTest::newRow("advance, RC4 40-bit") << true << 0 << 0 << QStringList{"R = 2"};
    QTest::newRow("normal, AES 128-bit")
        << false << 1 << 1 << QStringList{"R = 4", "stream encryption method: AESv2"};
    QTest::newRow("normal, RC4 128-bit") << false << 0 << 1 << QStringList{"R = 3"};
  }
  void outputsOpenWithTheirPasswords() {
    QFETCH(bool, advance);
    QFETCH(int, method);
    QFETCH(int, keyLength);
    QFETCH(QStringList, encryption);
    // The window is built on the facade from MakeRaduzORUFacade, so the files are really
    // encrypted.
    TWindowFixture f(QByteArray(), [] { return MakeRaduzORUFacade(); });

    // A classic cross-reference table, and a cross-reference stream with
    // an object stream.
    const std::string src = f.dir.filePath(QStringLiteral("src")).toStdString();
    // The page counts, 2 and 3, are the ones the "Page N of N" checks at the end look for.
    test::WriteFile(src + "/classic.pdf", test::MakeSamplePdf({.pages = 2}));
    test::WriteFile(src + "/packed.pdf",
                    test::MakeSamplePdf({.pages = 3, .xrefStream = true, .version = "1.5"}));
    f.AddFiles({QString::fromStdString(src + "/classic.pdf"), QString::fromStdString(src + "/packed.pdf")});
    f.Edit("editSavePath")->setText(f.OutputFolder());
    Child<QCheckBox>(f.window.get(), "checkAdvanceMode")->setChecked(advance);
    TFormSettings& settings = f.window->FormSettings();
    settings.SetMethodIndex(method);
    settings.SetKeyLengthIndex(keyLength);
    // Reading the index back confirms the setter kept it, so the encryption lines checked later
    // belong to the key length this row asks for.
    QCOMPARE(settings.KeyLengthIndex(), keyLength);
    Child<QLineEdit>(&settings, "editUserPass")->setText(QString::fromStdString(kUserPassword));
    // click() toggles the box and sends the user's signals, so this relies on both boxes starting
    // unchecked.
    Child<QCheckBox>(&settings, "checkOwnerPass")->click();
    Child<QLineEdit>(&settings, "editOwnerPass")->setText(QString::fromStdString(kOwnerPassword));
    Child<QCheckBox>(&settings, "checkPrint")->click();

    Child<QPushButton>(f.window.get(), "bitBtnEncrypt")->click();
    // Per-file statuses are read only after the panel reports completion.
    QTRY_COMPARE_WITH_TIMEOUT(f.StatusPanel(), QStringLiteral("Status: Complete."), kRunTimeoutMs);
    QCOMPARE(f.Status(0), QStringLiteral("Succeed."));
    QCOMPARE(f.Status(1), QStringLiteral("Succeed."));

    // Printing was allowed, copying not.
    encryption << QStringLiteral("print low resolution: allowed")
               << QStringLiteral("extract for any purpose: not allowed");
    const std::string out = f.OutputFolder().toStdString();
    const std::pair<std::string, std::string> outputs[] = {{out + "/classic-Secured.pdf", "Page 2 of 2"},
                                                           {out + "/packed-Secured.pdf", "Page 3 of 3"}};
    for (const auto& [file, lastPage] : outputs) {
      // qpdf exits 0 here only when the file can't be opened without a password.
      QVERIFY2(Qpdf("--requires-password", file).exitCode == 0, file.c_str());
      const std::pair<std::string, std::string> passwords[] = {{kUserPassword, "user"},
                                                               {kOwnerPassword, "owner"}};
      for (const auto& [password, role] : passwords) {
        // Both passwords must open the file and pass qpdf's structural check; on failure, qpdf's
        // output is shown.
        const test::TCommandResult check = Qpdf("--check --password=" + ShellQuote(password), file);
        QVERIFY2(check.exitCode == 0, (file + ": " + check.output).c_str());
        const test::TCommandResult shown = Qpdf("--show-encryption --password=" + ShellQuote(password), file);
        QVERIFY2(shown.output.find("Supplied password is " + role + " password") != std::string::npos,
                 shown.output.c_str());
        // The trailing newline makes each line match whole, so "R = 5" can't match a longer value
        // such as "R = 50".
        for (const QString& line : encryption)
          QVERIFY2(shown.output.find(line.toStdString() + "\n") != std::string::npos, shown.output.c_str());
      }
      // A wrong password must both fail and be reported as invalid, not fail for some other
      // reason.
      const test::TCommandResult wrong = Qpdf("--check --password=wrong", file);
      QVERIFY2(wrong.exitCode != 0 && wrong.output.find("invalid password") != std::string::npos,
               (file + ": " + wrong.output).c_str());
      // The page texts come back decrypted.
      const test::TCommandResult plain =
          test::RunCommand("qpdf --qdf --object-streams=disable --password=" + ShellQuote(kUserPassword) +
                           " " + ShellQuote(file) + " -");
      // --qdf with object streams disabled writes the decrypted file to standard output with
      // uncompressed content streams, so the last page's text is readable there.
      QVERIFY2(plain.exitCode == 0 && plain.output.find(lastPage) != std::string::npos, file.c_str());
    }
  }
};

LQ_REGISTER_WINDOW_TEST(TestRealBatchRun);

#include "TestRealBatchRun.moc"
