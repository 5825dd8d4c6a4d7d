// The per-user settings store over QSettings and its text conversions.
#include "app/window/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace lq {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace

TSettingsStore::TSettingsStore()
    : TSettingsStore(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                 QStringLiteral("Vennagrove"), QStringLiteral("Lockquill"))) {
}

TSettingsStore::TSettingsStore(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings)) {}

TSettingsStore::~TSettingsStore() = default;

QString TSettingsStore::ReadStored(const QString& name) const {
  // Picks up what another instance of the program stored meanwhile.
  m_settings->sync();
  const QVariant value = m_settings->value(name);
  if (!value.isValid()) return QString();
  // An INI text with unquoted commas reads back as a list; hand back the text
  // as it stands in the file so that it is converted (or refused) as a whole.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
  if (!value.canConvert<QString>()) return QString();
  return value.toString();
}

void TSettingsStore::WriteStored(const QString& name, const QString& text) {
  if (!m_settings->isWritable()) return;
  CreatePrivateFile();
  m_settings->setValue(name, text);
  m_settings->sync();
  // The file is replaced on every write; whatever mode it got, it holds
  // passwords and must be the owner's alone.
  if (QFile::exists(m_settings->fileName())) QFile::setPermissions(m_settings->fileName(), kOwnerOnly);
}

QString TSettingsStore::FileName() const {
  return m_settings->fileName();
}

// Creating the file with the owner's mode before the first write keeps the
// passwords from ever lying in a file that others can read: the file is
// rewritten later with the mode of the file it replaces.
void TSettingsStore::CreatePrivateFile() const {
  if (m_settings->format() != QSettings::IniFormat && m_settings->format() != QSettings::NativeFormat) return;
  const QString fileName = m_settings->fileName();
  if (fileName.isEmpty() || QFile::exists(fileName)) return;
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QFile file(fileName);
  if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) file.close();
}

QString TrimBlanks(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && text[first].unicode() <= u' ')
    ++first;
  while (last > first && text[last - 1].unicode() <= u' ')
    --last;
  return text.mid(first, last - first);
}

QString FormatStoredBoolean(bool value) {
  return value ? QStringLiteral("-1") : QStringLiteral("0");
}

std::optional<int> ParseStoredInteger(const QString& text) {
  static const QRegularExpression kInteger(QStringLiteral("^[+-]?[0-9]+$"));
  if (!kInteger.match(text).hasMatch()) return std::nullopt;
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

std::optional<bool> ParseStoredBoolean(const QString& text) {
  static const QRegularExpression kNumber(
      QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
  if (kNumber.match(text).hasMatch()) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (ok) return value != 0.0;
  }
  if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  return std::nullopt;
}

QString InvalidIntegerMessage(const QString& text) {
  return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

QString InvalidBooleanMessage(const QString& text) {
  return QStringLiteral("'%1' is not a valid Boolean value").arg(text);
}

}  // namespace lq
