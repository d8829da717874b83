#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "http/proxy_environment.h"

namespace td::test {

// A made-up environment for the proxy variables: the process's own stays out of the test.
inline EnvironmentLookup environmentTable(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(std::string(name));
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

}  // namespace td::test
