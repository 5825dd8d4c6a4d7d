// Dialogs and message boxes for tests: answers are scripted in advance and
// everything shown is recorded.
#pragma once

#include <QDialog>
#include <QEventLoop>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>

#include "app/window/Dialogs.h"

namespace lq {

class TScriptedDialogs : public TDialogs {
 public:
  struct TShown {
    QString kind;  // "warning", "error", "information" or "confirm"
    QString caption;
    QString text;
  };

  // The answer of the next confirmation box; later boxes answer No.
  void setNextConfirm(bool yes) { m_confirms.append(yes); }
  // The files of the next file-open dialog; later dialogs are cancelled.
  void setNextFiles(const QStringList& files) { m_files.append(files); }
  // The folder of the next folder chooser; later choosers are cancelled.
  void setNextFolder(const QString& folder) { m_folders.append(folder); }
  // What the next modal dialog does instead of running its own loop; its
  // result is returned. Without one, a modal dialog is rejected at once.
  void setNextModal(std::function<int(QDialog&)> action) { m_modals.append(std::move(action)); }

  void ShowWarning(QWidget*, const QString& text) override { m_shown.append({"warning", "Warning", text}); }
  // Makes the next box with an error icon modal as a real one is: it runs an
  // event loop of its own, in which whileOpen runs; the box is answered when
  // whileOpen returns. Later boxes close at once.
  void setNextErrorModal(std::function<void()> whileOpen) { m_errorModals.append(std::move(whileOpen)); }

  void ShowError(QWidget*, const QString& caption, const QString& text) override {
    m_shown.append({"error", caption, text});
    if (m_errorModals.isEmpty()) return;
    std::function<void()> whileOpen = m_errorModals.takeFirst();
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
      whileOpen();
      loop.quit();
    });
    loop.exec();
  }
  void ShowInformation(QWidget*, const QString& caption, const QString& text) override {
    m_shown.append({"information", caption, text});
  }
  bool Confirm(QWidget*, const QString& text) override {
    m_shown.append({"confirm", QString(), text});
    return !m_confirms.isEmpty() && m_confirms.takeFirst();
  }
  QStringList ChooseFiles(QWidget*, const QString& filter) override {
    m_fileFilters.append(filter);
    return m_files.isEmpty() ? QStringList() : m_files.takeFirst();
  }
  QString ChooseFolder(QWidget*, const QString& title) override {
    m_folderTitles.append(title);
    return m_folders.isEmpty() ? QString() : m_folders.takeFirst();
  }
  int ExecModal(QDialog& dialog) override {
    ++m_modalCount;
    if (m_modals.isEmpty()) return QDialog::Rejected;
    return m_modals.takeFirst()(dialog);
  }
  void OpenUrl(const QUrl& url) override { m_opened.append(url); }

  const QList<TShown>& shown() const { return m_shown; }
  QStringList shownTexts() const {
    QStringList texts;
    for (const TShown& s : m_shown)
      texts.append(s.text);
    return texts;
  }
  const QList<QUrl>& opened() const { return m_opened; }
  const QStringList& fileFilters() const { return m_fileFilters; }
  const QStringList& folderTitles() const { return m_folderTitles; }
  int modalCount() const { return m_modalCount; }
  void clearRecords() {
    m_shown.clear();
    m_opened.clear();
    m_fileFilters.clear();
    m_folderTitles.clear();
    m_modalCount = 0;
  }

 private:
  QList<bool> m_confirms;
  QList<QStringList> m_files;
  QStringList m_folders;
  QList<std::function<int(QDialog&)>> m_modals;
  QList<std::function<void()>> m_errorModals;
  QList<TShown> m_shown;
  QList<QUrl> m_opened;
  QStringList m_fileFilters;
  QStringList m_folderTitles;
  int m_modalCount = 0;
};

}  // namespace lq
