/*
 * Splits reply lines into a three-character code and the text after each line's fourth character,
 * and joins them back with CR LF.
 */
#include "net/rfc_reply.h"

#include "net/protocol_text.h"

namespace td {

void TIdRFCReply::SetReply(const std::vector<std::string>& lines) {
  Clear();
  if (lines.empty()) return;
  textCode_ = lines.front().substr(0, 3);
  const std::optional<std::int64_t> code = ParseDecimal(textCode_);
  // A code that is not decimal or lies outside 0 to 999 becomes 0.
  numericCode_ = code && *code >= 0 && *code <= 999 ? static_cast<int>(*code) : 0;
  for (const std::string& line : lines) {
    // Each line loses four characters, and a line of four or fewer becomes empty.
    text_.push_back(line.size() > 4 ? line.substr(4) : std::string());
  }
}

void TIdRFCReply::Clear() {
  numericCode_ = 0;
  textCode_.clear();
  text_.clear();
}

std::string TIdRFCReply::TextAsString() const {
  std::string joined;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    if (i > 0) joined += "\r\n";
    joined += text_[i];
  }
  return joined;
}

}  // namespace td
