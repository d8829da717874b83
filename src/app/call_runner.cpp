#include "app/call_runner.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <thread>

namespace td {

void CallRunner::runOnWorker(const std::function<void()>& work) {
  QEventLoop loop;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // Queued, so the quit is delivered even when it comes before the loop has started.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The loop also returns early when the application is quitting; the call's objects live on
  // this stack, so wait for the worker in every case.
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

void CallRunner::pause(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace td
