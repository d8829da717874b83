/*
 * Keeps header lines in order, finds fields by name, and writes fields so that long ones are
 * folded into continuation lines. SetField and AddField build "name + Separator + value". putField
 * or InsertFolded then put that text at an index, as one line or as FoldText's pieces. A field
 * that is rewritten first loses its old continuation lines through DropContinuations. ValueAt
 * reads a field back and, when UnfoldOnRead, joins its continuation lines into one value. FoldText
 * splits text on the CR LF breaks that WrapHeaderText inserts at break characters outside double
 * quotes.
 */
#include "http/header_list.h"

#include "net/protocol_text.h"
#include "platform/ascii.h"
#include "platform/errors.h"

namespace td {
namespace {

// A name that is not empty and holds no ":" can only be the whole text before a line's first
// ":"; the other names need that text found first.
bool isPlainName(std::string_view name) {
  return !name.empty() && name.find(':') == std::string_view::npos;
}

// Whether the text before the line's first ":" (empty without one) is the name. A plain name
// matches only when the byte after it is ":", so no search for the colon is needed then: every
// lookup and every field set walks the lines this way, and most lines fail that test alone.
bool lineHasNameSlowly(std::string_view line, std::string_view name, bool plain,
                       bool caseSensitive) {
  std::string_view lineName;
  if (plain) {
    // Reached only after lineHasName has seen ":" at name.size(), so this prefix is the whole text
    // before the colon.
    lineName = line.substr(0, name.size());
  } else {
    const std::size_t colon = line.find(':');
    lineName = colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
  }
  return caseSensitive ? lineName == name : ascii::equalsIgnoringCase(lineName, name);
}

inline bool lineHasName(std::string_view line, std::string_view name, bool plain,
                        bool caseSensitive) {
  // Example: name "Host" against line "Hostname: x" fails here, since line[4] is 'n'; no
  // comparison is made.
  if (plain && (line.size() <= name.size() || line[name.size()] != ':')) return false;
  return lineHasNameSlowly(line, name, plain, caseSensitive);
}

}  // namespace

const std::string& TIdHeaderList::Get(int index) const {
  if (index < 0 || index >= Count()) throw ListIndexError(index, Count());
  return lines_[static_cast<std::size_t>(index)];
}

void TIdHeaderList::Put(int index, std::string line) {
  if (index < 0 || index >= Count()) throw ListIndexError(index, Count());
  lines_[static_cast<std::size_t>(index)] = std::move(line);
}

void TIdHeaderList::Insert(int index, std::string line) {
  // Index may equal Count(), which appends.
  if (index < 0 || index > Count()) throw ListIndexError(index, Count());
  lines_.insert(lines_.begin() + index, std::move(line));
}

void TIdHeaderList::Delete(int index) {
  if (index < 0 || index >= Count()) throw ListIndexError(index, Count());
  lines_.erase(lines_.begin() + index);
}

std::string TIdHeaderList::Text() const {
  std::string text;
  for (const auto& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

bool TIdHeaderList::isContinuation(int index) const {
  if (index < 0 || index >= Count()) return false;
  const std::string& line = lines_[static_cast<std::size_t>(index)];
  // An empty line is never a continuation, so it ends a field.
  return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

std::string TIdHeaderList::NameAt(int index) const {
  const std::string& line = Get(index);
  const std::size_t colon = line.find(':');
  const std::string name = colon == std::string::npos ? std::string() : line.substr(0, colon);
  return CaseSensitiveNames ? name : UpperCase(name);
}

std::string TIdHeaderList::ValueAt(int index) const {
  if (index < 0 || index >= Count()) return {};
  const std::string& line = lines_[static_cast<std::size_t>(index)];
  const std::size_t colon = line.find(':');
  // A line without ":" has an empty name; its value starts after where the ":" would be.
  const std::size_t start =
      colon == std::string::npos ? std::min<std::size_t>(1, line.size()) : colon + 1;
  std::string value = line.substr(start);
  if (UnfoldOnRead) {
    // Example: "X: a" followed by " b" and "\tc" reads as "a b c". The walk stops at the first
    // line that does not start with a blank or TAB, or at the list's end.
    for (int next = index + 1; isContinuation(next); ++next) {
      value = TrimText(value) + " " + TrimText(lines_[static_cast<std::size_t>(next)]);
    }
  }
  return TrimText(value);
}

int TIdHeaderList::IndexOfField(std::string_view name) const {
  const bool plain = isPlainName(name);
  for (int i = 0; i < Count(); ++i) {
    if (lineHasName(lines_[static_cast<std::size_t>(i)], name, plain, CaseSensitiveNames)) {
      return i;
    }
  }
  return -1;
}

void TIdHeaderList::SetField(std::string_view name, std::string_view value) {
  // Only the first line with the name is replaced or removed; later duplicates stay. An empty
  // value with no such field changes nothing.
  int index = IndexOfField(name);
  if (!value.empty()) {
    if (index < 0) {
      // A placeholder is added so that putField can fold into it at the end, the same way it
      // rewrites a field in place.
      Add({});
      index = Count() - 1;
    }
    putField(index, name, value);
    return;
  }
  if (index >= 0) {
    // Continuations are removed before their field, so index still points at the field's line.
    if (FoldOnWrite) DropContinuations(index);
    Delete(index);
  }
}

void TIdHeaderList::AddField(std::string_view name, std::string_view value) {
  // Unlike SetField, an empty value removes nothing here.
  if (value.empty()) return;
  std::string line;
  line.reserve(name.size() + Separator.size() + value.size());
  line.append(name).append(Separator).append(value);
  if (FoldOnWrite && !fitsOneLine(line)) {
    // The placeholder becomes the last piece, and the earlier pieces are inserted before it.
    Add({});
    InsertFolded(line, Count() - 1);
    return;
  }
  if (FoldOnWrite) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  lines_.push_back(std::move(line));
}

void TIdHeaderList::putField(int index, std::string_view name, std::string_view value) {
  std::string line;
  line.reserve(name.size() + Separator.size() + value.size());
  line.append(name).append(Separator).append(value);
  if (FoldOnWrite) {
    // Without this, stale continuation lines of the old value would remain and be read as part of
    // the new one.
    DropContinuations(index);
    if (fitsOneLine(line)) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      Put(index, std::move(line));
    } else {
      InsertFolded(line, index);
    }
  } else {
    Put(index, std::move(line));
  }
}

void TIdHeaderList::ExtractAll(std::string_view name, std::vector<std::string>& destination) const {
  const bool plain = isPlainName(name);
  for (int i = 0; i < Count(); ++i) {
    // Names always match here without regard to case, whatever CaseSensitiveNames says.
    if (lineHasName(lines_[static_cast<std::size_t>(i)], name, plain, false)) {
      destination.push_back(ValueAt(i));
    }
  }
}

bool TIdHeaderList::fitsOneLine(std::string_view text) const {
  // A line shorter than the width without a line break of its own is never wrapped; most
  // header lines are, and the wrap walk is not needed for them.
  return static_cast<std::int64_t>(text.size()) < FoldWidth &&
         text.find('\r') == std::string_view::npos;
}

std::vector<std::string> TIdHeaderList::FoldText(std::string_view text) const {
  if (fitsOneLine(text)) {
    std::string piece(text);
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    return {std::move(piece)};
  }
  // The break text ends in a blank, so every piece after the first starts with one and
  // isContinuation accepts it.
  const std::string wrapped = WrapHeaderText(text, "\r\n ", "\t ,", FoldWidth);
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start < wrapped.size()) {
    std::size_t end = wrapped.find("\r\n", start);
    if (end == std::string::npos) end = wrapped.size();
    std::string piece = wrapped.substr(start, end - start);
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    pieces.push_back(std::move(piece));
    // Skips the two bytes of the CR LF.
    start = end + 2;
  }
  // Empty input still gives one empty piece, so InsertFolded always has a last piece to put.
  if (pieces.empty()) pieces.emplace_back();
  return pieces;
}

void TIdHeaderList::InsertFolded(std::string_view text, int index) {
  std::vector<std::string> pieces = FoldText(text);
  // Example: for pieces A, B, C, Put gives [C], then inserting B and A at the same index gives [A,
  // B, C].
  Put(index, std::move(pieces.back()));
  for (auto piece = pieces.rbegin() + 1; piece != pieces.rend(); ++piece) {
    Insert(index, std::move(*piece));
  }
}

void TIdHeaderList::DropContinuations(int index) {
  while (isContinuation(index + 1)) Delete(index + 1);
}

std::string TIdHeaderList::WrapHeaderText(std::string_view line, std::string_view breakText,
                                          std::string_view breakChars, int width) {
  // Positions are 1-based, as in the description of the wrapping rule: at(p) is line[p - 1].
  const auto length = static_cast<std::int64_t>(line.size());
  const auto at = [&](std::int64_t p) { return line[static_cast<std::size_t>(p - 1)]; };
  const auto isBreakChar = [&](char c) { return breakChars.find(c) != std::string_view::npos; };
  const auto slice = [&](std::int64_t from, std::int64_t to) {
    if (to < from) return std::string();
    return std::string(
        line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)));
  };
  // col counts the columns on the current output line, linePos is where that line starts, and
  // breakPos is the last place it may end.
  std::int64_t col = 1;
  std::int64_t pos = 1;
  std::int64_t linePos = 1;
  std::int64_t breakPos = 0;
  bool quoted = false;
  bool existingBreak = false;
  std::string result;
  while (pos <= length) {
    const char c = at(pos);
    // A break text already in the input ends the output line there, even inside the width.
    if (!breakText.empty() && c == breakText.front()) {
      if (!quoted) {
        existingBreak =
            TextIsSame(line.substr(static_cast<std::size_t>(pos - 1), breakText.size()), breakText);
        if (existingBreak) {
          pos += static_cast<std::int64_t>(breakText.size()) - 1;
          breakPos = pos;
        }
      }
    } else if (isBreakChar(c)) {
      if (!quoted) breakPos = pos;
    } else if (c == '"') {
      quoted = !quoted;
    }
    ++pos;
    ++col;
    // A break is made only outside quotes and after a break character beyond the line's start, so
    // a line without one is never cut.
    if (!quoted && (existingBreak || (col > width && breakPos > linePos))) {
      col = pos - breakPos;
      // The slice runs through the break character, so a comma stays at the end of the first line.
      result += slice(linePos, breakPos);
      if (c != '"') {
        while (pos <= length && (isBreakChar(at(pos)) || at(pos) == '\r' || at(pos) == '\n')) {
          ++pos;
        }
      }
      // An existing break is not doubled, and no break text is added when no text follows.
      if (!existingBreak && pos < length) result += breakText;
      ++breakPos;
      linePos = breakPos;
      existingBreak = false;
    }
  }
  // Whatever follows the last break goes out unwrapped.
  result += slice(linePos, length);
  return result;
}

}  // namespace td
