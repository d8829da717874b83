#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/header_list.h"

namespace td {

// One challenge of a WWW-Authenticate or Proxy-Authenticate field: the scheme and either a
// token68 or a list of parameters.
struct TIdChallenge {
  std::string scheme;
  std::string token68;
  // Names as sent; values with their quotes and escapes removed.
  std::vector<std::pair<std::string, std::string>> params;

  // The value of the first parameter of that name (compared without case); empty when absent.
  std::string Param(std::string_view name) const;
  bool HasParam(std::string_view name) const;
};

// Every challenge of one field value, where several may share a line separated by commas.
// Malformed pieces are skipped rather than taken for parameters of the wrong challenge.
std::vector<TIdChallenge> ParseChallenges(std::string_view value);
// The challenges of all the lines, in order.
std::vector<TIdChallenge> ParseChallenges(const TIdHeaderList& lines);
// A bare parameter list, as Authentication-Info carries.
std::vector<std::pair<std::string, std::string>> ParseAuthParams(std::string_view value);

}  // namespace td
