#include "app/call_runner.h"

#include <QMetaObject>
#include <stdexcept>

#include "net/call_abort.h"

namespace td {

CallRunner::CallRunner(QObject* parent) : QObject(parent) {}

CallRunner::~CallRunner() {
  abandon();
  // The worker may still post its outcome meanwhile; the event dies with this object.
  joinWorker();
}

void CallRunner::start(Work work) {
  if (running_) throw std::logic_error("a service call is already running");
  // A worker that was abandoned is ending, or has ended: its thread is reaped here.
  joinWorker();
  running_ = true;
  abort_ = std::make_shared<TIdCallAbort>();
  const quint64 call = ++call_;
  worker_ = std::thread([this, work = std::move(work), abort = abort_, call] {
    CallOutcome outcome;
    {
      TIdCallAbortScope scope(*abort);
      try {
        outcome.value = work();
      } catch (...) {
        outcome.failure = std::current_exception();
      }
    }
    // The outcome moves to the runner's thread: the worker keeps no reference to the value
    // graph it built, which is not shared between threads.
    QMetaObject::invokeMethod(
        this,
        [this, call, outcome = std::move(outcome)]() mutable { deliver(call, std::move(outcome)); },
        Qt::QueuedConnection);
  });
}

void CallRunner::abandon() {
  if (!running_) return;
  running_ = false;
  ++call_;  // the abandoned call's outcome no longer matches
  abort_->Abort();
}

void CallRunner::deliver(quint64 call, CallOutcome outcome) {
  if (call != call_) return;
  joinWorker();  // it has posted this outcome and is returning
  running_ = false;
  // The receivers keep what they need; the rest goes with this copy, on this thread.
  emit finished(outcome);
}

void CallRunner::joinWorker() {
  if (worker_.joinable()) worker_.join();
}

}  // namespace td
