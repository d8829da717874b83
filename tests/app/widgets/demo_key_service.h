#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace td::test {

// The demo key service of tools/keyservice, started on 127.0.0.1 with a free port and its
// own data file, and stopped with SIGTERM by the destructor. port() is 0 when the checkout
// has no service or it did not say READY within a minute.
class DemoKeyService {
 public:
  DemoKeyService() {
    const QString script = QStringLiteral(TD_SOURCE_DIR "/tools/keyservice/keyservice.py");
    if (!QFile::exists(script)) return;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("python3"),
                   {QStringLiteral("-u"), script, QStringLiteral("--host"),
                    QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("0")});
    QElapsedTimer clock;
    clock.start();
    QByteArray output;
    static const QRegularExpression ready(QStringLiteral("READY (\\d+)"));
    while (clock.elapsed() < 60000 && process_.state() != QProcess::NotRunning) {
      process_.waitForReadyRead(200);
      output += process_.readAllStandardOutput();
      const auto match = ready.match(QString::fromLatin1(output));
      if (match.hasMatch()) {
        port_ = match.captured(1).toInt();
        return;
      }
    }
  }
  ~DemoKeyService() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished(5000);
  }
  DemoKeyService(const DemoKeyService&) = delete;
  DemoKeyService& operator=(const DemoKeyService&) = delete;

  int port() const { return port_; }

 private:
  QProcess process_;
  int port_ = 0;
};

}  // namespace td::test
