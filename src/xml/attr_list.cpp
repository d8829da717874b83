/*
 * Reads a tag's attribute text with a three-state loop (name, equals sign, quoted value). Each
 * completed pair is appended in document order, and the list is sorted once at the end, so pairs
 * that share a name end up in the order that adding them one by one would give.
 */
#include "xml/attr_list.h"

#include <cstring>

#include "xml/char_class.h"

namespace td {

using namespace xml_detail;

const char* TAttrList::Analyze(const char* start) {
  enum class State { Name, Equals, Value };
  Clear();
  State state = State::Name;
  std::string_view name;
  const char* p = start;
  while (*p != '\0' && *p != '>') {
    const char c = *p;
    if (isWhitespace(c)) {
      ++p;
      continue;
    }
    if (state == State::Name) {
      if (!hasClass(c, kNameStart)) break;
      const char* nameEnd = skipName(p, kAttrNameStop);
      name = std::string_view(p, static_cast<std::size_t>(nameEnd - p));
      p = nameEnd;
      state = State::Equals;
    } else if (state == State::Equals) {
      if (c == '=') state = State::Value;
      ++p;
    } else if (c == '"' || c == '\'') {
      const char* close = std::strchr(p + 1, c);
      const char* valueEnd = close != nullptr ? close : p + 1 + std::strlen(p + 1);
      append(TAttr(std::string(name), std::string(p + 1, valueEnd)));
      // Without a closing quote the value took the rest of the text.
      p = close != nullptr ? close + 1 : valueEnd;
      state = State::Name;
    } else {
      // In the value state, every character other than a quote is passed over one at a time, and
      // the state stays the same.
      ++p;
    }
  }
  sortAppended();
  return p;
}

}  // namespace td
