#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>

// Takes the locale from the environment, as the GUI toolkit does at start-up, so that any
// conversion that wrongly depends on it shows up when the tests run under another locale.
int main(int argc, char** argv) {
  const char* active = std::setlocale(LC_ALL, "");
  if (const char* required = std::getenv("TD_REQUIRE_LOCALE")) {
    if (active == nullptr || std::strcmp(active, required) != 0) {
      std::fprintf(stderr, "locale %s is not installed; install locales-all\n", required);
      return 2;
    }
    std::locale::global(std::locale(""));
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
