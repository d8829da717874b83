#include "http/auth_challenge.h"

#include <cstring>

#include "net/protocol_text.h"

namespace td {
namespace {

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Walks one field value; every read stops at the end of the text.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[at_]; }
  std::size_t position() const { return at_; }
  void rewind(std::size_t to) { at_ = to; }
  void skip() { ++at_; }

  void skipBlanks() {
    while (!atEnd() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  // Token characters, and "/" so that a token68 is read whole.
  std::string_view token() {
    const std::size_t start = at_;
    while (!atEnd() && (isTokenChar(text_[at_]) || text_[at_] == '/')) ++at_;
    return text_.substr(start, at_ - start);
  }
  std::string_view run(char c) {
    const std::size_t start = at_;
    while (!atEnd() && text_[at_] == c) ++at_;
    return text_.substr(start, at_ - start);
  }
  // After the opening quote: up to the closing one, a backslash taking the next byte as it is.
  // An unclosed string takes the rest of the text.
  std::string quoted() {
    std::string value;
    ++at_;
    while (!atEnd() && text_[at_] != '"') {
      if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
      value += text_[at_++];
    }
    if (!atEnd()) ++at_;
    return value;
  }
  // Past the next comma outside quotes, or to the end.
  void skipElement() {
    while (!atEnd() && text_[at_] != ',') {
      if (text_[at_] == '"') {
        quoted();
      } else {
        ++at_;
      }
    }
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Reads the elements after a scheme until the text ends or a bare token starts the next
// challenge. first: the element right after the scheme, which may be a token68.
void readParams(Reader& reader, TIdChallenge& challenge, bool first) {
  for (;;) {
    reader.skipBlanks();
    if (reader.atEnd()) return;
    if (reader.peek() == ',') {
      reader.skip();
      first = false;
      continue;
    }
    const std::size_t start = reader.position();
    const std::string_view name = reader.token();
    if (name.empty()) {
      reader.skipElement();
      first = false;
      continue;
    }
    reader.skipBlanks();
    if (reader.peek() != '=') {
      if (!first) {
        reader.rewind(start);
        return;
      }
      challenge.token68 = name;
    } else {
      const std::string_view equals = reader.run('=');
      reader.skipBlanks();
      if (first && (reader.atEnd() || reader.peek() == ',')) {
        challenge.token68 = std::string(name) + std::string(equals);
      } else if (equals.size() == 1 && reader.peek() == '"') {
        challenge.params.emplace_back(name, reader.quoted());
      } else if (equals.size() == 1) {
        challenge.params.emplace_back(name, reader.token());
      }
    }
    first = false;
    reader.skipBlanks();
    // Anything else before the next comma is not part of a well-formed element.
    if (!reader.atEnd() && reader.peek() != ',') reader.skipElement();
  }
}

}  // namespace

std::string TIdChallenge::Param(std::string_view name) const {
  for (const auto& [key, value] : params) {
    if (TextIsSame(key, name)) return value;
  }
  return {};
}

bool TIdChallenge::HasParam(std::string_view name) const {
  for (const auto& param : params) {
    if (TextIsSame(param.first, name)) return true;
  }
  return false;
}

std::vector<TIdChallenge> ParseChallenges(std::string_view value) {
  std::vector<TIdChallenge> challenges;
  Reader reader(value);
  for (;;) {
    reader.skipBlanks();
    while (reader.peek() == ',') {
      reader.skip();
      reader.skipBlanks();
    }
    if (reader.atEnd()) break;
    TIdChallenge challenge;
    challenge.scheme = reader.token();
    if (challenge.scheme.empty()) {
      reader.skipElement();
      continue;
    }
    // The scheme and its first element are separated by blanks, never glued together.
    const std::size_t afterScheme = reader.position();
    reader.skipBlanks();
    const bool separated = reader.position() > afterScheme;
    if (!separated && !reader.atEnd() && reader.peek() != ',') {
      reader.skipElement();
      continue;
    }
    readParams(reader, challenge, separated);
    challenges.push_back(std::move(challenge));
  }
  return challenges;
}

std::vector<TIdChallenge> ParseChallenges(const TIdHeaderList& lines) {
  std::vector<TIdChallenge> challenges;
  for (const std::string& line : lines.Lines()) {
    for (TIdChallenge& challenge : ParseChallenges(line))
      challenges.push_back(std::move(challenge));
  }
  return challenges;
}

std::vector<std::pair<std::string, std::string>> ParseAuthParams(std::string_view value) {
  TIdChallenge holder;
  Reader reader(value);
  readParams(reader, holder, false);
  return holder.params;
}

}  // namespace td
