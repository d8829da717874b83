// The real program started with no display at all, as from a text console or over ssh
// without X forwarding.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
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

// A display number no X server holds: its socket name, abstract or in /tmp, can be taken.
int unansweredDisplay() {
  for (int number = 4000 + ::getpid() % 1000;; ++number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    if (::access(path.c_str(), F_OK) == 0) continue;
    const int probe = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, path.data(), path.size());
    const bool free = ::bind(probe, reinterpret_cast<sockaddr*>(&address),
                             static_cast<socklen_t>(sizeof(sa_family_t) + 1 + path.size())) == 0;
    ::close(probe);
    if (free) return number;
  }
}

// A DISPLAY that names a server nobody runs fails as no display at all does, not with Qt's
// abort; Qt's own options reach it, and a platform that needs no display needs none.
TEST(NoDisplay, AnUnansweredDisplayIsNoDisplay) {
  const std::string display = ":" + std::to_string(unansweredDisplay());
  test::ChildProcess program({"env", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                              "DISPLAY=" + display, "sh", "-c", "\"$0\" 2>&1 >/dev/null",
                              TD_APP_EXECUTABLE});
  EXPECT_EQ(program.readAll(30000), "no display: set DISPLAY or run it from a desktop session\n");
  EXPECT_EQ(program.wait(30000), 2);

  test::ChildProcess styled({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                             "QT_QPA_PLATFORM", "sh", "-c",
                             "\"$0\" -platform xcb -style Fusion 2>&1", TD_APP_EXECUTABLE});
  EXPECT_EQ(styled.readAll(30000), "no display: set DISPLAY or run it from a desktop session\n");
  EXPECT_EQ(styled.wait(30000), 2);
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
