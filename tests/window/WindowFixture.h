// A main window over a temporary store, scripted dialogs and a scripted
// facade (or the real one), with its list model checked throughout, and a
// folder for sources and outputs.
#pragma once

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>

#include "app/window/FileListModel.h"
#include "app/window/FormMain.h"
#include "tests/window/ScriptedDialogs.h"
#include "tests/window/ScriptedFacade.h"
#include "tests/window/WindowTestSupport.h"

namespace lq::test {

struct TWindowFixture {
  // Without a factory the window's facades are the scripted ones.
  explicit TWindowFixture(const QByteArray& ini = QByteArray(), FacadeFactory factory = {}) {
    if (!ini.isEmpty()) temp.WriteRaw(ini);
    store = temp.Open();
    window = std::make_unique<TFormMain>(*store, dialogs,
                                         factory ? std::move(factory) : ScriptedFacadeFactory(script));
    tester = std::make_unique<QAbstractItemModelTester>(
        &window->FileList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QDir(dir.path()).mkpath(QStringLiteral("src"));
    QDir(dir.path()).mkpath(QStringLiteral("out"));
  }
  // A run held in the gate by a failed check must be let go, or the
  // window would wait for it forever.
  ~TWindowFixture() { script->gate.Open(); }
  TWindowFixture(const TWindowFixture&) = delete;
  TWindowFixture& operator=(const TWindowFixture&) = delete;

  // Makes a file in the sources folder and returns its path.
  QString Source(const QString& name) const {
    const QString path = dir.filePath(QStringLiteral("src/") + name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot make a source file");
    file.write("%PDF-1.4\n");
    return path;
  }
  QString OutputFolder() const { return dir.filePath(QStringLiteral("out")); }

  void AddFiles(const QStringList& files) {
    dialogs.setNextFiles(files);
    window->AddFiles();
  }
  QString Cell(int row, int column) const { return window->FileList().index(row, column).data().toString(); }
  QString Status(int row) const { return Cell(row, TFileListModel::kColumnStatus); }
  int Rows() const { return window->FileList().rowCount(); }
  QString Panel(const char* name) const { return Child<QLabel>(window.get(), name)->text(); }
  QString CountPanel() const { return Panel("panelFileCount"); }
  QString StatusPanel() const { return Panel("panelStatus"); }
  QLineEdit* Edit(const char* name) const { return Child<QLineEdit>(window.get(), name); }
  QString StoredText(const char* name) const { return temp.Open()->ReadStored(QString::fromLatin1(name)); }

  TTempStore temp;
  std::unique_ptr<TSettingsStore> store;
  TScriptedDialogs dialogs;
  std::shared_ptr<TFacadeScript> script = std::make_shared<TFacadeScript>();
  QTemporaryDir dir;
  std::unique_ptr<TFormMain> window;
  std::unique_ptr<QAbstractItemModelTester> tester;
};

}  // namespace lq::test
