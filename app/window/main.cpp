// lockquill: the desktop window for encrypting PDF files in batches.
#include <QApplication>

#include "app/window/ApplicationFacade.h"
#include "app/window/Dialogs.h"
#include "app/window/FormMain.h"
#include "app/window/Screenshots.h"
#include "app/window/SettingsStore.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Vennagrove"));
  QApplication::setApplicationName(QStringLiteral("Lockquill"));
  QApplication::setApplicationVersion(QStringLiteral("1.3.6"));

  // Hidden: the documentation's pictures (see tools/take-screenshots.sh).
  const QString screenshotFolder = qEnvironmentVariable(lq::kScreenshotFolderVariable);
  if (!screenshotFolder.isEmpty())
    return lq::TakeScreenshots(screenshotFolder, lq::ApplicationFacadeFactory());

  lq::TSettingsStore store;
  lq::TQtDialogs dialogs;
  lq::TFormMain window(store, dialogs, lq::ApplicationFacadeFactory());
  // exit() rather than quit(): the window is hidden and busy refusing its
  // close while a cancelled run ends.
  // Files named on the command line (a desktop's "Open with") join the list.
  window.AddFilePaths(QCoreApplication::arguments().mid(1));
  QObject::connect(&window, &lq::TFormMain::quitRequested, &app, [] { QCoreApplication::exit(0); });
  window.show();
  return QApplication::exec();
}
