// Tests of the settings store: texts kept exactly, the file's mode, and the
// conversions of stored texts.
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

#include "app/window/SettingsStore.h"
#include "tests/window/TestRegistry.h"
#include "tests/window/WindowTestSupport.h"

using namespace lq;

namespace {

// Keeps the permission, setuid, setgid and sticky bits; a failed stat gives -1, so a missing file
// fails any mode comparison.
int FileMode(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}

}  // namespace

class TestSettingsStore : public QObject {
  Q_OBJECT

 private slots:
  // Each row is a text that INI syntax or QSettings could change: separators, comment and section
  // characters, the @Variant prefix, outer blanks, escapes, non-ASCII characters and a line break.
  void textsRoundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("yes") << QStringLiteral("-1");
    QTest::newRow("commas") << QStringLiteral("a,b, c");
    QTest::newRow("ini syntax") << QStringLiteral("; x = [y] # z");
    QTest::newRow("at sign") << QStringLiteral("@Variant(abc)");
    QTest::newRow("outer blanks") << QStringLiteral("  pass  ");
    QTest::newRow("quotes and backslash") << QStringLiteral("q\"u'o\\te\\");
    QTest::newRow("non-ASCII") << QStringLiteral("p\u00e4ss\u20ac\u4e2d");
    QTest::newRow("line break") << QStringLiteral("one\ntwo");
  }
  void textsRoundTrip() {
    QFETCH(QString, text);
    // The text is written through one Open() call and read back through another.
    test::TTempStore temp;
    temp.Open()->WriteStored(QStringLiteral("userpass"), text);
    QCOMPARE(temp.Open()->ReadStored(QStringLiteral("userpass")), text);
  }

  // A missing key reads as an empty QString both before the file exists and when other keys are in
  // it; a present key comes back as its text.
  void missingValueReadsEmpty() {
    test::TTempStore temp;
    QCOMPARE(temp.Open()->ReadStored(QStringLiteral("ownerpass")), QString());
    temp.WriteRaw("[General]\nMethod=1\n");
    QCOMPARE(temp.Open()->ReadStored(QStringLiteral("ownerpass")), QString());
    QCOMPARE(temp.Open()->ReadStored(QStringLiteral("Method")), QStringLiteral("1"));
  }

  // QSettings reads an unquoted comma value as a string list, and the store must still give back
  // the single text "a,b".
  void unquotedListReadsAsOneText() {
    test::TTempStore temp;
    temp.WriteRaw("[General]\nIsPrint=a,b\n");
    QCOMPARE(temp.Open()->ReadStored(QStringLiteral("IsPrint")), QStringLiteral("a,b"));
  }

  // The file holds passwords: after every write only its owner may read it,
  // also when it existed before with a wider mode.
  void fileIsOwnersOnly() {
    test::TTempStore temp;
    auto store = temp.Open();
    store->WriteStored(QStringLiteral("userpass"), QStringLiteral("secret"));
    QCOMPARE(FileMode(temp.Path()), 0600);
    // Widening the mode to 0644 by hand checks that the next write narrows it again instead of
    // only setting it at creation.
    QVERIFY(::chmod(QFile::encodeName(temp.Path()).constData(), 0644) == 0);
    store->WriteStored(QStringLiteral("ownerpass"), QStringLiteral("other"));
    QCOMPARE(FileMode(temp.Path()), 0600);
    // The first value must survive a later write of another key.
    QCOMPARE(temp.Open()->ReadStored(QStringLiteral("userpass")), QStringLiteral("secret"));
  }

  void userStoreLocation() {
    TSettingsStore store;
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                             QStringLiteral("/Vennagrove/Lockquill.ini");
    QCOMPARE(store.FileName(), expected);
  }

  void trimBlanks() {
    // Tabs, carriage returns and line feeds are trimmed like spaces, and a text of only blanks
    // becomes a null QString.
    QCOMPARE(TrimBlanks(QStringLiteral(" \t /out dir \r\n")), QStringLiteral("/out dir"));
    QCOMPARE(TrimBlanks(QStringLiteral("   ")), QString());
  }

  // Any nonzero number is yes, even 0.5; true and false match in any case; other words, trailing
  // junk and nan are errors.
  void booleans_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");  // 1 yes, 0 no, -1 conversion error
    QTest::newRow("-1") << "-1" << 1;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("2") << "2" << 1;
    QTest::newRow("+0") << "+0" << 0;
    QTest::newRow("0.5") << "0.5" << 1;
    QTest::newRow("True") << "True" << 1;
    QTest::newRow("TRUE") << "TRUE" << 1;
    QTest::newRow("false") << "false" << 0;
    QTest::newRow("abc") << "abc" << -1;
    QTest::newRow("yes") << "yes" << -1;
    QTest::newRow("1x") << "1x" << -1;
    QTest::newRow("nan") << "nan" << -1;
  }
  void booleans() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    const std::optional<bool> value = ParseStoredBoolean(text);
    // An error is mapped to -1 so one int column covers all three outcomes.
    QCOMPARE(value.has_value() ? int(*value) : -1, expected);
  }

  void integers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");
    QTest::newRow("1") << "1" << true << 1;
    QTest::newRow("-1") << "-1" << true << -1;
    QTest::newRow("+7") << "+7" << true << 7;
    QTest::newRow("1.0") << "1.0" << false << 0;
    QTest::newRow("x") << "x" << false << 0;
    QTest::newRow("True") << "True" << false << 0;
    // 99999999999 is above the int maximum of 2147483647, so it must be rejected rather than
    // wrapped.
    QTest::newRow("too big") << "99999999999" << false << 0;
  }
  void integers() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    const std::optional<int> value = ParseStoredInteger(text);
    QCOMPARE(value.has_value(), valid);
    // The value is compared only for valid rows, since rejected rows carry 0 as a filler.
    if (valid) QCOMPARE(*value, expected);
  }
};

LQ_REGISTER_WINDOW_TEST(TestSettingsStore);

#include "TestSettingsStore.moc"
