#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/deadline.h"
#include "net/stack.h"
#include "net/transport_exception.h"

namespace td {

// The call was ended from another thread through its TIdCallAbort.
class EIdCallAborted : public EIdException {
 public:
  EIdCallAborted() : EIdException("The call was aborted.") {}
};

// Lets another thread end a call that is blocked on the network. The calling thread binds the
// abort to itself with TIdCallAbortScope; every socket it opens meanwhile is enrolled here.
// Abort() shuts those sockets down, which wakes every wait on them at once, and makes the
// call's next socket or name lookup raise EIdCallAborted. Only the thread that opened a
// socket closes it, after withdrawing it under the lock, so a shutdown never reaches a
// descriptor number that was closed and handed out again.
class TIdCallAbort {
 public:
  TIdCallAbort() = default;
  ~TIdCallAbort();
  TIdCallAbort(const TIdCallAbort&) = delete;
  TIdCallAbort& operator=(const TIdCallAbort&) = delete;

  // Safe from any thread, any number of times.
  void Abort();
  bool Aborted() const;

  // The abort bound to the calling thread, or null.
  static TIdCallAbort* Current();

  // For the socket layer: enrols an open descriptor, or raises EIdCallAborted (leaving the
  // descriptor to the caller) once the call is aborted.
  void Enrol(TIdStackSocketHandle socket);
  // For the socket layer, before the descriptor is closed.
  void Withdraw(TIdStackSocketHandle socket);
  // Runs a blocking step that no socket can wake (a name lookup) on a thread of its own and
  // returns its result, or raises EIdCallAborted as soon as the call is aborted (EIdCallTimeout
  // once the deadline passes). An abandoned step finishes unobserved, so it must own
  // everything it touches.
  std::string RunUnblockable(std::function<std::string()> step, const TIdDeadline& deadline = {});

 private:
  struct Step;

  mutable std::mutex mutex_;
  std::vector<TIdStackSocketHandle> sockets_;
  std::shared_ptr<Step> step_;
  bool aborted_ = false;
};

// Binds an abort to the calling thread for the scope's life (the previous one comes back
// after it).
class TIdCallAbortScope {
 public:
  explicit TIdCallAbortScope(TIdCallAbort& abort);
  ~TIdCallAbortScope();
  TIdCallAbortScope(const TIdCallAbortScope&) = delete;
  TIdCallAbortScope& operator=(const TIdCallAbortScope&) = delete;

 private:
  TIdCallAbort* previous_;
};

}  // namespace td
