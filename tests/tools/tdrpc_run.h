#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"

namespace td::tdrpc {

struct Outcome {
  std::string output;  // standard output and standard error together
  int status;
};

// Runs the built tdrpc with the arguments and extra environment entries ("NAME=value").
inline Outcome runTdrpc(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment = {}) {
  std::vector<std::string> argv{TDRPC_BINARY};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  test::ChildProcess tdrpc(argv, environment, true);
  Outcome run{tdrpc.readAll(30000), 0};
  run.status = tdrpc.wait(30000);
  return run;
}

}  // namespace td::tdrpc
