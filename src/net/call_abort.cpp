/*
 * Lets another thread end a network call by shutting down its sockets or abandoning a blocking
 * step. A per-thread pointer, set and restored by TIdCallAbortScope, tells the socket layer which
 * abort to enrol descriptors with. Abort, Enrol, Withdraw and RunUnblockable share the socket
 * list, the aborted flag and the current step under mutex_. A step runs on a detached thread and
 * meets its waiter through a shared Step, whose own mutex and condition carry the result or the
 * abandonment.
 */
#include "net/call_abort.h"

#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <thread>

#include "net/net_exception.h"

namespace td {
namespace {

// Each thread sees only the abort its innermost live scope bound; null outside any scope.
thread_local TIdCallAbort* tCurrent = nullptr;

}  // namespace

// What a step on its own thread and the thread waiting for it share; it outlives whichever
// of the two ends last.
struct TIdCallAbort::Step {
  std::mutex mutex;
  std::condition_variable changed;
  // Set by the step's thread; `abandoned` is set by Abort. Either one ends the waiter's loop.
  bool done = false;
  bool abandoned = false;
  std::string result;
  std::exception_ptr failure;
};

TIdCallAbort::~TIdCallAbort() = default;

void TIdCallAbort::Abort() {
  std::shared_ptr<Step> step;
  {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    // Straight to the system: the stack object may belong to a thread that is ending, and an
    // enrolled descriptor is open until it is withdrawn under this lock.
    for (const TIdStackSocketHandle socket : sockets_) ::shutdown(socket, SHUT_RDWR);
    // The shared_ptr copy keeps the Step alive after mutex_ is released, even if RunUnblockable
    // resets step_ meanwhile. The two mutexes are never held together, here or in RunUnblockable.
    step = step_;
  }
  if (step) {
    std::lock_guard lock(step->mutex);
    step->abandoned = true;
    step->changed.notify_all();
  }
}

bool TIdCallAbort::Aborted() const {
  std::lock_guard lock(mutex_);
  return aborted_;
}

TIdCallAbort* TIdCallAbort::Current() {
  return tCurrent;
}

void TIdCallAbort::Enrol(TIdStackSocketHandle socket) {
  std::lock_guard lock(mutex_);
  // Once aborted, no new descriptor is enrolled, because the shutdown loop in Abort has already
  // run.
  if (aborted_) throw EIdCallAborted();
  sockets_.push_back(socket);
}

void TIdCallAbort::Withdraw(TIdStackSocketHandle socket) {
  std::lock_guard lock(mutex_);
  sockets_.erase(std::remove(sockets_.begin(), sockets_.end(), socket), sockets_.end());
}

std::string TIdCallAbort::RunUnblockable(std::function<std::string()> step,
                                         const TIdDeadline& deadline) {
  auto shared = std::make_shared<Step>();
  {
    std::lock_guard lock(mutex_);
    if (aborted_) throw EIdCallAborted();
    // Published before the thread starts, so an Abort arriving at any later point finds and wakes
    // this waiter.
    step_ = shared;
  }
  try {
    // The lambda holds its own share of the Step, so an abandoned worker can still write to it
    // after the waiter has returned.
    std::thread([shared, step = std::move(step)] {
      std::string result;
      std::exception_ptr failure;
      try {
        result = step();
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard lock(shared->mutex);
      shared->result = std::move(result);
      shared->failure = failure;
      shared->done = true;
      shared->changed.notify_all();
    }).detach();
  } catch (...) {
    std::lock_guard lock(mutex_);
    step_.reset();
    throw;
  }

  std::unique_lock lock(shared->mutex);
  const auto finished = [&] { return shared->done || shared->abandoned; };
  // Looping guards against spurious wakeups. Clamp(-1) gives the time left, e.g. 1500 ms, and
  // Passed is checked again after each wait.
  while (!finished() && !deadline.Passed()) {
    if (deadline.IsSet()) {
      shared->changed.wait_for(lock, std::chrono::milliseconds(deadline.Clamp(-1)));
    } else {
      shared->changed.wait(lock);
    }
  }
  const bool done = shared->done;
  const bool abandoned = shared->abandoned;
  lock.unlock();
  {
    std::lock_guard guard(mutex_);
    step_.reset();
  }
  // A finished step wins: when done and abandoned are both set, its result or failure is returned.
  if (abandoned && !done) throw EIdCallAborted();
  if (!done) throw EIdCallTimeout(deadline.LimitMs());
  if (shared->failure) std::rethrow_exception(shared->failure);
  return std::move(shared->result);
}

TIdCallAbortScope::TIdCallAbortScope(TIdCallAbort& abort) : previous_(tCurrent) {
  tCurrent = &abort;
}

TIdCallAbortScope::~TIdCallAbortScope() {
  tCurrent = previous_;
}

}  // namespace td
