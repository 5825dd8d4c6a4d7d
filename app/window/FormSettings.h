// The modal "Settings" dialog: passwords, encryption method and key length,
// and the permissions that protected files carry.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QWidget;

namespace lq {

class TDialogs;
class TSettingsStore;

class TFormSettings : public QDialog {
  Q_OBJECT

 public:
  // The store and the dialogs must outlive the dialog.
  TFormSettings(TSettingsStore& store, TDialogs& dialogs, QWidget* parent = nullptr);

  // Puts every non-empty stored value, in the stored order, into its control.
  // A value that does not convert is reported in an error box and the rest of
  // the load is skipped; returns false then. With showRepeatedError false, an
  // error that the previous load showed already is not shown again.
  bool LoadSettings(bool showRepeatedError = true);
  // Stores the controls' values, passwords trimmed.
  void StoreSettings();
  // Both passwords empty, "AES", "128-bit", no permission password, no
  // permissions, "High Quality Print"; nothing is stored.
  void RestoreDefaults();
  // Enables the owner password and the restrictions exactly when the
  // permission password box is ticked.
  void ApplyPermissionEnabling();

  // The current choices, as the run reads them.
  QString UserPassword() const;
  QString OwnerPassword() const;
  int MethodIndex() const;     // 0 "RC4", 1 "AES", -1 none chosen
  int KeyLengthIndex() const;  // 0 "40-bit", 1 "128-bit", 2 "256-bit", -1 none chosen
  // 6 when "Revision 6 (PDF 2.0)" is ticked, else 5; it counts only for AES 256-bit.
  int Aes256Revision() const;
  // The password of already protected sources; empty: they are refused.
  QString SourcePassword() const;
  bool UsePermissionPassword() const;
  bool AllowPrint() const;
  bool HighQualityPrint() const;  // "High Quality Print" is chosen
  bool AllowCopy() const;
  bool AllowChange() const;
  bool AllowAnnotations() const;
  bool AllowFillForm() const;
  bool AllowAccessibilityCopy() const;
  bool AllowAssemble() const;

  void SetMethodIndex(int index);
  void SetKeyLengthIndex(int index);
  void SetAes256Revision(int revision);

 public slots:
  // Cancel, Escape and the close button: what was changed since the dialog
  // was shown is put back, so the run never uses settings that were not
  // confirmed; nothing is stored.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The controls' values as the dialog was shown.
  struct TShownValues {
    QString UserPassword;
    QString OwnerPassword;
    int MethodIndex = -1;
    int KeyLengthIndex = -1;
    int Aes256Revision = 5;
    QString SourcePassword;
    bool UsePermissionPassword = false;
    bool HighQualityPrint = false;
    bool LowQualityPrint = false;
    QList<bool> Permissions;
  };
  TShownValues ShownValues() const;
  void PutBack(const TShownValues& values);
  QList<QCheckBox*> PermissionBoxes() const;

  void BuildControls();
  void ConnectRules();
  void MethodChanged(int index);
  void ApplyPrintQualityRule();
  // Shows the revision box exactly when AES and 256-bit are chosen.
  void ApplyRevisionRule();
  void PermissionPasswordClicked();
  void OkClick();
  // Why a password cannot protect files with the chosen method; empty when
  // both can.
  QString PasswordProblem() const;

  TSettingsStore& m_store;
  TDialogs& m_dialogs;
  QString m_lastLoadError;
  // Empty until the dialog is first shown.
  std::optional<TShownValues> m_shownValues;

  QLineEdit* m_editUserPass = nullptr;
  QGroupBox* m_groupMethod = nullptr;
  QList<QRadioButton*> m_methodButtons;
  QGroupBox* m_groupKey = nullptr;
  QList<QRadioButton*> m_keyButtons;
  QCheckBox* m_checkAesRevision6 = nullptr;
  QLineEdit* m_editSourcePass = nullptr;
  QCheckBox* m_checkOwnerPass = nullptr;
  QLineEdit* m_editOwnerPass = nullptr;
  QGroupBox* m_groupRestrictions = nullptr;
  QCheckBox* m_checkPrint = nullptr;
  QWidget* m_panelPrintQuality = nullptr;
  QRadioButton* m_radioPrintHigh = nullptr;
  QRadioButton* m_radioPrintLow = nullptr;
  QCheckBox* m_checkCopy = nullptr;
  QCheckBox* m_checkEdit = nullptr;
  QCheckBox* m_checkAnnotate = nullptr;
  QWidget* m_panelRestrictions = nullptr;
  QCheckBox* m_checkFillForm = nullptr;
  QCheckBox* m_checkOCR = nullptr;
  QCheckBox* m_checkAssemble = nullptr;
  QPushButton* m_buttonDefault = nullptr;
  QPushButton* m_buttonCancel = nullptr;
  QPushButton* m_buttonOk = nullptr;
};

}  // namespace lq
