// Tests of the settings dialog: its defaults, its rules, and loading and
// storing its values.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

#include "app/window/FormSettings.h"
#include "app/window/SettingsStore.h"
#include "tests/window/ScriptedDialogs.h"
#include "tests/window/TestRegistry.h"
#include "tests/window/WindowTestSupport.h"

using namespace lq;
using test::Child;

namespace {

// A dialog over a store that holds the given INI text.
struct TDialogFixture {
  // INI text is written only when some is given, so the default fixture starts over an empty
  // store. The store is opened before the dialog is built because the dialog is constructed over
  // *store and dialogs.
  explicit TDialogFixture(const QByteArray& ini = QByteArray()) {
    if (!ini.isEmpty()) temp.WriteRaw(ini);
    store = temp.Open();
    form = std::make_unique<TFormSettings>(*store, dialogs);
  }

  test::TTempStore temp;
  // The store is owned here and outlives form, which was constructed over it.
  std::unique_ptr<TSettingsStore> store;
  // This object records the message boxes the dialog shows, which lets a test read their kind and
  // text.
  TScriptedDialogs dialogs;
  // Declared last, so it is destroyed first, before the store and dialogs it was constructed over.
  std::unique_ptr<TFormSettings> form;

  // The index must be 0, 1 or 2, which select the 40-, 128- and 256-bit buttons respectively.
  QRadioButton* Key(int index) const {
    static const char* const kNames[] = {"radioKey40", "radioKey128", "radioKey256"};
    return Child<QRadioButton>(form.get(), kNames[index]);
  }
  QRadioButton* Method(int index) const {
    // Index 0 selects the RC4 button and any other index selects the AES button.
    return Child<QRadioButton>(form.get(), index == 0 ? "radioRC4" : "radioAES");
  }
  QCheckBox* Check(const char* name) const { return Child<QCheckBox>(form.get(), name); }
  QWidget* PrintPanel() const { return Child<QWidget>(form.get(), "panelPrintQuality"); }
  // Each call opens a new store over the same temporary file, so it reads what has actually been
  // written there rather than going through the dialog's own store object.
  QString Stored(const char* name) const { return temp.Open()->ReadStored(QString::fromLatin1(name)); }
};

// The seven permission boxes, which the loops below tick, check or inspect together.
const char* const kPermissionBoxes[] = {"checkPrint",    "checkCopy", "checkEdit",    "checkAnnotate",
                                        "checkFillForm", "checkOCR",  "checkAssemble"};

}  // namespace

class TestFormSettings : public QObject {
  Q_OBJECT

 private slots:
  // A dialog over an empty store must load without any message and show these defaults.
  void defaultsWithNothingStored() {
    TDialogFixture f;
    QVERIFY(f.form->LoadSettings());
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Settings"));
    // Index 1 is AES for the method and 128-bit for the key length.
    QCOMPARE(f.form->MethodIndex(), 1);
    QCOMPARE(f.form->KeyLengthIndex(), 1);
    for (const char* name : kPermissionBoxes)
      QVERIFY2(!f.Check(name)->isChecked(), name);
    // High print quality is already chosen even though its panel is hidden until printing is
    // allowed.
    QVERIFY(f.form->HighQualityPrint());
    QVERIFY(f.PrintPanel()->isHidden());
    QVERIFY(!f.Check("checkOwnerPass")->isChecked());
    QVERIFY(!Child<QLineEdit>(f.form.get(), "editOwnerPass")->isEnabled());
    // Until the method first changes, every key length can be chosen.
    for (int k = 0; k < 3; ++k)
      QVERIFY(f.Key(k)->isEnabled());
    QVERIFY(f.dialogs.shown().isEmpty());
  }

  void methodRule_data() {
    QTest::addColumn<int>("startKey");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("expectedKey");
    QTest::addColumn<bool>("enabled40");
    QTest::addColumn<bool>("enabled256");
    // Each row gives the key chosen first, the method clicked next, the key that results, and
    // whether 40-bit and 256-bit remain enabled. RC4 cannot keep 256-bit and falls back to
    // 128-bit; AES cannot keep 40-bit and moves up to 128-bit.
    QTest::newRow("RC4 over 256-bit") << 2 << 0 << 1 << true << false;
    QTest::newRow("RC4 over 40-bit") << 0 << 0 << 0 << true << false;
    QTest::newRow("AES over 40-bit") << 0 << 1 << 1 << false << true;
    QTest::newRow("AES over 256-bit") << 2 << 1 << 2 << false << true;
  }
  void methodRule() {
    QFETCH(int, startKey);
    QFETCH(int, method);
    QFETCH(int, expectedKey);
    QFETCH(bool, enabled40);
    QFETCH(bool, enabled256);
    TDialogFixture f;
    // Start from the other method so that the click below is a change.
    f.form->SetMethodIndex(1 - method);
    // The change of method above may have disabled some keys, and clicking a disabled radio does
    // nothing, so all three are enabled before startKey is clicked.
    f.Key(1)->setEnabled(true);
    f.Key(0)->setEnabled(true);
    f.Key(2)->setEnabled(true);
    f.Key(startKey)->click();
    f.Method(method)->click();
    QCOMPARE(f.form->MethodIndex(), method);
    QCOMPARE(f.form->KeyLengthIndex(), expectedKey);
    QCOMPARE(f.Key(0)->isEnabled(), enabled40);
    // 128-bit remains available under both methods.
    QCOMPARE(f.Key(1)->isEnabled(), true);
    QCOMPARE(f.Key(2)->isEnabled(), enabled256);
  }

  // AES with 40-bit can be chosen directly after start-up, and a method set
  // to the one it already has runs no rule.
  void aesWith40BitBeforeTheFirstChange() {
    TDialogFixture f;
    // Straight after start-up every key is enabled, so 40-bit can be chosen here.
    f.Key(0)->click();
    // The method is already AES (index 1), so setting it to 1 is no change; the rule does not run
    // and 40-bit is kept.
    f.form->SetMethodIndex(1);
    QCOMPARE(f.form->MethodIndex(), 1);
    QCOMPARE(f.form->KeyLengthIndex(), 0);
    QVERIFY(f.Key(0)->isEnabled());
  }

  void printQualityRule_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("print");
    QTest::addColumn<bool>("visible");
    // The print-quality panel shows only when printing is allowed with a 128- or 256-bit key.
    // Index -1 means no key length is chosen.
    QTest::newRow("40-bit printing") << 0 << true << false;
    QTest::newRow("128-bit printing") << 1 << true << true;
    QTest::newRow("256-bit printing") << 2 << true << true;
    QTest::newRow("128-bit no printing") << 1 << false << false;
    QTest::newRow("no key length printing") << -1 << true << false;
  }
  void printQualityRule() {
    QFETCH(int, key);
    QFETCH(bool, print);
    QFETCH(bool, visible);
    TDialogFixture f;
    // The permission password is ticked first because the print box stays disabled without it, and
    // a click on a disabled box would change nothing.
    f.Check("checkOwnerPass")->click();
    f.form->SetKeyLengthIndex(key);
    if (print) f.Check("checkPrint")->click();
    QCOMPARE(!f.PrintPanel()->isHidden(), visible);
    // The rule follows later changes of the key length too.
    f.form->SetKeyLengthIndex(key == 0 ? 1 : 0);
    QCOMPARE(!f.PrintPanel()->isHidden(), print && key == 0);
  }

  // The revision box shows exactly for AES with 256-bit keys, whatever
  // order the choices come in.
  void revisionBoxRule() {
    TDialogFixture f;
    QCheckBox* box = f.Check("checkAesRevision6");
    QVERIFY(box->isHidden());
    f.Key(2)->click();
    QVERIFY(!box->isHidden());
    // RC4 moves 256-bit to 128-bit, and returning to AES keeps 128-bit, so the box stays hidden
    // until 256-bit is set again.
    f.Method(0)->click();  // RC4 moves 256-bit to 128-bit
    QVERIFY(box->isHidden());
    f.Method(1)->click();
    QVERIFY(box->isHidden());
    f.form->SetKeyLengthIndex(2);
    QVERIFY(!box->isHidden());
    box->click();
    QCOMPARE(f.form->Aes256Revision(), 6);
    // With no method chosen (-1), the box hides even though 256-bit is still the key length.
    f.form->SetMethodIndex(-1);
    QVERIFY(box->isHidden());
  }

  // The revision and the source password are stored beside the rest, and a
  // store written before they existed loads as revision 5 without a source
  // password.
  void revisionAndSourcePasswordAreStored() {
    {
      // This store predates the revision and source-password entries: neither is present, and
      // loading it must succeed without any message.
      TDialogFixture old("[General]\nMethod=1\nKey=2\nuserpass=u\n");
      QVERIFY(old.form->LoadSettings());
      QCOMPARE(old.form->KeyLengthIndex(), 2);
      QCOMPARE(old.form->Aes256Revision(), 5);
      QCOMPARE(old.form->SourcePassword(), QString());
      QVERIFY(old.dialogs.shown().isEmpty());
    }
    TDialogFixture f;
    f.Key(2)->click();
    f.Check("checkAesRevision6")->click();
    // The blanks around the text are removed when it is stored, as the compare on sourcepass
    // shows.
    Child<QLineEdit>(f.form.get(), "editSourcePass")->setText(QStringLiteral(" old owner "));
    Child<QPushButton>(f.form.get(), "buttonOk")->click();
    QCOMPARE(f.Stored("Aes256Revision"), QStringLiteral("6"));
    QCOMPARE(f.Stored("sourcepass"), QStringLiteral("old owner"));
    // A second dialog over a newly opened store shows that the values really reached the file and
    // can be read back from it.
    TScriptedDialogs dialogs;
    auto store = f.temp.Open();
    TFormSettings second(*store, dialogs);
    QVERIFY(second.LoadSettings());
    QCOMPARE(second.Aes256Revision(), 6);
    QCOMPARE(second.SourcePassword(), QStringLiteral("old owner"));
    // Restoring the defaults goes back to revision 5 and no source password.
    Child<QPushButton>(&second, "buttonDefault")->click();
    QCOMPARE(second.Aes256Revision(), 5);
    QCOMPARE(second.SourcePassword(), QString());
    // The dialog says where the source password is kept.
    QVERIFY(Child<QLabel>(&second, "labelSourceNote")->text().contains(QStringLiteral("stored")));
  }

  void permissionPasswordRule() {
    TDialogFixture f;
    QCheckBox* box = f.Check("checkOwnerPass");
    // The lambda checks every permission box, the owner edit, the restrictions panel, the print
    // panel and the low-quality button, all against the same expected state.
    auto restrictionsEnabled = [&](bool enabled) {
      for (const char* name : kPermissionBoxes)
        if (f.Check(name)->isEnabled() != enabled) return false;
      return Child<QLineEdit>(f.form.get(), "editOwnerPass")->isEnabled() == enabled &&
             Child<QWidget>(f.form.get(), "panelRestrictions")->isEnabled() == enabled &&
             f.PrintPanel()->isEnabled() == enabled &&
             Child<QRadioButton>(f.form.get(), "radioPrintLow")->isEnabled() == enabled;
    };
    QVERIFY(restrictionsEnabled(false));
    box->click();
    QVERIFY(restrictionsEnabled(true));
    f.Check("checkPrint")->click();
    QVERIFY(!f.PrintPanel()->isHidden());
    // Unticking disables and hides, but keeps the values for the run.
    box->click();
    QVERIFY(restrictionsEnabled(false));
    QVERIFY(f.PrintPanel()->isHidden());
    // Unticking disables the print box but keeps its value, so AllowPrint is still true.
    QVERIFY(f.form->AllowPrint());
    box->click();
    // Ticking again shows the panel once more, because printing is still allowed at 128-bit.
    QVERIFY(!f.PrintPanel()->isHidden());
  }

  void restoreToDefault() {
    TDialogFixture f;
    Child<QLineEdit>(f.form.get(), "editUserPass")->setText(QStringLiteral("u"));
    f.Check("checkOwnerPass")->click();
    Child<QLineEdit>(f.form.get(), "editOwnerPass")->setText(QStringLiteral("o"));
    for (const char* name : kPermissionBoxes)
      f.Check(name)->click();
    Child<QRadioButton>(f.form.get(), "radioPrintLow")->click();
    f.Method(0)->click();
    f.Key(0)->click();

    // Every value set above differs from the default, so each one has to be reset by this click.
    Child<QPushButton>(f.form.get(), "buttonDefault")->click();
    QCOMPARE(f.form->UserPassword(), QString());
    QCOMPARE(f.form->OwnerPassword(), QString());
    QCOMPARE(f.form->MethodIndex(), 1);
    QCOMPARE(f.form->KeyLengthIndex(), 1);
    QVERIFY(!f.form->UsePermissionPassword());
    for (const char* name : kPermissionBoxes)
      QVERIFY2(!f.Check(name)->isChecked(), name);
    QVERIFY(f.form->HighQualityPrint());
    QVERIFY(!Child<QRadioButton>(f.form.get(), "radioPrintLow")->isChecked());
    // The rules followed: AES offers 128 and 256 bits, the restrictions are off.
    QVERIFY(!f.Key(0)->isEnabled());
    QVERIFY(f.Key(2)->isEnabled());
    QVERIFY(!f.Check("checkPrint")->isEnabled());
    QVERIFY(f.PrintPanel()->isHidden());
    // Restoring the defaults changes only the controls; nothing is written to the store.
    QCOMPARE(f.Stored("Method"), QString());
  }

  void okStoresTheExactTexts() {
    TDialogFixture f;
    Child<QLineEdit>(f.form.get(), "editUserPass")->setText(QStringLiteral("  open me "));
    f.Check("checkOwnerPass")->click();
    Child<QLineEdit>(f.form.get(), "editOwnerPass")->setText(QStringLiteral("\towner"));
    f.Method(0)->click();
    f.Check("checkPrint")->click();
    Child<QRadioButton>(f.form.get(), "radioPrintLow")->click();
    f.Check("checkEdit")->click();
    f.Check("checkOCR")->click();
    Child<QPushButton>(f.form.get(), "buttonOk")->click();
    QCOMPARE(f.form->result(), int(QDialog::Accepted));

    // Ticked boxes are stored as "-1" and unticked ones as "0". Passwords are stored trimmed, so "
    // open me " becomes "open me". Key stays "1" because RC4 keeps 128-bit. The low-quality click
    // gives IsPrintHigh "0" and IsPrintLow "-1". SaveLocation is written as empty as well.
    const std::pair<const char*, const char*> expected[] = {
        {"userpass", "open me"}, {"Method", "0"},     {"Key", "1"},         {"IsOwnerPass", "-1"},
        {"ownerpass", "owner"},  {"IsPrint", "-1"},   {"IsPrintHigh", "0"}, {"IsPrintLow", "-1"},
        {"IsCopy", "0"},         {"IsEdit", "-1"},    {"IsAnnotate", "0"},  {"IsFillForm", "0"},
        {"IsOCR", "-1"},         {"IsAssemble", "0"}, {"SaveLocation", ""}};
    for (const auto& [name, text] : expected)
      QCOMPARE(f.Stored(name), QString::fromLatin1(text));

    // A second dialog over the same store shows the same choices.
    TScriptedDialogs dialogs;
    auto store = f.temp.Open();
    TFormSettings second(*store, dialogs);
    QVERIFY(second.LoadSettings());
    QCOMPARE(second.UserPassword(), QStringLiteral("open me"));
    QCOMPARE(second.OwnerPassword(), QStringLiteral("owner"));
    QCOMPARE(second.MethodIndex(), 0);
    QCOMPARE(second.KeyLengthIndex(), 1);
    QVERIFY(second.UsePermissionPassword());
    QVERIFY(second.AllowPrint());
    QVERIFY(!second.HighQualityPrint());
    // The Edit box stands behind AllowChange and the OCR box behind AllowAccessibilityCopy, so
    // both read true after the load.
    QVERIFY(second.AllowChange());
    QVERIFY(second.AllowAccessibilityCopy());
    QVERIFY(!second.AllowCopy() && !second.AllowAnnotations() && !second.AllowFillForm() &&
            !second.AllowAssemble());
    // The print box is enabled because the permission password was loaded ticked, and 256-bit is
    // disabled because the loaded method is RC4.
    QVERIFY(Child<QCheckBox>(&second, "checkPrint")->isEnabled());
    QVERIFY(!Child<QRadioButton>(&second, "radioKey256")->isEnabled());
  }

  // OK refuses a password the chosen method would change or cut, says why
  // and keeps the dialog open with nothing stored.
  void okRefusesAPasswordTheMethodCannotHold_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("owner");
    // An empty refused value means OK is expected to accept both passwords.
    QTest::addColumn<QString>("refused");  // "user", "owner" or empty: accepted
    QTest::addColumn<QString>("reason");
    // Only the substring of the warning that explains each kind of refusal is matched.
    const QString character = QStringLiteral("cannot hold (AES 256-bit takes any character)");
    const QString longer = QStringLiteral("longer than this method allows");
    const QString none;
    QTest::newRow("cyrillic user, RC4 128")
        << 0 << 1 << QStringLiteral("пароль") << none << "user" << character;
    QTest::newRow("cyrillic user, AES 128")
        << 1 << 1 << QStringLiteral("пароль") << none << "user" << character;
    QTest::newRow("cyrillic user, AES 256") << 1 << 2 << QStringLiteral("пароль") << none << none << none;
    QTest::newRow("cjk owner, RC4 40") << 0 << 0 << none << QStringLiteral("日本") << "owner" << character;
    QTest::newRow("emoji, AES 256") << 1 << 2 << QStringLiteral("😀") << QStringLiteral("😀") << none << none;
    // These non-ASCII characters are accepted even under RC4 40-bit, so not every character
    // outside ASCII is refused.
    QTest::newRow("Groesse, RC4 40") << 0 << 0 << QStringLiteral("Größe") << QStringLiteral("€") << none
                                     << none;
    // 33 characters exceed the limit for AES 128-bit, which gives the "longer" reason.
    QTest::newRow("33 bytes, AES 128") << 1 << 1 << QString(33, QLatin1Char('x')) << none << "user" << longer;
    // The stored text is trimmed, so blanks around 32 characters are no excess.
    QTest::newRow("32 bytes and blanks, RC4 128")
        << 0 << 1 << QStringLiteral("  ") + QString(32, QLatin1Char('x')) + QStringLiteral(" ") << none
        << none << none;
    QTest::newRow("128 bytes, AES 256")
        << 1 << 2 << none << QString(128, QLatin1Char('o')) << "owner" << longer;
    // A control character is refused even under AES 256-bit, which accepts every other character
    // tested here.
    QTest::newRow("control, AES 256")
        << 1 << 2 << QStringLiteral("a\u0007b") << none << "user" << QStringLiteral("control");
  }
  void okRefusesAPasswordTheMethodCannotHold() {
    QFETCH(int, method);
    QFETCH(int, key);
    QFETCH(QString, user);
    QFETCH(QString, owner);
    QFETCH(QString, refused);
    QFETCH(QString, reason);
    TDialogFixture f;
    f.Method(method)->click();
    f.Key(key)->click();
    QCOMPARE(f.form->KeyLengthIndex(), key);
    auto* userEdit = Child<QLineEdit>(f.form.get(), "editUserPass");
    auto* ownerEdit = Child<QLineEdit>(f.form.get(), "editOwnerPass");
    userEdit->setText(user);
    // The owner password counts even with its box unticked.
    ownerEdit->setText(owner);
    Child<QPushButton>(f.form.get(), "buttonOk")->click();
    if (refused.isEmpty()) {
      QCOMPARE(f.form->result(), int(QDialog::Accepted));
      QVERIFY(f.dialogs.shown().isEmpty());
      // The stored user password is the trimmed form of what was typed.
      QCOMPARE(f.Stored("userpass"), user.trimmed());
      return;
    }
    QVERIFY(f.form->result() != int(QDialog::Accepted));
    QCOMPARE(f.dialogs.shown().size(), 1);
    const auto& box = f.dialogs.shown()[0];
    QCOMPARE(box.kind, QStringLiteral("warning"));
    QVERIFY2(box.text.startsWith(QStringLiteral("The %1 password").arg(refused)), qPrintable(box.text));
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    // A refusal stores nothing at all, not even the method, and the dialog is not accepted.
    QCOMPARE(f.Stored("Method"), QString());
    QCOMPARE(f.Stored("userpass"), QString());
    // Once the password fits, OK goes through.
    userEdit->setText(QStringLiteral("fits"));
    ownerEdit->setText(QStringLiteral("fits too"));
    Child<QPushButton>(f.form.get(), "buttonOk")->click();
    QCOMPARE(f.form->result(), int(QDialog::Accepted));
    QCOMPARE(f.Stored("userpass"), QStringLiteral("fits"));
  }

  // Showing the dialog reloads it, so edits left by Cancel are replaced.
  void cancelStoresNothingAndShowingReloads() {
    TDialogFixture f("[General]\nuserpass=kept\nIsCopy=-1\n");
    auto* edit = Child<QLineEdit>(f.form.get(), "editUserPass");
    f.form->show();
    // Showing the dialog reloads the stored text into the edit.
    QCOMPARE(edit->text(), QStringLiteral("kept"));
    edit->setText(QStringLiteral("typed"));
    f.Check("checkCopy")->setChecked(false);
    Child<QPushButton>(f.form.get(), "buttonCancel")->click();
    QCOMPARE(f.form->result(), int(QDialog::Rejected));
    // Cancel leaves the store as it was, and the next showing replaces the typed text and the
    // unticked copy box with the stored values.
    QCOMPARE(f.Stored("userpass"), QStringLiteral("kept"));
    f.form->show();
    QCOMPARE(edit->text(), QStringLiteral("kept"));
    QVERIFY(f.form->AllowCopy());
    f.form->hide();
  }

  // With nothing stored a reload changes no control, so what Cancel leaves
  // must already be what was shown: typed passwords and changed choices go.
  void cancelDiscardsChangesWithNothingStored_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Escape key") << true;
  }
  void cancelDiscardsChangesWithNothingStored() {
    QFETCH(bool, escape);
    TDialogFixture f;
    auto* user = Child<QLineEdit>(f.form.get(), "editUserPass");
    auto* owner = Child<QLineEdit>(f.form.get(), "editOwnerPass");
    f.form->show();
    // The wait ensures the dialog is actually on screen before keys are sent, so the typed text
    // and the Escape key reach it.
    QVERIFY(QTest::qWaitForWindowExposed(f.form.get()));
    QTest::keyClicks(user, QStringLiteral("typed"));
    f.Check("checkOwnerPass")->click();
    QTest::keyClicks(owner, QStringLiteral("owner"));
    f.Method(0)->click();
    f.Check("checkPrint")->click();
    Child<QRadioButton>(f.form.get(), "radioPrintLow")->click();
    f.Check("checkAssemble")->click();
    if (escape) {
      // Escape rejects a QDialog in the same way the Cancel button does, so both rows expect
      // Rejected.
      QTest::keyClick(f.form.get(), Qt::Key_Escape);
    } else {
      Child<QPushButton>(f.form.get(), "buttonCancel")->click();
    }
    QCOMPARE(f.form->result(), int(QDialog::Rejected));
    QVERIFY(f.form->isHidden());

    // These are the start-up values. Because the store is empty, a reload has nothing to apply, so
    // the dialog must already show them right after the cancel.
    auto checkShownValues = [&] {
      QCOMPARE(f.form->UserPassword(), QString());
      QCOMPARE(f.form->OwnerPassword(), QString());
      QVERIFY(!f.form->UsePermissionPassword());
      QVERIFY(!owner->isEnabled());
      QCOMPARE(f.form->MethodIndex(), 1);
      QCOMPARE(f.form->KeyLengthIndex(), 1);
      QVERIFY(f.form->HighQualityPrint());
      for (const char* name : kPermissionBoxes)
        QVERIFY2(!f.Check(name)->isChecked(), name);
    };
    checkShownValues();
    // Loading from the empty store succeeds and changes nothing that is checked here.
    QVERIFY(f.form->LoadSettings());
    checkShownValues();
    QCOMPARE(f.Stored("userpass"), QString());
    QCOMPARE(f.Stored("Method"), QString());
    f.form->show();
    checkShownValues();
    f.form->hide();
  }

  // What OK confirmed stays when a later showing is cancelled.
  void cancelKeepsWhatOkStored() {
    TDialogFixture f;
    auto* user = Child<QLineEdit>(f.form.get(), "editUserPass");
    f.form->show();
    user->setText(QStringLiteral("first"));
    f.Check("checkOwnerPass")->click();
    Child<QLineEdit>(f.form.get(), "editOwnerPass")->setText(QStringLiteral("owner-first"));
    f.Check("checkCopy")->click();
    Child<QPushButton>(f.form.get(), "buttonOk")->click();
    QCOMPARE(f.form->result(), int(QDialog::Accepted));
    // The second showing reloads the values OK stored; the edits made after it are then discarded
    // by Cancel.
    f.form->show();
    user->setText(QStringLiteral("second"));
    Child<QLineEdit>(f.form.get(), "editOwnerPass")->clear();
    f.Check("checkCopy")->click();
    Child<QPushButton>(f.form.get(), "buttonCancel")->click();
    // The values return to what the first OK stored, including the cleared owner password and the
    // re-clicked copy box.
    QCOMPARE(f.form->UserPassword(), QStringLiteral("first"));
    QVERIFY(f.form->AllowCopy());
    QVERIFY(f.form->UsePermissionPassword());
    QCOMPARE(f.form->OwnerPassword(), QStringLiteral("owner-first"));
    QCOMPARE(f.Stored("userpass"), QStringLiteral("first"));
  }

  // An empty stored text leaves its control as it is.
  void emptyValuesLeaveControls() {
    TDialogFixture f;
    Child<QLineEdit>(f.form.get(), "editUserPass")->setText(QStringLiteral("typed"));
    f.Check("checkOwnerPass")->click();
    // The store is rewritten after f's dialog was built, and a new dialog is made over a newly
    // opened store to read the new text.
    f.temp.WriteRaw("[General]\nuserpass=\nIsOwnerPass=\nIsCopy=True\n");
    auto store = f.temp.Open();
    TFormSettings form(*store, f.dialogs);
    // The typed text and the tick are set before loading, so that the empty stored entries can be
    // seen to leave them unchanged.
    Child<QLineEdit>(&form, "editUserPass")->setText(QStringLiteral("typed"));
    Child<QCheckBox>(&form, "checkOwnerPass")->click();
    QVERIFY(form.LoadSettings());
    QCOMPARE(form.UserPassword(), QStringLiteral("typed"));
    QVERIFY(form.UsePermissionPassword());
    // The word True converts to a ticked box, just as "-1" does.
    QVERIFY(form.AllowCopy());
  }

  // A text that does not convert is shown, and the values after it are not
  // applied; those before it are.
  void conversionErrorStopsTheLoad_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("keyApplied");
    QTest::addColumn<bool>("printApplied");
    // From which values end up applied, the load order is userpass, Method, Key, IsPrint,
    // IsPrintHigh and later IsCopy. A bad Method therefore stops before Key; a bad IsPrint stops
    // after Key; a bad IsPrintHigh stops after IsPrint.
    QTest::newRow("Method") << QByteArray("Method=x\nKey=2\nIsPrint=-1\nIsCopy=-1\n")
                            << "'x' is not a valid integer value" << false << false;
    QTest::newRow("IsPrint") << QByteArray("Key=2\nIsPrint=abc\nIsCopy=-1\n")
                             << "'abc' is not a valid Boolean value" << true << false;
    QTest::newRow("IsPrintHigh") << QByteArray("Key=2\nIsPrint=True\nIsPrintHigh=1.2.3\nIsCopy=-1\n")
                                 << "'1.2.3' is not a valid Boolean value" << true << true;
  }
  void conversionErrorStopsTheLoad() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, message);
    QFETCH(bool, keyApplied);
    QFETCH(bool, printApplied);
    // userpass comes before every bad entry, so it is applied in every row.
    TDialogFixture f("[General]\nuserpass=before\n" + ini);
    TFormSettings& form = *f.form;
    // LoadSettings returns false when it stops on an entry that does not convert.
    QVERIFY(!form.LoadSettings());
    QCOMPARE(f.dialogs.shownTexts(), QStringList{message});
    QCOMPARE(f.dialogs.shown().first().kind, QStringLiteral("error"));
    QCOMPARE(form.UserPassword(), QStringLiteral("before"));
    QCOMPARE(form.KeyLengthIndex(), keyApplied ? 2 : 1);
    QCOMPARE(form.AllowPrint(), printApplied);
    // IsCopy comes after every bad entry, so it is never applied.
    QVERIFY(!form.AllowCopy());
  }

  void outOfRangeIndexes_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("expectedMethod");
    QTest::addColumn<int>("expectedKey");
    // An index above the last one is set to the last one: method 7 becomes 1 and key 9 becomes 2.
    QTest::newRow("above the last") << "7"
                                    << "9" << 1 << 2;
    // Any negative index means no choice and loads as -1.
    QTest::newRow("negative") << "-1"
                              << "-3" << -1 << -1;
    // AES with 40-bit is kept as stored, because loading does not apply the method rule.
    QTest::newRow("AES with 40-bit") << "1"
                                     << "0" << 1 << 0;
  }
  void outOfRangeIndexes() {
    QFETCH(QString, method);
    QFETCH(QString, key);
    QFETCH(int, expectedMethod);
    QFETCH(int, expectedKey);
    // The INI text is built from the row's strings, so that a non-numeric or out-of-range value
    // can be stored as it is.
    TDialogFixture f(QStringLiteral("[General]\nMethod=%1\nKey=%2\n").arg(method, key).toLatin1());
    TFormSettings& form = *f.form;
    QVERIFY(form.LoadSettings());
    QCOMPARE(form.MethodIndex(), expectedMethod);
    QCOMPARE(form.KeyLengthIndex(), expectedKey);
    QVERIFY(f.dialogs.shown().isEmpty());
  }

  void storedNoChoiceRoundTrips() {
    TDialogFixture f;
    f.form->SetMethodIndex(-1);
    f.form->SetKeyLengthIndex(-1);
    f.form->StoreSettings();
    // No choice is stored as "-1", which loads back as no choice, as the negative row above shows.
    QCOMPARE(f.Stored("Method"), QStringLiteral("-1"));
    QCOMPARE(f.Stored("Key"), QStringLiteral("-1"));
  }

  // Both print-quality buttons cleared in the store leave neither chosen.
  void storedNoPrintQuality() {
    TDialogFixture f("[General]\nIsPrintHigh=0\nIsPrintLow=0\n");
    TFormSettings& form = *f.form;
    // Neither print-quality button remains checked after the load; no default is applied in their
    // place.
    QVERIFY(form.LoadSettings());
    QVERIFY(!form.HighQualityPrint());
    QVERIFY(!Child<QRadioButton>(&form, "radioPrintLow")->isChecked());
  }
};

LQ_REGISTER_WINDOW_TEST(TestFormSettings);

#include "TestFormSettings.moc"
