#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace td {

// Text helpers for protocol lines. Positions are 1-based and 0 means "not found"; case is
// folded for ASCII letters only, so the process locale never changes a match.

// Equal when ASCII letters are folded; other bytes must match exactly.
bool TextIsSame(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Without the blanks and control characters at either end.
std::string TrimText(std::string_view text);

// First occurrence of sub in text; 0 when absent or sub is empty.
std::size_t FindText(std::string_view sub, std::string_view text);

// The part of text before the first delimiter. With remove, text loses that part and the
// delimiter; when the delimiter is absent the whole text is returned (and text becomes empty).
std::string SplitOff(std::string& text, std::string_view delimiter, bool remove = true,
                     bool caseSensitive = true);
std::string SplitOffIgnoringCase(std::string& text, std::string_view delimiter, bool remove);

// Last occurrence of sub (ignoring case) that starts at or before start; start -1 means the
// end of text.
std::size_t LastPosition(std::string_view sub, std::string_view text, std::int64_t start = -1);

// Index from 0 of the first element equal to text, else -1.
int IndexInTextList(std::string_view text, const std::vector<std::string>& list,
                    bool caseSensitive);

// First occurrence of bytes in the block; 0 when bytes is empty, longer than the block or
// absent.
std::size_t FindInMemory(std::string_view bytes, const void* block, std::size_t blockSize);

// The last n characters; the whole text when n is negative or longer than the text.
std::string LastChars(std::string_view text, std::int64_t n);

// ASCII decimal with an optional "-", nothing else (no blanks, no "+", no octal or hex).
std::optional<std::int64_t> ParseDecimal(std::string_view text);

// Four dot-separated decimal values 0 to 255 after trimming blanks; text after the fourth
// value is not examined.
bool IsDottedQuad(std::string_view text);
// A name rather than an address: not a dotted quad and not starting with ".".
bool IsHostNameText(std::string_view text);
// From the first "." (included) to the end; the whole name when it has no ".".
std::string DomainPart(std::string_view hostName);

// Resolves path against base: "." segments stay, ".." removes the segment before it, runs of
// the delimiter collapse. A path that starts with the delimiter is returned unchanged.
std::string ResolveRelativePath(std::string_view base, std::string_view path, char delimiter = '/');

}  // namespace td
