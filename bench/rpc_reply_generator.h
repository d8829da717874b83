#pragma once

#include <cstddef>
#include <string>

namespace td::bench {

// A realistic XML-RPC reply: one struct holding `records` structs of strings (with entities
// and UTF-8 text such as café and €), ints, doubles, booleans and dates, plus an array of
// `listItems` strings, laid out with indentation as servers send it. The same arguments
// always give the same text.
std::string generateRpcReply(std::size_t records, std::size_t listItems);

// About 10 MB (2,000 records, 20,000 list items) and about 1 MB (a tenth of each).
inline std::string largeRpcReply() {
  return generateRpcReply(2000, 20000);
}
inline std::string smallRpcReply() {
  return generateRpcReply(200, 2000);
}

}  // namespace td::bench
