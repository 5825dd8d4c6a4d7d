// The "Settings" dialog: its controls, their rules and the stored values.
#include "app/window/FormSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <functional>

#include "app/BatchTypes.h"
#include "app/window/Dialogs.h"
#include "app/window/SettingsStore.h"
#include "pdflib/facade/FacadeErrors.h"
#include "pdflib/security/Password.h"

namespace lq {

namespace {

// Positions of the buttons in the lists NewRadioGroup fills: m_methodButtons holds RC4 then AES,
// and m_keyButtons holds 40-, 128- and 256-bit. MethodIndex and KeyLengthIndex return these
// positions, and StoreSettings writes them as numbers.
constexpr int kMethodRC4 = 0;
constexpr int kMethodAES = 1;
constexpr int kKey40 = 0;
constexpr int kKey128 = 1;
constexpr int kKey256 = 2;

// Scans in list order and returns the first checked button's position, or -1 when none is checked.
// That -1 is how a cleared group reads as "none chosen".
int CheckedIndex(const QList<QRadioButton*>& buttons) {
  for (int i = 0; i < buttons.size(); ++i)
    if (buttons[i]->isChecked()) return i;
  return -1;
}

// Checking a radio button clears its siblings; clearing one may leave its
// group without a choice, which auto-exclusive buttons would refuse.
void SetRadioChecked(QRadioButton* button, bool checked) {
  // A button already in the wanted state is left alone, so no toggled signal is sent and no rule
  // runs again.
  if (button->isChecked() == checked) return;
  // Checking needs no special handling: auto-exclusivity unchecks the sibling that was checked.
  if (checked) {
    button->setChecked(true);
    return;
  }
  // Exclusivity is switched off only around the uncheck and then restored, so the user's later
  // clicks still keep a single choice. For example, unchecking a checked m_radioPrintHigh leaves
  // neither print quality chosen.
  const bool autoExclusive = button->autoExclusive();
  button->setAutoExclusive(false);
  button->setChecked(checked);
  button->setAutoExclusive(autoExclusive);
}

// A number above the last item chooses the last item; a negative number
// leaves the group without a choice.
void SetCheckedIndex(const QList<QRadioButton*>& buttons, int index) {
  // Clamp example: with three key buttons, index 7 becomes 2 ("256-bit"). With an empty list any
  // index becomes -1 and goes to the clearing branch.
  if (index >= buttons.size()) index = static_cast<int>(buttons.size()) - 1;
  // The same index as now changes nothing and sends no signal.
  if (index == CheckedIndex(buttons)) return;
  // Every button is cleared through SetRadioChecked, because a plain setChecked(false) on the
  // checked auto-exclusive button would be refused.
  if (index < 0) {
    for (QRadioButton* button : buttons)
      SetRadioChecked(button, false);
    return;
  }
  // Exclusivity unchecks the old choice, so toggled fires for both the old and the new button, and
  // ConnectRules' handlers run for each.
  buttons[index]->setChecked(true);
}

QRadioButton* NewRadio(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QRadioButton(text, parent);
  button->setObjectName(name);
  return button;
}

QCheckBox* NewCheck(const QString& text, const QString& name, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(name);
  return box;
}

// A radio group laid out in three columns.
QGroupBox* NewRadioGroup(const QString& title, const QString& name, const QStringList& items,
                         const QStringList& itemNames, QList<QRadioButton*>& buttons, QWidget* parent) {
  // Buttons are appended to the caller's list in item order, which is what the index constants
  // rely on. itemNames needs at least as many entries as items.
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(name);
  auto* layout = new QGridLayout(group);
  for (int i = 0; i < items.size(); ++i) {
    QRadioButton* button = NewRadio(items[i], itemNames[i], group);
    // Row i / 3, column i % 3: the fifth item (i = 4) would land in row 1, column 1. The groups
    // here have two or three items, so only row 0 is used and row 1 of the key group stays free
    // for the revision box.
    layout->addWidget(button, i / 3, i % 3);
    buttons.append(button);
  }
  // Equal stretch keeps the three columns the same width even in the two-button method group.
  for (int column = 0; column < 3; ++column)
    layout->setColumnStretch(column, 1);
  return group;
}

}  // namespace

TFormSettings::TFormSettings(TSettingsStore& store, TDialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_store(store), m_dialogs(dialogs) {
  setObjectName(QStringLiteral("FormSettings"));
  setWindowTitle(QStringLiteral("Settings"));
  setModal(true);
  BuildControls();
  // The defaults are set before the rules are connected, so all three key
  // lengths stay enabled until the method first changes.
  m_methodButtons[kMethodAES]->setChecked(true);
  m_keyButtons[kKey128]->setChecked(true);
  m_radioPrintHigh->setChecked(true);
  // The print box starts unticked, so the quality choice starts hidden, as ApplyPrintQualityRule
  // would decide.
  m_panelPrintQuality->setVisible(false);
  // Called by hand because no rule is connected yet: with AES and 128-bit the revision box starts
  // hidden.
  ApplyRevisionRule();
  // The permission password box starts unticked, so the owner password and every restriction start
  // disabled.
  ApplyPermissionEnabling();
  // Connecting last means none of the setChecked calls above ran MethodChanged or the
  // print-quality rule.
  ConnectRules();
}

// Every widget gets the dialog, a group or a panel as parent, so Qt's parent ownership deletes
// them with the dialog.
void TFormSettings::BuildControls() {
  auto* layout = new QVBoxLayout(this);

  auto* userRow = new QHBoxLayout;
  auto* labelUser = new QLabel(QStringLiteral("PDF User (Open) Password: "), this);
  labelUser->setObjectName(QStringLiteral("labelUserPass"));
  m_editUserPass = new QLineEdit(this);
  m_editUserPass->setObjectName(QStringLiteral("editUserPass"));
  labelUser->setBuddy(m_editUserPass);
  userRow->addWidget(labelUser);
  // Stretch 1 gives the password edit the row's spare width; the other password rows do the same.
  userRow->addWidget(m_editUserPass, 1);
  layout->addLayout(userRow);

  // This fills m_methodButtons, which must happen before anything indexes it with kMethodRC4 or
  // kMethodAES.
  m_groupMethod =
      NewRadioGroup(QStringLiteral("Encryption Method"), QStringLiteral("radioGroupMethod"),
                    {QStringLiteral("RC4"), QStringLiteral("AES")},
                    {QStringLiteral("radioRC4"), QStringLiteral("radioAES")}, m_methodButtons, this);
  layout->addWidget(m_groupMethod);
  m_groupKey = NewRadioGroup(
      QStringLiteral("Encryption Key Length"), QStringLiteral("radioGroupKey"),
      {QStringLiteral("40-bit"), QStringLiteral("128-bit"), QStringLiteral("256-bit")},
      {QStringLiteral("radioKey40"), QStringLiteral("radioKey128"), QStringLiteral("radioKey256")},
      m_keyButtons, this);
  m_checkAesRevision6 =
      NewCheck(QStringLiteral("Revision 6 (PDF 2.0)"), QStringLiteral("checkAesRevision6"), m_groupKey);
  m_checkAesRevision6->setToolTip(
      QStringLiteral("AES 256-bit as PDF 2.0 defines it, which current readers expect; some readers "
                     "open only revision 5, others only revision 6."));
  // The cast relies on NewRadioGroup having given the group a QGridLayout. The box spans all three
  // columns of row 1, below the key buttons.
  static_cast<QGridLayout*>(m_groupKey->layout())->addWidget(m_checkAesRevision6, 1, 0, 1, 3);
  layout->addWidget(m_groupKey);

  auto* ownerRow = new QHBoxLayout;
  // This row has a check box in place of a label; toggling it enables or disables the owner edit
  // and the restrictions through ConnectRules.
  m_checkOwnerPass =
      NewCheck(QStringLiteral("PDF Permission Password: "), QStringLiteral("checkOwnerPass"), this);
  m_editOwnerPass = new QLineEdit(this);
  m_editOwnerPass->setObjectName(QStringLiteral("editOwnerPass"));
  ownerRow->addWidget(m_checkOwnerPass);
  ownerRow->addWidget(m_editOwnerPass, 1);
  layout->addLayout(ownerRow);

  auto* sourceRow = new QHBoxLayout;
  auto* labelSource = new QLabel(QStringLiteral("Password of Protected Sources: "), this);
  labelSource->setObjectName(QStringLiteral("labelSourcePass"));
  m_editSourcePass = new QLineEdit(this);
  m_editSourcePass->setObjectName(QStringLiteral("editSourcePass"));
  labelSource->setBuddy(m_editSourcePass);
  sourceRow->addWidget(labelSource);
  sourceRow->addWidget(m_editSourcePass, 1);
  layout->addLayout(sourceRow);
  auto* noteSource = new QLabel(
      QStringLiteral("Already protected files are opened with this password (it must be their owner "
                     "password) and protected anew; left empty, they are refused. It is stored like "
                     "the other passwords, as plain text in your settings."),
      this);
  noteSource->setObjectName(QStringLiteral("labelSourceNote"));
  noteSource->setWordWrap(true);
  layout->addWidget(noteSource);

  m_groupRestrictions = new QGroupBox(QStringLiteral("Pdf Restrictions"), this);
  m_groupRestrictions->setObjectName(QStringLiteral("groupRestrictions"));
  auto* restrictions = new QGridLayout(m_groupRestrictions);

  m_checkPrint =
      NewCheck(QStringLiteral("Print Document"), QStringLiteral("checkPrint"), m_groupRestrictions);
  // The two quality buttons share one panel, so they are exclusive with each other only and can be
  // shown, hidden or disabled as a pair.
  m_panelPrintQuality = new QWidget(m_groupRestrictions);
  m_panelPrintQuality->setObjectName(QStringLiteral("panelPrintQuality"));
  auto* quality = new QHBoxLayout(m_panelPrintQuality);
  quality->setContentsMargins(0, 0, 0, 0);
  m_radioPrintHigh =
      NewRadio(QStringLiteral("High Quality Print"), QStringLiteral("radioPrintHigh"), m_panelPrintQuality);
  m_radioPrintLow =
      NewRadio(QStringLiteral("Low Quality Print"), QStringLiteral("radioPrintLow"), m_panelPrintQuality);
  quality->addWidget(m_radioPrintHigh);
  quality->addWidget(m_radioPrintLow);
  restrictions->addWidget(m_checkPrint, 0, 0);
  restrictions->addWidget(m_panelPrintQuality, 0, 1);

  m_checkCopy = NewCheck(QStringLiteral("Copy Content"), QStringLiteral("checkCopy"), m_groupRestrictions);
  m_checkEdit = NewCheck(QStringLiteral("Change Content"), QStringLiteral("checkEdit"), m_groupRestrictions);
  m_checkAnnotate =
      NewCheck(QStringLiteral("Add Annotations"), QStringLiteral("checkAnnotate"), m_groupRestrictions);
  restrictions->addWidget(m_checkCopy, 1, 0);
  restrictions->addWidget(m_checkEdit, 2, 0);
  restrictions->addWidget(m_checkAnnotate, 3, 0);

  m_panelRestrictions = new QWidget(m_groupRestrictions);
  m_panelRestrictions->setObjectName(QStringLiteral("panelRestrictions"));
  auto* panel = new QVBoxLayout(m_panelRestrictions);
  panel->setContentsMargins(0, 0, 0, 0);
  m_checkFillForm =
      NewCheck(QStringLiteral("Fill Form"), QStringLiteral("checkFillForm"), m_panelRestrictions);
  m_checkOCR = NewCheck(QStringLiteral("Content Copy for Accessibility"), QStringLiteral("checkOCR"),
                        m_panelRestrictions);
  m_checkAssemble =
      NewCheck(QStringLiteral("Assemble document"), QStringLiteral("checkAssemble"), m_panelRestrictions);
  panel->addWidget(m_checkFillForm);
  panel->addWidget(m_checkOCR);
  panel->addWidget(m_checkAssemble);
  // The panel fills rows 1 to 3 of column 1, beside Copy, Change and Annotate.
  restrictions->addWidget(m_panelRestrictions, 1, 1, 3, 1);
  layout->addWidget(m_groupRestrictions);

  auto* buttons = new QHBoxLayout;
  m_buttonDefault = new QPushButton(QStringLiteral("Restore to Default"), this);
  m_buttonDefault->setObjectName(QStringLiteral("buttonDefault"));
  // Without autoDefault, Enter in an edit never presses this button; only OK, the default, reacts.
  m_buttonDefault->setAutoDefault(false);
  m_buttonCancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
  m_buttonCancel->setAutoDefault(false);
  m_buttonOk = new QPushButton(QStringLiteral("OK"), this);
  m_buttonOk->setObjectName(QStringLiteral("buttonOk"));
  m_buttonOk->setDefault(true);
  buttons->addWidget(m_buttonDefault);
  buttons->addStretch(1);
  buttons->addWidget(m_buttonCancel);
  buttons->addWidget(m_buttonOk);
  layout->addLayout(buttons);
}

// Every rule runs on a change of its control, whoever makes it; setting a
// control to the value it has sends no signal and so runs nothing.
void TFormSettings::ConnectRules() {
  // i is captured by value so each handler knows its own button. MethodChanged runs only for the
  // button becoming checked, because the old button also sends toggled(false); the revision rule
  // runs for both.
  for (int i = 0; i < m_methodButtons.size(); ++i) {
    connect(m_methodButtons[i], &QRadioButton::toggled, this, [this, i](bool checked) {
      if (checked) MethodChanged(i);
      ApplyRevisionRule();
    });
  }
  // A switch from 128-bit to 256-bit sends two toggles, so both rules run twice; each reads the
  // current state, so the result is the same.
  for (QRadioButton* button : m_keyButtons)
    connect(button, &QRadioButton::toggled, this, [this] {
      ApplyPrintQualityRule();
      ApplyRevisionRule();
    });
  connect(m_checkPrint, &QCheckBox::toggled, this, [this] { ApplyPrintQualityRule(); });
  connect(m_checkOwnerPass, &QCheckBox::toggled, this, [this] { PermissionPasswordClicked(); });
  connect(m_buttonDefault, &QPushButton::clicked, this, [this] { RestoreDefaults(); });
  // Cancel goes through the overridden reject, which puts back the values shown when the dialog
  // opened.
  connect(m_buttonCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(m_buttonOk, &QPushButton::clicked, this, [this] { OkClick(); });
}

// The checked key is moved before the 40-bit button is disabled, because disabling a button does
// not uncheck it. Example: RC4 with 40-bit, then a switch to AES, gives AES with 128-bit. Such a
// setChecked also sends the key toggles, so the key rules run.
void TFormSettings::MethodChanged(int index) {
  if (index == kMethodAES) {
    if (m_keyButtons[kKey40]->isChecked()) m_keyButtons[kKey128]->setChecked(true);
    m_keyButtons[kKey256]->setEnabled(true);
    m_keyButtons[kKey40]->setEnabled(false);
  } else if (index == kMethodRC4) {
    // The mirror case: RC4 with 256-bit falls back to RC4 with 128-bit.
    if (m_keyButtons[kKey256]->isChecked()) m_keyButtons[kKey128]->setChecked(true);
    m_keyButtons[kKey256]->setEnabled(false);
    m_keyButtons[kKey40]->setEnabled(true);
  }
}

void TFormSettings::ApplyPrintQualityRule() {
  const int key = KeyLengthIndex();
  // Hidden for 40-bit or no key chosen (-1); the permission box is not considered here.
  m_panelPrintQuality->setVisible((key == kKey128 || key == kKey256) && m_checkPrint->isChecked());
}

void TFormSettings::ApplyRevisionRule() {
  m_checkAesRevision6->setVisible(MethodIndex() == kMethodAES && KeyLengthIndex() == kKey256);
}

void TFormSettings::ApplyPermissionEnabling() {
  const bool enabled = m_checkOwnerPass->isChecked();
  for (QWidget* control : std::initializer_list<QWidget*>{
           m_editOwnerPass, m_checkPrint, m_panelPrintQuality, m_radioPrintHigh, m_radioPrintLow, m_checkCopy,
           m_checkEdit, m_checkAnnotate, m_panelRestrictions, m_checkFillForm, m_checkOCR, m_checkAssemble})
    control->setEnabled(enabled);
}

void TFormSettings::PermissionPasswordClicked() {
  ApplyPermissionEnabling();
  // With any key but 40-bit (including none chosen) and Print ticked, the quality panel follows
  // the permission box: unticking hides it, ticking shows it. Otherwise its visibility is left
  // unchanged.
  if (KeyLengthIndex() != kKey40 && m_checkPrint->isChecked())
    m_panelPrintQuality->setVisible(m_checkOwnerPass->isChecked());
}

// Goes through the setters, so the rules follow. If RC4 was chosen, SetMethodIndex(AES) runs
// MethodChanged and disables 40-bit.
void TFormSettings::RestoreDefaults() {
  m_editUserPass->clear();
  m_editOwnerPass->clear();
  m_editSourcePass->clear();
  m_checkAesRevision6->setChecked(false);
  SetMethodIndex(kMethodAES);
  SetKeyLengthIndex(kKey128);
  // Unticking here disables the restrictions before they are cleared; setChecked still works on
  // disabled boxes.
  m_checkOwnerPass->setChecked(false);
  for (QCheckBox* box : {m_checkPrint, m_checkCopy, m_checkEdit, m_checkAnnotate, m_checkFillForm, m_checkOCR,
                         m_checkAssemble})
    box->setChecked(false);
  SetRadioChecked(m_radioPrintHigh, true);
}

bool TFormSettings::LoadSettings(bool showRepeatedError) {
  auto text = [this](const char* name) { return m_store.ReadStored(QString::fromLatin1(name)); };
  // Always records the message and returns false, which ends the && chain below. The error box is
  // skipped only when showRepeatedError is false and the message equals the last one shown.
  auto fail = [&](const QString& message) {
    if (showRepeatedError || message != m_lastLoadError)
      m_dialogs.ShowError(this, QStringLiteral("Error"), message);
    m_lastLoadError = message;
    return false;
  };
  auto loadText = [&](const char* name, QLineEdit* edit) {
    const QString value = text(name);
    if (!value.isEmpty()) edit->setText(value);
    return true;
  };
  // Example: a stored key of "2" calls SetKeyLengthIndex(2), which chooses 256-bit; "7" is clamped
  // to the last button, and a negative value clears the group. A value ParseStoredInteger rejects
  // fails the load.
  auto loadIndex = [&](const char* name, const std::function<void(int)>& apply) {
    const QString value = text(name);
    if (value.isEmpty()) return true;
    const std::optional<int> index = ParseStoredInteger(value);
    if (!index) return fail(InvalidIntegerMessage(value));
    apply(*index);
    return true;
  };
  auto loadBool = [&](const char* name, const std::function<void(bool)>& apply) {
    const QString value = text(name);
    if (value.isEmpty()) return true;
    const std::optional<bool> flag = ParseStoredBoolean(value);
    if (!flag) return fail(InvalidBooleanMessage(value));
    apply(*flag);
    return true;
  };
  auto check = [](QCheckBox* box) { return [box](bool flag) { box->setChecked(flag); }; };
  // The radio adapter uses SetRadioChecked, so a stored false can uncheck an auto-exclusive
  // button.
  auto radio = [](QRadioButton* button) { return [button](bool flag) { SetRadioChecked(button, flag); }; };

  // Short-circuit order: values before a failing one stay applied, and later ones are not read.
  // The method is set before the key, so MethodChanged adjusts the key buttons first, and the
  // permission box before the owner password.
  const bool loaded =
      loadText(stored::kUserPass, m_editUserPass) &&
      loadIndex(stored::kMethod, [this](int index) { SetMethodIndex(index); }) &&
      loadIndex(stored::kKey, [this](int index) { SetKeyLengthIndex(index); }) &&
      loadBool(stored::kIsOwnerPass, check(m_checkOwnerPass)) &&
      loadText(stored::kOwnerPass, m_editOwnerPass) && loadBool(stored::kIsPrint, check(m_checkPrint)) &&
      loadBool(stored::kIsPrintHigh, radio(m_radioPrintHigh)) &&
      loadBool(stored::kIsPrintLow, radio(m_radioPrintLow)) &&
      loadBool(stored::kIsCopy, check(m_checkCopy)) && loadBool(stored::kIsEdit, check(m_checkEdit)) &&
      loadBool(stored::kIsAnnotate, check(m_checkAnnotate)) &&
      loadBool(stored::kIsFillForm, check(m_checkFillForm)) && loadBool(stored::kIsOCR, check(m_checkOCR)) &&
      loadBool(stored::kIsAssemble, check(m_checkAssemble)) &&
      loadIndex(stored::kAes256Revision, [this](int revision) { SetAes256Revision(revision); }) &&
      loadText(stored::kSourcePass, m_editSourcePass);
  // Clearing the remembered error lets the same error show again after a successful load.
  if (loaded) m_lastLoadError.clear();
  return loaded;
}

void TFormSettings::StoreSettings() {
  auto put = [this](const char* name, const QString& value) {
    m_store.WriteStored(QString::fromLatin1(name), value);
  };
  // Passwords are written trimmed; an index of -1 is written as is when a group has no choice.
  put(stored::kUserPass, TrimBlanks(m_editUserPass->text()));
  put(stored::kMethod, QString::number(MethodIndex()));
  put(stored::kKey, QString::number(KeyLengthIndex()));
  put(stored::kIsOwnerPass, FormatStoredBoolean(m_checkOwnerPass->isChecked()));
  put(stored::kOwnerPass, TrimBlanks(m_editOwnerPass->text()));
  put(stored::kIsPrint, FormatStoredBoolean(m_checkPrint->isChecked()));
  put(stored::kIsPrintHigh, FormatStoredBoolean(m_radioPrintHigh->isChecked()));
  put(stored::kIsPrintLow, FormatStoredBoolean(m_radioPrintLow->isChecked()));
  put(stored::kIsCopy, FormatStoredBoolean(m_checkCopy->isChecked()));
  put(stored::kIsEdit, FormatStoredBoolean(m_checkEdit->isChecked()));
  put(stored::kIsAnnotate, FormatStoredBoolean(m_checkAnnotate->isChecked()));
  put(stored::kIsFillForm, FormatStoredBoolean(m_checkFillForm->isChecked()));
  put(stored::kIsOCR, FormatStoredBoolean(m_checkOCR->isChecked()));
  put(stored::kIsAssemble, FormatStoredBoolean(m_checkAssemble->isChecked()));
  // Stored as 5 or 6 whatever the method and key length.
  put(stored::kAes256Revision, QString::number(Aes256Revision()));
  put(stored::kSourcePass, TrimBlanks(m_editSourcePass->text()));
}

QString TFormSettings::PasswordProblem() const {
  // The run takes the stored, trimmed texts, and the owner password whether
  // or not its box is ticked.
  const std::int32_t strength = StrengthCode(MethodIndex(), KeyLengthIndex(), Aes256Revision());
  // The user password is checked before the owner password; the first refusal returns, so an owner
  // password problem shows only once the user password passes.
  const std::pair<const char*, QLineEdit*> passwords[] = {{"user", m_editUserPass},
                                                          {"owner", m_editOwnerPass}};
  for (const auto& [role, edit] : passwords) {
    const TPreparedPassword prepared = PreparePassword(TrimBlanks(edit->text()).toStdU16String(), strength);
    if (prepared.Ok()) continue;
    // The refusal code becomes the reason text after the colon, as in "The owner password cannot
    // be used with this encryption method: <reason>."
    const std::string_view reason = ErrorCodeReason(static_cast<std::int32_t>(prepared.Refusal()));
    return QStringLiteral("The %1 password cannot be used with this encryption method: %2.")
        .arg(QString::fromLatin1(role),
             QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size())));
  }
  return QString();
}

void TFormSettings::OkClick() {
  // A password the method would change or cut is refused here, so that no
  // run protects files with another password than the one typed.
  if (const QString problem = PasswordProblem(); !problem.isEmpty()) {
    // The dialog stays open and nothing is stored, so the user can correct the password.
    m_dialogs.ShowWarning(this, problem);
    return;
  }
  // Settings are written before accept, so they are in the store by the time the dialog reports
  // acceptance.
  StoreSettings();
  accept();
}

void TFormSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring a minimized window;
  // only a show requested by the program reloads, so restoring does not undo edits in progress.
  if (event->spontaneous()) return;
  LoadSettings();
  // Taken after the load, even one that stopped at an error, so Cancel returns to what was on
  // screen, including edits kept where the stored value was empty.
  m_shownValues = ShownValues();
}

// An empty stored value leaves its control as it is when the settings are
// loaded, so a password typed and then cancelled would survive the reload
// and be used by the next run: the shown values are put back here instead.
void TFormSettings::reject() {
  // Before the first show there is no snapshot, and nothing is put back.
  if (m_shownValues) PutBack(*m_shownValues);
  QDialog::reject();
}

TFormSettings::TShownValues TFormSettings::ShownValues() const {
  TShownValues values;
  values.UserPassword = m_editUserPass->text();
  values.OwnerPassword = m_editOwnerPass->text();
  values.MethodIndex = MethodIndex();
  values.KeyLengthIndex = KeyLengthIndex();
  values.Aes256Revision = Aes256Revision();
  values.SourcePassword = m_editSourcePass->text();
  values.UsePermissionPassword = m_checkOwnerPass->isChecked();
  values.HighQualityPrint = m_radioPrintHigh->isChecked();
  values.LowQualityPrint = m_radioPrintLow->isChecked();
  // Filled in PermissionBoxes order; PutBack reads it back by the same positions.
  for (const QCheckBox* box : PermissionBoxes())
    values.Permissions.append(box->isChecked());
  return values;
}

// Through the same setters as a load, so the rules follow as they do there.
void TFormSettings::PutBack(const TShownValues& values) {
  // The method comes before the key so MethodChanged's adjustment cannot override the restored
  // key; the permission box comes before the owner text.
  m_editUserPass->setText(values.UserPassword);
  SetMethodIndex(values.MethodIndex);
  SetKeyLengthIndex(values.KeyLengthIndex);
  SetAes256Revision(values.Aes256Revision);
  m_editSourcePass->setText(values.SourcePassword);
  m_checkOwnerPass->setChecked(values.UsePermissionPassword);
  m_editOwnerPass->setText(values.OwnerPassword);
  const QList<QCheckBox*> boxes = PermissionBoxes();
  // Bounded by both sizes, so a shorter snapshot leaves the remaining boxes as they are.
  for (int i = 0; i < boxes.size() && i < values.Permissions.size(); ++i)
    boxes[i]->setChecked(values.Permissions[i]);
  // Checking one quality unchecks the other; when both saved values are false, neither stays
  // chosen.
  SetRadioChecked(m_radioPrintHigh, values.HighQualityPrint);
  SetRadioChecked(m_radioPrintLow, values.LowQualityPrint);
}

// The one order shared by ShownValues and PutBack.
QList<QCheckBox*> TFormSettings::PermissionBoxes() const {
  return {m_checkPrint,    m_checkCopy, m_checkEdit,    m_checkAnnotate,
          m_checkFillForm, m_checkOCR,  m_checkAssemble};
}

// The untrimmed text; StoreSettings and PasswordProblem trim it.
QString TFormSettings::UserPassword() const {
  return m_editUserPass->text();
}
QString TFormSettings::OwnerPassword() const {
  return m_editOwnerPass->text();
}
// -1 after a load or PutBack has cleared the group.
int TFormSettings::MethodIndex() const {
  return CheckedIndex(m_methodButtons);
}
int TFormSettings::KeyLengthIndex() const {
  return CheckedIndex(m_keyButtons);
}
int TFormSettings::Aes256Revision() const {
  return m_checkAesRevision6->isChecked() ? 6 : 5;
}
QString TFormSettings::SourcePassword() const {
  return m_editSourcePass->text();
}
bool TFormSettings::UsePermissionPassword() const {
  return m_checkOwnerPass->isChecked();
}
bool TFormSettings::AllowPrint() const {
  return m_checkPrint->isChecked();
}
bool TFormSettings::HighQualityPrint() const {
  return m_radioPrintHigh->isChecked();
}
bool TFormSettings::AllowCopy() const {
  return m_checkCopy->isChecked();
}
bool TFormSettings::AllowChange() const {
  return m_checkEdit->isChecked();
}
bool TFormSettings::AllowAnnotations() const {
  return m_checkAnnotate->isChecked();
}
bool TFormSettings::AllowFillForm() const {
  return m_checkFillForm->isChecked();
}
bool TFormSettings::AllowAccessibilityCopy() const {
  return m_checkOCR->isChecked();
}
bool TFormSettings::AllowAssemble() const {
  return m_checkAssemble->isChecked();
}

// Clamped or cleared by SetCheckedIndex; a change sends toggled, so MethodChanged and the rules
// run as they do for a click.
void TFormSettings::SetMethodIndex(int index) {
  SetCheckedIndex(m_methodButtons, index);
}
void TFormSettings::SetKeyLengthIndex(int index) {
  SetCheckedIndex(m_keyButtons, index);
}
// Any value but 6 stands for revision 5, the default.
void TFormSettings::SetAes256Revision(int revision) {
  m_checkAesRevision6->setChecked(revision == 6);
}

}  // namespace lq
