// The per-user settings store: the output folder and the encryption settings,
// kept as text values, and the conversions between those texts and values.
#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace lq {

// The names of the stored values.
namespace stored {
inline constexpr char kSaveLocation[] = "SaveLocation";
inline constexpr char kUserPass[] = "userpass";
inline constexpr char kMethod[] = "Method";
inline constexpr char kKey[] = "Key";
inline constexpr char kIsOwnerPass[] = "IsOwnerPass";
inline constexpr char kOwnerPass[] = "ownerpass";
inline constexpr char kIsPrint[] = "IsPrint";
inline constexpr char kIsPrintHigh[] = "IsPrintHigh";
inline constexpr char kIsPrintLow[] = "IsPrintLow";
inline constexpr char kIsCopy[] = "IsCopy";
inline constexpr char kIsEdit[] = "IsEdit";
inline constexpr char kIsAnnotate[] = "IsAnnotate";
inline constexpr char kIsFillForm[] = "IsFillForm";
inline constexpr char kIsOCR[] = "IsOCR";
inline constexpr char kIsAssemble[] = "IsAssemble";
// Later additions; a store without them loads as before (revision 5, no
// source password).
inline constexpr char kAes256Revision[] = "Aes256Revision";
inline constexpr char kSourcePass[] = "sourcepass";
}  // namespace stored

// Text values in a QSettings store. The values hold passwords in plain text,
// so the file is made readable by its owner only after every write.
class TSettingsStore {
 public:
  // The user's store: organisation "Vennagrove", application "Lockquill",
  // an INI file under the user's configuration folder.
  TSettingsStore();
  // Any settings object; tests pass one over a temporary INI file.
  explicit TSettingsStore(std::unique_ptr<QSettings> settings);
  ~TSettingsStore();
  TSettingsStore(const TSettingsStore&) = delete;
  TSettingsStore& operator=(const TSettingsStore&) = delete;

  // The stored text, or an empty text when the value is missing or the store
  // cannot be read.
  QString ReadStored(const QString& name) const;
  // Stores the text at once. Does nothing when the store cannot be written.
  void WriteStored(const QString& name, const QString& text);

  QString FileName() const;

 private:
  void CreatePrivateFile() const;

  std::unique_ptr<QSettings> m_settings;
};

// Removes leading and trailing blanks and control characters.
QString TrimBlanks(const QString& text);

// Yes and no as stored: "-1" and "0".
QString FormatStoredBoolean(bool value);
// A decimal integer, possibly signed; nothing when the text is not one.
std::optional<int> ParseStoredInteger(const QString& text);
// A number (yes when not zero) or the word "true" or "false" in any case;
// nothing when the text is neither.
std::optional<bool> ParseStoredBoolean(const QString& text);

// The messages of a failed conversion, shown when stored settings are loaded.
QString InvalidIntegerMessage(const QString& text);
QString InvalidBooleanMessage(const QString& text);

}  // namespace lq
