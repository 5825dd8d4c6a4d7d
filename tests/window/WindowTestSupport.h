// Helpers shared by the window's tests: a settings store over a temporary
// INI file and finding widgets by object name.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

#include "app/window/SettingsStore.h"

namespace lq::test {

// A store in a fresh temporary folder; its file can be written raw to
// set up stored texts exactly as they would stand on disk.
class TTempStore {
 public:
  QString Path() const { return m_dir.filePath(QStringLiteral("Lockquill.conf")); }
  std::unique_ptr<TSettingsStore> Open() const {
    return std::make_unique<TSettingsStore>(std::make_unique<QSettings>(Path(), QSettings::IniFormat));
  }
  void WriteRaw(const QByteArray& ini) const {
    QFile file(Path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write the settings file");
    file.write(ini);
  }

 private:
  QTemporaryDir m_dir;
};

// The descendant of the given name; a missing widget is a fault of the test.
template <class T>
T* Child(const QObject* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) qFatal("no child named %s", name);
  return child;
}

}  // namespace lq::test
