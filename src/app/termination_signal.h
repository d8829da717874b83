#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace td {

// Turns SIGTERM into a Qt signal on the thread that created the watcher. The handler only
// writes a byte to a socket pair (all a signal handler may safely do); the event loop reads
// it and emits terminationRequested(). One watcher at a time; the old handler is restored
// when it is destroyed.
class TerminationSignal : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignal(QObject* parent = nullptr);
  ~TerminationSignal() override;

 signals:
  void terminationRequested();

 private:
  void readSignal();

  int sockets_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace td
