#include "app/help_system.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace td {

BrowserHelp::BrowserHelp()
    : helpFilePath_(QDir(QCoreApplication::applicationDirPath()).filePath(kHelpFileName)) {}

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
