// Where the program finds its help file: beside it in the build tree, or where the install
// put it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <filesystem>
#include <fstream>

#include "app/help_system.h"

namespace td {
namespace {

namespace fs = std::filesystem;

TEST(HelpFile, FoundBesideTheExecutableElseInTheInstallTree) {
  const fs::path prefix = fs::temp_directory_path() / ("td_help_" + std::to_string(::getpid()));
  const fs::path bin = prefix / "bin";
  const fs::path installed = fs::weakly_canonical(bin / kInstalledHelpDirectory) / kHelpFileName;
  const fs::path beside = bin / kHelpFileName;
  fs::create_directories(bin);
  const QString binDirectory = QString::fromStdString(bin.string());
  const auto found = [&] { return findHelpFile(binDirectory).toStdString(); };

  EXPECT_EQ(found(), beside.string()) << "with neither, the path named is the one beside";
  fs::create_directories(installed.parent_path());
  std::ofstream(installed) << "<html></html>";
  EXPECT_EQ(found(), installed.string());
  std::ofstream(beside) << "<html></html>";
  EXPECT_EQ(found(), beside.string()) << "the build tree's own file wins";
  fs::remove_all(prefix);
}

}  // namespace
}  // namespace td
