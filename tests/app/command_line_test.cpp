#include "app/command_line.h"

#include <gtest/gtest.h>

#include "app/key_number.h"

namespace td {
namespace {

TEST(CommandLine, ServiceUrlSetsHostPortEndPointAndScheme) {
  const struct {
    const char* url;
    const char* host;
    int port;
    const char* endPoint;
    bool https;
  } cases[] = {
      {"http://127.0.0.1:8080", "127.0.0.1", 8080, "/tdkeys/xmlserver.php", false},
      {"http://keys.example/other/path", "keys.example", 80, "/other/path", false},
      {"https://keys.example", "keys.example", 443, "/tdkeys/xmlserver.php", true},
      {"https://keys.example:8443/", "keys.example", 8443, "/", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const ServiceAddress address = parseServiceUrl(c.url);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.endPoint, c.endPoint);
    EXPECT_EQ(address.https, c.https);
  }
}

TEST(CommandLine, BadServiceUrlsAreUsageErrors) {
  for (const char* url : {"ftp://host", "host:80", "http://", "http://:80", "http://host:0",
                          "http://host:65536", "http://host:8x", "http://host:", "http://u:p@host",
                          "http://ho st/", "http://host/a\r\nX: y", "http://host:+80"}) {
    SCOPED_TRACE(url);
    EXPECT_THROW(parseServiceUrl(url), EUsageError);
  }
}

TEST(CommandLine, OptionsAndTheirErrors) {
  const CommandLine line = parseCommandLine({"--service", "http://h:1/x", "--key", "65535"});
  ASSERT_TRUE(line.service && line.keyNumber);
  EXPECT_EQ(line.service->port, 1);
  EXPECT_EQ(*line.keyNumber, 65535);
  EXPECT_FALSE(line.help || line.version);
  EXPECT_TRUE(parseCommandLine({"--help"}).help);
  EXPECT_TRUE(parseCommandLine({"--version"}).version);

  const std::vector<std::vector<std::string>> bad = {
      {"--key"},     {"--key", "65536"}, {"--key", "-1"}, {"--key", "70000"},
      {"--key", ""}, {"--service"},      {"--bogus"},     {"extra"}};
  for (const auto& arguments : bad) {
    SCOPED_TRACE(arguments.front());
    EXPECT_THROW(parseCommandLine(arguments), EUsageError);
  }
}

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
