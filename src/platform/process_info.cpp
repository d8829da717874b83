/*
 * Process-wide helpers for the temporary directory, which thread is running, sleeping and ignoring
 * SIGPIPE; two of them keep one-time state in function statics.
 */
#include "platform/process_info.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace td {
namespace {

// Namespace-scope statics are initialised on the main thread before main() runs.
const std::thread::id kMainThread = std::this_thread::get_id();

}  // namespace

const std::string& TemporaryDirectory() {
  // A function-local static is initialised once, even when first calls run at the same time. An
  // empty TMPDIR counts as unset, so path is never empty when back() reads it.
  static const std::string directory = [] {
    const char* fromEnvironment = std::getenv("TMPDIR");
    std::string path = fromEnvironment != nullptr && *fromEnvironment != '\0'
                           ? std::string(fromEnvironment)
                           : std::string("/tmp");
    if (path.back() != '/') path += '/';
    return path;
  }();
  return directory;
}

bool IsMainThread() {
  return std::this_thread::get_id() == kMainThread;
}

std::uint64_t CurrentThreadId() {
  return static_cast<std::uint64_t>(::pthread_self());
}

void SleepMilliseconds(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void IgnoreBrokenPipeSignal() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace td
