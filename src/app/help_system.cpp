#include "app/help_system.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace td {

const char* const kInstalledHelpDirectory = TD_INSTALLED_HELP_DIRECTORY;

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
  url.setFragment(QStringLiteral("context-%1").arg(helpContext));
  return url.toString();
}

void BrowserHelp::showContents() {
  openUrl(contentsUrl());
}

void BrowserHelp::showTopic(int helpContext) {
  openUrl(topicUrl(helpContext));
}

void BrowserHelp::openUrl(const QString& url) {
  QDesktopServices::openUrl(QUrl(url));
}

}  // namespace td
