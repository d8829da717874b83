// The real program started with no display at all, as from a text console or over ssh
// without X forwarding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"

namespace td {
namespace {

struct Outcome {
  std::string output;
  int status;
};

// Runs the program with DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset; `stream` (1 or 2)
// chooses which of its outputs is captured, the other is dropped.
Outcome runWithoutDisplay(const std::string& argument, int stream) {
  const std::string redirect =
      stream == 2 ? "\"$0\" ${1:+\"$1\"} 2>&1 >/dev/null" : "\"$0\" ${1:+\"$1\"} 2>/dev/null";
  test::ChildProcess program({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                              "QT_QPA_PLATFORM", "sh", "-c", redirect, TD_APP_EXECUTABLE,
                              argument});
  Outcome run{program.readAll(30000), 0};
  run.status = program.wait(30000);
  return run;
}

TEST(NoDisplay, SaysWhatToDoOnStandardErrorAndExitsWithStatusTwo) {
  const Outcome run = runWithoutDisplay("", 2);
  EXPECT_EQ(run.output, "no display: set DISPLAY or run it from a desktop session\n");
  EXPECT_EQ(run.status, 2);
}

TEST(NoDisplay, HelpAndVersionStillAnswer) {
  const struct {
    const char* argument;
    const char* expected;
  } cases[] = {{"--help", "Usage: tandrel-keys"}, {"--version", "Tandrel Key Configuration "}};
  for (const auto& item : cases) {
    SCOPED_TRACE(item.argument);
    const Outcome run = runWithoutDisplay(item.argument, 1);
    EXPECT_EQ(run.output.rfind(item.expected, 0), 0u) << run.output;
    EXPECT_EQ(run.status, 0);
  }
}

}  // namespace
}  // namespace td
