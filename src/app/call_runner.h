#pragma once

#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "xmlrpc/rpc_interfaces.h"

namespace td {

class TIdCallAbort;

// What one call on the worker ended with: the struct it returned, or its failure.
struct CallOutcome {
  RpcStructPtr value;
  std::exception_ptr failure;
};

// Runs one blocking service call at a time on a worker thread and reports how it ended with
// finished(), on the runner's own thread, so the window keeps painting and handling events
// meanwhile; what the user may do during the call is the window's business. The outcome is
// handed over: once the worker has posted it, the worker holds no reference to its value.
//
// abandon() ends the call in progress at once: the sockets it opened are shut down (see
// TIdCallAbort), so the worker returns within moments, and its outcome is dropped. The
// destructor abandons and waits for the worker; a runner destroyed before the objects its
// work uses therefore never leaves a worker touching them.
class CallRunner : public QObject {
  Q_OBJECT

 public:
  using Work = std::function<RpcStructPtr()>;

  explicit CallRunner(QObject* parent = nullptr);
  ~CallRunner() override;

  // Raises std::logic_error while a call is running.
  void start(Work work);
  bool running() const { return running_; }
  void abandon();

 signals:
  void finished(const td::CallOutcome& outcome);

 private:
  // Owns the outcome from here on, on the runner's thread.
  void deliver(quint64 call, CallOutcome outcome);
  void joinWorker();

  std::thread worker_;
  std::shared_ptr<TIdCallAbort> abort_;
  quint64 call_ = 0;
  bool running_ = false;
};

}  // namespace td
