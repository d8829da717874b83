#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace td {

// Runs a blocking service call on a worker thread while this thread waits in a local event
// loop that takes no user input: the window repaints and animations play, yet the user
// cannot start a second call. Only one call runs at a time, in the order they are asked for.
// The work's exception is raised again here, so it never crosses the event loop.
class CallRunner {
 public:
  template <typename Work>
  auto run(Work work) -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    if constexpr (std::is_void_v<Result>) {
      runOnWorker(work);
    } else {
      std::optional<Result> result;
      runOnWorker([&] { result.emplace(work()); });
      return std::move(*result);
    }
  }

  // Waits for the given time while the window keeps painting, without user input.
  static void pause(int milliseconds);

 private:
  // Returns once the work has ended (the worker is always joined); rethrows its exception.
  void runOnWorker(const std::function<void()>& work);
};

}  // namespace td
