/*
 * Opens the HTML help file and other URLs in a browser, and reports a failure in a warning box
 * that does not block. The help file is located once, when BrowserHelp is built, and topics are
 * reached by URL fragment. Where xdg-open is on the path, it runs as a child process whose exit
 * status decides failure. Otherwise the desktop services open the URL and their result decides.
 */
#include "app/help_system.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "app/dialogs.h"

namespace td {

const char* const kInstalledHelpDirectory = TD_INSTALLED_HELP_DIRECTORY;

// The executable's directory is searched first, then the installed help directory resolved from
// it. When neither file exists, the path beside the executable is returned, so the failure text
// still names a file.
QString findHelpFile(const QString& executableDirectory) {
  const QDir directory(executableDirectory);
  const QString beside = directory.filePath(kHelpFileName);
  if (QFileInfo::exists(beside)) return beside;
  const QString installed = QDir::cleanPath(
      directory.filePath(QString::fromUtf8(kInstalledHelpDirectory) + "/" + kHelpFileName));
  return QFileInfo::exists(installed) ? installed : beside;
}

BrowserHelp::BrowserHelp() : helpFilePath_(findHelpFile(QCoreApplication::applicationDirPath())) {}

QString BrowserHelp::contentsUrl() const {
  QUrl url = QUrl::fromLocalFile(helpFilePath_);
  url.setFragment(QStringLiteral("contents"));
  return url.toString();
}

QString BrowserHelp::topicUrl(int helpContext) const {
  QUrl url = QUrl::fromLocalFile(helpFilePath_);
  // Context 42 becomes the fragment "context-42" on the file URL.
  url.setFragment(QStringLiteral("context-%1").arg(helpContext));
  return url.toString();
}

void BrowserHelp::showContents() {
  open(contentsUrl(), helpFailureText());
}

void BrowserHelp::showTopic(int helpContext) {
  open(topicUrl(helpContext), helpFailureText());
}

void BrowserHelp::openUrl(const QString& url) {
  // Unlike the help pages, a failure here names the URL rather than the help file.
  open(url, QStringLiteral("No web browser could be started to open\n%1").arg(url));
}

QString BrowserHelp::helpFailureText() const {
  return QStringLiteral(
             "No web browser could be started to show the help.\n\nThe help file is:\n%1")
      .arg(QDir::toNativeSeparators(helpFilePath_));
}

void BrowserHelp::open(const QString& url, const QString& failureText) {
  // The opener's exit status tells whether it found a browser; the desktop services only
  // say whether they could start the opener.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) {
    if (!QDesktopServices::openUrl(QUrl(url))) reportFailure(failureText);
    return;
  }
  auto* process = new QProcess(this);
  // The opener's output goes to the program's own channels, and it gets an empty input instead of
  // the program's.
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  // The process is a child of this object; each path that ends it schedules deleteLater.
  connect(process, &QProcess::finished, this,
          [this, process, failureText](int exitCode, QProcess::ExitStatus status) {
            process->deleteLater();
            if (status != QProcess::NormalExit || exitCode != 0) reportFailure(failureText);
          });
  connect(process, &QProcess::errorOccurred, this,
          [this, process, failureText](QProcess::ProcessError error) {
            // A crash is followed by finished, which reports it, so acting here only on
            // FailedToStart keeps to one box per failure.
            if (error != QProcess::FailedToStart) return;
            process->deleteLater();
            reportFailure(failureText);
          });
  // The URL is passed as a single argument, not through a shell.
  process->start(opener, {url});
}

void BrowserHelp::reportFailure(const QString& text) {
  // Not modal in a loop of its own: the failure arrives whenever the opener gives up.
  auto* box = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(kApplicationTitle), text,
                              QMessageBox::Ok, QApplication::activeWindow());
  box->setObjectName(QStringLiteral("HelpFailureBox"));
  // Deleted once closed. open() returns at once, so several failures may each leave a box.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace td
