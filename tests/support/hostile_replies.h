#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace td::test {

// Reply bodies in the shapes a hostile server may send, which libFuzzer's small inputs never
// reach: one unit repeated until the body has the size asked for.
enum class HostileShape {
  DeepTimesWide,       // empty arrays side by side under 999 levels of arrays
  DeepChains,          // chains of 999 nested arrays side by side
  OpenRun,             // "<value>" over and over, never closed: a cut reply
  References,          // one string of entity and character references
  QuotesInCdata,       // one string of quotes in CDATA, which grows sixfold when stored
  WideStruct,          // one struct of numbered members
  NamesWithoutValues,  // member names that no value ever takes
  TinyValues,          // "<value/>" over and over in one array, the densest values there are
};

struct HostileShapeInfo {
  HostileShape shape;
  const char* name;
};

const std::vector<HostileShapeInfo>& hostileShapes();

// A reply of at most `bytes` bytes (and within a unit of it) in the given shape: a whole
// methodResponse, except for OpenRun. The same arguments always give the same text.
std::string hostileReply(HostileShape shape, std::size_t bytes);

}  // namespace td::test
