// The window's documentation pictures: example files, a real run over them,
// and grabs of the main window and the settings dialog.
#include "app/window/Screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QThread>

#include <cstdio>
#include <memory>
#include <utility>

#include "app/window/Dialogs.h"
#include "app/window/FormMain.h"
#include "app/window/FormSettings.h"
#include "app/window/SettingsStore.h"

namespace lq {

namespace {

// Upper bound in milliseconds for the example run; if the window still reports a run after this,
// no picture is taken and the program exits with 1.
constexpr int kRunTimeoutMs = 60000;
// Time given to the event loop before each grab and after the files are added, so that layout,
// painting and posted events are done when the window is captured.
constexpr int kSettleMs = 300;

// Nothing may wait for a user here: boxes are printed, questions answered No.
class TUnattendedDialogs : public TDialogs {
 public:
  // Each message goes to stderr with the program's prefix and returns at once, so a message raised
  // during the run never blocks the wait loop.
  void ShowWarning(QWidget*, const QString& text) override { Print(text); }
  void ShowError(QWidget*, const QString&, const QString& text) override { Print(text); }
  void ShowInformation(QWidget*, const QString&, const QString& text) override { Print(text); }
  // Every question is answered No, so any confirmation the window asks for takes its declining
  // branch.
  bool Confirm(QWidget*, const QString&) override { return false; }
  // The next file-open dialog "returns" these files.
  void SetFiles(QStringList files) { m_files = std::move(files); }
  // std::exchange hands over the stored list and leaves it empty, so only the first call after
  // SetFiles gets the files and any later call returns an empty list.
  QStringList ChooseFiles(QWidget*, const QString&) override { return std::exchange(m_files, {}); }
  QString ChooseFolder(QWidget*, const QString&) override { return {}; }
  // Modal dialogs are never run; they report Rejected, as if the user had cancelled.
  int ExecModal(QDialog&) override { return QDialog::Rejected; }
  void OpenUrl(const QUrl&) override {}

 private:
  static void Print(const QString& text) { std::fprintf(stderr, "lockquill: %s\n", qPrintable(text)); }

  // Files waiting for the next ChooseFiles call; empty once that call has taken them.
  QStringList m_files;
};

// A one-page PDF that shows its title.
QByteArray ExamplePdf(const QByteArray& title) {
  // The title is placed between the parentheses exactly as given, with no escaping.
  const QByteArray content = "BT /F1 24 Tf 72 720 Td (" + title + ") Tj ET";
  // Objects are numbered 1 to 5 in this array's order, and the references inside them ("2 0 R", "4
  // 0 R", "5 0 R") rely on that order.
  const QByteArray objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
  };
  QByteArray pdf = "%PDF-1.4\n";
  // The table covers six entries: the free entry for object 0 plus the five objects below.
  QByteArray xref = "xref\n0 6\n0000000000 65535 f \n";
  int number = 1;
  for (const QByteArray& body : objects) {
    // The offset is taken before the object is appended, so it points at the object's first byte.
    // For example, the first object follows the 9-byte header, giving "0000000009 00000 n \n",
    // which is exactly 20 bytes as each entry must be.
    xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
    pdf += QByteArray::number(number++) + " 0 obj\n" + body + "\nendobj\n";
  }
  // startxref must give the offset of the "xref" keyword, which is the point where the table is
  // appended next.
  const qsizetype xrefOffset = pdf.size();
  pdf +=
      xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
  return pdf;
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // Succeeds only when the file opens, is truncated and takes every byte; a short write counts as
  // failure.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Lets the window lay itself out, paint and handle what the run posted.
void Settle(int milliseconds) {
  // Runs the event loop for the whole period rather than until idle, so every call lasts at least
  // the given time.
  const QDeadlineTimer deadline(milliseconds);
  while (!deadline.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
}

bool SavePicture(QWidget& widget, const QString& path) {
  // On success the path is printed to stdout, one per line; on failure the message goes to stderr.
  if (widget.grab().save(path, "PNG")) {
    std::printf("%s\n", qPrintable(path));
    return true;
  }
  std::fprintf(stderr, "lockquill: cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int TakeScreenshots(const QString& folder, FacadeFactory facadeFactory) {
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "lockquill: cannot make %s\n", qPrintable(folder));
    return 1;
  }
  // A fixed place, so that the paths in the pictures stay the same from one
  // taking to the next.
  QDir examples(QDir::tempPath() + QStringLiteral("/lockquill-examples"));
  // Leftovers from an earlier taking are cleared so the list holds only the four files below.
  examples.removeRecursively();
  if (!examples.mkpath(QStringLiteral("Documents")) || !examples.mkpath(QStringLiteral("Secured"))) {
    std::fprintf(stderr, "lockquill: cannot make %s\n", qPrintable(examples.path()));
    return 1;
  }
  struct TExample {
    const char* name;
    QByteArray bytes;
  };
  // The last entry is only a header and one line of text, not a complete PDF.
  const TExample files[] = {
      {"Annual report 2023.pdf", ExamplePdf("Annual report 2023")},
      {"Board minutes March.pdf", ExamplePdf("Board minutes, March")},
      {"Price list.pdf", ExamplePdf("Price list")},
      {"damaged.pdf", "%PDF-1.4\nThis file was cut short"},
  };
  QStringList paths;
  for (const TExample& file : files) {
    paths.append(examples.filePath(QStringLiteral("Documents/") + QString::fromUtf8(file.name)));
    if (!WriteBytes(paths.last(), file.bytes)) {
      std::fprintf(stderr, "lockquill: cannot write %s\n", qPrintable(paths.last()));
      return 1;
    }
  }

  // The settings live in an INI file inside the example folder, so the user's own store is
  // untouched. They are written before the window is built, so the window starts from these
  // values.
  auto settings =
      std::make_unique<QSettings>(examples.filePath(QStringLiteral("Lockquill.conf")), QSettings::IniFormat);
  // Yes and no use the stored forms "-1" and "0" that FormatStoredBoolean writes.
  const std::pair<const char*, const char*> stored[] = {{stored::kUserPass, "reader-2024"},
                                                        {stored::kMethod, "1"},
                                                        {stored::kKey, "2"},
                                                        {stored::kIsOwnerPass, "-1"},
                                                        {stored::kOwnerPass, "owner-2024"},
                                                        {stored::kIsPrint, "-1"},
                                                        {stored::kIsPrintHigh, "-1"},
                                                        {stored::kIsPrintLow, "0"},
                                                        {stored::kIsCopy, "-1"},
                                                        {stored::kIsEdit, "0"},
                                                        {stored::kIsAnnotate, "0"},
                                                        {stored::kIsFillForm, "-1"},
                                                        {stored::kIsOCR, "-1"},
                                                        {stored::kIsAssemble, "0"}};
  for (const auto& [name, value] : stored)
    settings->setValue(QString::fromLatin1(name), QString::fromLatin1(value));
  // Output goes to the Secured folder beside the examples, so it is removed together with them.
  settings->setValue(QString::fromLatin1(stored::kSaveLocation),
                     examples.filePath(QStringLiteral("Secured")));
  // Writes the values to the file before TSettingsStore takes ownership of the settings object.
  settings->sync();
  TSettingsStore store(std::move(settings));

  TUnattendedDialogs dialogs;
  TFormMain window(store, dialogs, std::move(facadeFactory));
  window.show();
  window.FormActivate();
  // The four paths are queued just before AddFiles, so the next ChooseFiles call hands them over.
  dialogs.SetFiles(paths);
  window.AddFiles();
  // File to file: the pictures then need nothing of the document model.
  window.findChild<QCheckBox*>(QStringLiteral("checkAdvanceMode"))->setChecked(true);
  Settle(kSettleMs);

  window.BitBtnencryptClick();
  const QDeadlineTimer deadline(kRunTimeoutMs);
  // Each poll settles for 50 ms, so the run's posted events keep being handled while waiting, for
  // at most 60 s.
  while (window.IsRunning() && !deadline.hasExpired())
    Settle(50);
  if (window.IsRunning()) {
    std::fprintf(stderr, "lockquill: the example run did not end\n");
    return 1;
  }
  // No row stays highlighted in the picture.
  window.findChild<QTableView*>(QStringLiteral("listViewFiles"))->clearSelection();
  Settle(kSettleMs);
  // The dialog picture is still attempted if this one fails; saved records the overall result.
  bool saved = SavePicture(window, QDir(folder).filePath(QStringLiteral("main-window.png")));

  TFormSettings& dialog = window.FormSettings();
  dialog.show();
  // No blinking text cursor in the picture.
  dialog.findChild<QPushButton*>(QStringLiteral("buttonOk"))->setFocus();
  Settle(kSettleMs);
  // SavePicture comes first in the && so it runs even when the main-window picture already failed.
  saved = SavePicture(dialog, QDir(folder).filePath(QStringLiteral("settings-dialog.png"))) && saved;
  dialog.hide();
  // Removes the examples, their output and the temporary settings file.
  examples.removeRecursively();
  // Exit code 0 only when both pictures were written.
  return saved ? 0 : 1;
}

}  // namespace lq
