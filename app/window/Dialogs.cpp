// The Qt implementation of the window's dialogs and message boxes.
#include "app/window/Dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace lq {

// QMessageBox::critical gives the warning box an error icon, not a warning icon; only its caption
// says "Warning".
void TQtDialogs::ShowWarning(QWidget* parent, const QString& text) {
  QMessageBox::critical(parent, QStringLiteral("Warning"), text, QMessageBox::Ok);
}

void TQtDialogs::ShowError(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox::critical(parent, caption, text, QMessageBox::Ok);
}

void TQtDialogs::ShowInformation(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox::information(parent, caption, text, QMessageBox::Ok);
}

bool TQtDialogs::Confirm(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No,
                  parent);
  // Yes is the default button, so pressing Enter confirms; any answer other than Yes returns
  // false.
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

// The empty caption and start folder leave both to Qt's defaults; a cancelled dialog yields an
// empty list.
QStringList TQtDialogs::ChooseFiles(QWidget* parent, const QString& filter) {
  return QFileDialog::getOpenFileNames(parent, QString(), QString(), filter);
}

QString TQtDialogs::ChooseFolder(QWidget* parent, const QString& title) {
  // No folder is preselected; the dialog offers a button for making a new folder.
  return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
}

// Blocks in the dialog's own event loop until it closes, then returns its code, such as
// QDialog::Accepted or QDialog::Rejected.
int TQtDialogs::ExecModal(QDialog& dialog) {
  return dialog.exec();
}

void TQtDialogs::OpenUrl(const QUrl& url) {
  QDesktopServices::openUrl(url);
}

}  // namespace lq
