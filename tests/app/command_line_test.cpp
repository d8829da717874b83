/*
 * Tests the program's argument handling. `parseCommandLine` turns arguments into a `CommandLine`
 * with an optional service, an optional key number and help and version flags, or throws
 * `EUsageError` naming the first bad argument exactly as typed. `splitQtArguments` first separates
 * Qt's own options from the program's, and `chosenPlatform` picks the platform name from them.
 * `usageText` is checked word for word, and `parseKeyNumber` checks the text typed into the key
 * field.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "app/key_number.h"

namespace td {
namespace {

// The URL rules themselves are tested with the parser in http; here the program's own
// default path and wording.
TEST(CommandLine, ServiceDefaultsToTheKeyServiceEndPoint) {
  // With no port and no path, the https scheme gives port 443 and the path gets the default end
  // point.
  const CommandLine line = parseCommandLine({"--service", "https://keys.example"});
  ASSERT_TRUE(line.service);
  EXPECT_EQ(line.service->host, "keys.example");
  EXPECT_EQ(line.service->port, 443);
  EXPECT_EQ(line.service->endPoint, "/tdkeys/xmlserver.php");
  EXPECT_TRUE(line.service->https);
}

TEST(CommandLine, MessagesNameTheFirstBadArgumentAsTyped) {
  // Errors are reported in argument order, and `--help` or `--version` does not stop the checking:
  // "extra" after `--help` still fails, and a bad key value is named before a later unknown
  // argument. An option's value is taken as written even when it looks like an option, as with
  // `--key --service`. A zero-padded key of seven digits is refused, while the six-digit "000002"
  // is accepted further down.
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "unknown argument --bogus"},
      {{"--bogus=1", "--help"}, "unknown argument --bogus=1"},
      {{"extra", "--bogus"}, "unknown argument extra"},
      {{"--help", "extra"}, "unknown argument extra"},
      {{"-hx"}, "unknown argument -hx"},
      {{"-"}, "unknown argument -"},
      {{""}, "unknown argument "},
      {{"--help=1"}, "unknown argument --help=1"},
      {{"-h=1"}, "unknown argument -h=1"},
      // Spellings the parser knows but the program never took.
      {{"--key=1"}, "unknown argument --key=1"},
      {{"-hh"}, "unknown argument -hh"},
      {{"--h"}, "unknown argument --h"},
      {{"--key", "1", "--"}, "unknown argument --"},
      {{"--", "--help"}, "unknown argument --"},
      {{"--key"}, "--key needs a value"},
      {{"--version", "--service"}, "--service needs a value"},
      {{"--key", "70000", "--bogus"}, "--key 70000: the dongle number is from 0 to 65535"},
      {{"--key", "0000001"}, "--key 0000001: the dongle number is from 0 to 65535"},
      {{"--key", "1", "--key", "-0"}, "--key -0: the dongle number is from 0 to 65535"},
      {{"--key", "caf\xE9"}, "--key caf\xE9: the dongle number is from 0 to 65535"},
      {{"--key", "--service"}, "--key --service: the dongle number is from 0 to 65535"},
      {{"--service", "ftp://h", "--key", "x"},
       "--service ftp://h: the URL must start with http:// or https://"},
      {{"--service", "http://h s"},
       "--service http://h s: blanks and control characters are not allowed"},
      {{"--service", "http://u@h"},
       "--service http://u@h: user information belongs in no URL; the program has its own "
       "credentials"},
      {{"--service", "http://:1"}, "--service http://:1: the host name is missing"},
      {{"--service", "http://[h]:1"},
       "--service http://[h]:1: the host in brackets must be an IPv6 address"},
      {{"--service", "http://h:1:2"},
       "--service http://h:1:2: the port must be a number from 1 to 65535"},
  };
  // Each case must throw `EUsageError`. A case that is accepted fails through `ADD_FAILURE`. An
  // exception of another type is not caught here, so gtest reports it as an uncaught exception.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      parseCommandLine(c.arguments);
      ADD_FAILURE() << "accepted";
    } catch (const EUsageError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// The whole text is compared, so any change to the wording or the spacing of the help must be made
// here as well.
TEST(CommandLine, UsageText) {
  EXPECT_EQ(usageText(),
            "Usage: tandrel-keys [--service URL] [--key N] [Qt options]\n"
            "       tandrel-keys --help | --version\n"
            "\n"
            "Shows what the Tandrel Dongle Server holds for your licence key.\n"
            "\n"
            "  --service URL  use another key service: http://host[:port][/path] or https://...;\n"
            "                 the path defaults to /tdkeys/xmlserver.php\n"
            "  --key N        preset the dongle number (0 to 65535)\n"
            "  --help         show this text\n"
            "  --version      show the program's name and version\n"
            "\n"
            "Qt's standard options are taken as well, such as -style NAME, -platform NAME\n"
            "and -reverse.\n");
}

// Qt's own options go to QApplication whatever their place; the program's values stay with
// their options even when they look like Qt's.
TEST(CommandLine, QtOptionsAreSetApart) {
  using Arguments = std::vector<std::string>;
  // Qt options are recognised only by their exact names, in the forms "-style Fusion",
  // "-style=Fusion" and "--style". The values of `--key` and `--service` stay with the program
  // even when they look like Qt options. Near misses such as "-styles" or "-reverse=1" go to the
  // program's side.
  const struct {
    Arguments arguments;
    Arguments qt;
    Arguments own;
  } cases[] = {
      {{"-style", "Fusion", "--key", "7"}, {"-style", "Fusion"}, {"--key", "7"}},
      {{"--help", "-reverse", "-platform", "offscreen"},
       {"-reverse", "-platform", "offscreen"},
       {"--help"}},
      {{"-style=Fusion", "--style", "Windows", "-stylesheet=a.qss"},
       {"-style=Fusion", "--style", "Windows", "-stylesheet=a.qss"},
       {}},
      {{"--key", "-reverse", "--service", "-style"},
       {},
       {"--key", "-reverse", "--service", "-style"}},
      {{"-styles", "-platformx", "-reverse=1"}, {}, {"-styles", "-platformx", "-reverse=1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const SplitArguments split = splitQtArguments(c.arguments);
    EXPECT_EQ(split.qt, c.qt);
    EXPECT_EQ(split.own, c.own);
  }
  // A Qt option that takes a value but ends the list throws its own usage message.
  try {
    splitQtArguments({"--key", "1", "-style"});
    ADD_FAILURE() << "accepted";
  } catch (const EUsageError& error) {
    EXPECT_STREQ(error.what(), "-style needs a value");
  }
  // The last platform option wins. The second argument is used only when no platform option is
  // given. With neither, the result is an empty string.
  EXPECT_EQ(chosenPlatform({"-platform", "xcb", "--platform", "offscreen"}, "wayland"),
            "offscreen");
  EXPECT_EQ(chosenPlatform({"-reverse"}, "minimal"), "minimal");
  EXPECT_EQ(chosenPlatform({}, nullptr), "");
}

TEST(CommandLine, OptionsAndTheirErrors) {
  const CommandLine line = parseCommandLine({"--service", "http://h:1/x", "--key", "65535"});
  ASSERT_TRUE(line.service && line.keyNumber);
  EXPECT_EQ(line.service->port, 1);
  EXPECT_EQ(*line.keyNumber, 65535);
  EXPECT_FALSE(line.help || line.version);
  EXPECT_TRUE(parseCommandLine({"--help"}).help);
  EXPECT_TRUE(parseCommandLine({"-h"}).help);
  EXPECT_TRUE(parseCommandLine({"--version"}).version);
  // A repeated `--key` keeps the last value given, and its leading zeros are dropped.
  EXPECT_EQ(*parseCommandLine({"--key", "1", "--key", "000002"}).keyNumber, 2);

  // Each of these must fail: 65536 is one past the 16-bit range, and an empty value counts as no
  // number.
  const std::vector<std::vector<std::string>> bad = {
      {"--key"},     {"--key", "65536"}, {"--key", "-1"}, {"--key", "70000"},
      {"--key", ""}, {"--service"},      {"--bogus"},     {"extra"}};
  for (const auto& arguments : bad) {
    SCOPED_TRACE(arguments.front());
    EXPECT_THROW(parseCommandLine(arguments), EUsageError);
  }
}

// Blanks around the number are trimmed and leading zeros are accepted. Signs, hexadecimal,
// trailing letters and values too large for 16 bits all give no key.
TEST(KeyNumberEntry, AcceptsOnlyNumbersThatFitAKey) {
  const struct {
    const char* text;
    std::optional<std::uint16_t> key;
  } cases[] = {
      {"0", 0},      {"65535", 65535}, {" 42 ", 42},         {"00017", 17},
      {"65536", {}}, {"70000", {}},  // never cut to 16 bits (70000 would be key 4464)
      {"", {}},      {"  ", {}},       {"-1", {}},           {"+5", {}},
      {"12a", {}},   {"0x10", {}},     {"999999999999", {}}, {"١٢", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseKeyNumber(QString::fromUtf8(c.text)), c.key);
  }
}

}  // namespace
}  // namespace td
