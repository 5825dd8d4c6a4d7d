// Pictures of the window for the documentation: the program, started with
// LOCKQUILL_SCREENSHOT_DIR set, shows example files after a real run and
// saves the main window and the settings dialog as PNG files.
#pragma once

#include <QString>

#include "pdflib/facade/FacadeInterface.h"

namespace lq {

// The environment variable that names the folder for the pictures.
inline constexpr char kScreenshotFolderVariable[] = "LOCKQUILL_SCREENSHOT_DIR";

// Encrypts a few example files made in the temporary folder, then writes
// main-window.png and settings-dialog.png into the folder. The user's stored
// settings are neither read nor changed. Returns the program's exit code.
int TakeScreenshots(const QString& folder, FacadeFactory facadeFactory);

}  // namespace lq
