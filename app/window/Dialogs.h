// The window's dialogs and message boxes behind one small interface, so a
// test can script the user's answers instead of clicking modal boxes.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QDialog;
class QWidget;

namespace lq {

class TDialogs {
 public:
  virtual ~TDialogs() = default;

  // A box captioned "Warning" with an error icon and an OK button.
  virtual void ShowWarning(QWidget* parent, const QString& text) = 0;
  // A box with an error icon, for errors that are not validation failures.
  virtual void ShowError(QWidget* parent, const QString& caption, const QString& text) = 0;
  // An information box with an OK button.
  virtual void ShowInformation(QWidget* parent, const QString& caption, const QString& text) = 0;
  // A confirmation box with Yes and No; returns true for Yes.
  virtual bool Confirm(QWidget* parent, const QString& text) = 0;
  // The file-open dialog with several files selectable; empty when cancelled.
  virtual QStringList ChooseFiles(QWidget* parent, const QString& filter) = 0;
  // The folder chooser; returns the chosen folder, or an empty text when cancelled.
  virtual QString ChooseFolder(QWidget* parent, const QString& title) = 0;
  // Shows a dialog modally and returns its result code.
  virtual int ExecModal(QDialog& dialog) = 0;
  // Opens a file, folder or web page with the desktop's default handler.
  virtual void OpenUrl(const QUrl& url) = 0;
};

// The real dialogs, message boxes and desktop services of Qt.
class TQtDialogs : public TDialogs {
 public:
  void ShowWarning(QWidget* parent, const QString& text) override;
  void ShowError(QWidget* parent, const QString& caption, const QString& text) override;
  void ShowInformation(QWidget* parent, const QString& caption, const QString& text) override;
  bool Confirm(QWidget* parent, const QString& text) override;
  QStringList ChooseFiles(QWidget* parent, const QString& filter) override;
  QString ChooseFolder(QWidget* parent, const QString& title) override;
  int ExecModal(QDialog& dialog) override;
  void OpenUrl(const QUrl& url) override;
};

}  // namespace lq
