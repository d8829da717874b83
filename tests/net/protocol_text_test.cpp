/*
 * Covers the text helpers the protocol code uses. SplitOff cuts a head off a string at a
 * delimiter. The search functions return 1-based positions, with 0 for absent. ParseDecimal
 * accepts only strict decimal integers. The host checks sort dotted quads from host names, and
 * ResolveRelativePath joins a base path with a relative one. Case-insensitive comparisons fold
 * only ASCII letters.
 */
#include "net/protocol_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace td {
namespace {

TEST(ProtocolTextSplitOff, CutsAtTheFirstDelimiter) {
  struct Case {
    const char* text;
    const char* delimiter;
    bool remove;
    bool caseSensitive;
    const char* head;
    const char* rest;
  };
  // SplitOff returns the text before the first delimiter. When remove is true it leaves only what
  // follows the delimiter in the source, and when false the source is untouched. If the delimiter
  // is absent the whole text is the head, and a removing call empties the source. A case-sensitive
  // search for "boundary" misses "BOUNDARY".
  const Case cases[] = {
      {"a:b:c", ":", true, true, "a", "b:c"},
      {"abc", ":", true, true, "abc", ""},
      {"a:b:c", ":", false, true, "a", "a:b:c"},
      {"abc", ":", false, true, "abc", "abc"},
      {"key\r\n\r\nbody", "\r\n\r\n", true, true, "key", "body"},
      {"xxBOUNDARYyy", "boundary", true, false, "xx", "yy"},
      {"xxBOUNDARYyy", "boundary", true, true, "xxBOUNDARYyy", ""},
      {":lead", ":", true, true, "", "lead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + c.delimiter);
    std::string text = c.text;
    EXPECT_EQ(SplitOff(text, c.delimiter, c.remove, c.caseSensitive), c.head);
    EXPECT_EQ(text, c.rest);
  }
}

TEST(ProtocolTextSearch, PositionsAreOneBasedAndZeroWhenAbsent) {
  // An empty needle is never found, so the result is 0, not 1.
  EXPECT_EQ(FindText("b", "abc"), 2u);
  EXPECT_EQ(FindText("x", "abc"), 0u);
  EXPECT_EQ(FindText("", "abc"), 0u);

  EXPECT_EQ(LastPosition("/", "a/b/c"), 4u);
  // A search backward from position 3 looks only at "a/b", so it finds the slash at 2.
  EXPECT_EQ(LastPosition("/", "a/b/c", 3), 2u);
  // LastPosition folds case by default: "B" matches the final "b" at 4.
  EXPECT_EQ(LastPosition("B", "abcb"), 4u);
  EXPECT_EQ(LastPosition("xyz", "ab"), 0u);

  const char block[] = {'a', 'b', '\0', 'c', 'd'};
  // FindInMemory works on a raw block with an explicit length, so the embedded zero byte is
  // searchable: "\0c" is found at 3. A needle longer than the block, or one running past its end
  // like "de", gives 0.
  EXPECT_EQ(FindInMemory(std::string_view("cd"), block, sizeof block), 4u);
  EXPECT_EQ(FindInMemory(std::string_view("\0c", 2), block, sizeof block), 3u);
  EXPECT_EQ(FindInMemory("", block, sizeof block), 0u);
  EXPECT_EQ(FindInMemory("abcdef", block, sizeof block), 0u);
  EXPECT_EQ(FindInMemory("de", block, sizeof block), 0u);

  const std::vector<std::string> list = {"GET", "Post", "HEAD"};
  // IndexInTextList returns a 0-based index or -1, unlike the 1-based positions above. The bool
  // asks for case-sensitive matching, so "POST" matches "Post" only when it is false.
  EXPECT_EQ(IndexInTextList("POST", list, false), 1);
  EXPECT_EQ(IndexInTextList("POST", list, true), -1);
  EXPECT_EQ(IndexInTextList("HEAD", list, true), 2);
}

TEST(ProtocolTextSearch, CaseFoldingIgnoresTheLocaleAndNonAsciiBytes) {
  // Under a Turkish locale "i" would fold to a dotted capital; protocol text must not.
  EXPECT_EQ(LastPosition("CLOSE", "keep-alive, close"), 13u);
  EXPECT_EQ(IndexInTextList("title", {"TITLE"}, false), 0);
  // Bytes outside ASCII are compared as they are, so these two differing non-ASCII bytes never
  // match, even without case sensitivity.
  EXPECT_EQ(IndexInTextList("\xe9", {"\xc9"}, false), -1);
}

TEST(ProtocolTextNumbers, ParseDecimalTakesOnlyPlainDecimal) {
  // Only an optional minus followed by digits that fit the result is accepted. A plus sign,
  // spaces, a hex prefix, an exponent, a fraction or too many digits give an empty optional.
  EXPECT_EQ(ParseDecimal("0"), 0);
  EXPECT_EQ(ParseDecimal("-12"), -12);
  EXPECT_EQ(ParseDecimal("010"), 10);  // never octal
  for (const char* bad :
       {"", "-", "+1", " 1", "1 ", "0x10", "1e3", "1.0", "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseDecimal(bad).has_value());
  }
}

TEST(ProtocolTextHosts, DottedQuadsAndHostNames) {
  struct Case {
    const char* text;
    bool dottedQuad;
    bool hostName;
  };
  // IsDottedQuad trims spaces and needs at least four numeric dotted parts, each at most 255.
  // IsHostNameText rejects a leading dot, and per these cases it accepts empty text and any other
  // text that is not a dotted quad.
  const Case cases[] = {
      {"10.0.0.1", true, false},  {" 10.0.0.1 ", true, false}, {"256.1.1.1", false, true},
      {"1.2.3", false, true},     {"a.b.c.d", false, true},    {"1.2.3.4.5", true, false},
      {"1.-2.3.4", false, true},  {"0x1.2.3.4", false, true},  {"server", false, true},
      {".example", false, false}, {"", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsDottedQuad(c.text), c.dottedQuad);
    EXPECT_EQ(IsHostNameText(c.text), c.hostName);
  }
  // DomainPart drops the first label and keeps the leading dot, and returns a dotless name whole.
  // LastChars clamps a count beyond the length, and a negative count yields the whole text.
  EXPECT_EQ(DomainPart("www.example.org"), ".example.org");
  EXPECT_EQ(DomainPart("localhost"), "localhost");
  EXPECT_EQ(LastChars("abcdef", 2), "ef");
  EXPECT_EQ(LastChars("abc", 5), "abc");
  EXPECT_EQ(LastChars("abc", -1), "abc");
}

TEST(ProtocolTextPaths, ResolveRelativePath) {
  struct Case {
    const char* base;
    const char* path;
    const char* expected;
  };
  // With '/' as the separator, each ".." climbs one level and a path starting with "/" replaces
  // the base. Doubled slashes in the base collapse, "." and "..x" are kept literally, and a
  // missing slash between base and path is added, so "/a/b" + "c" gives "/a/b/c".
  const Case cases[] = {
      {"/dir/", "../x.html", "/x.html"},
      {"/a/b", "c", "/a/b/c"},
      {"/a/b/", "./c", "/a/b/./c"},
      {"", "x/", "x/"},
      {"/a/b/", "/abs", "/abs"},
      {"/a//b/", "c", "/a/b/c"},
      {"/a/b/c/", "../../d", "/a/d"},
      {"/a/b/", "..x/y", "/a/b/..x/y"},
      {"/a/b/", "..", "/a"},
      {"/a/b/", "", "/a/b/"},
      {"/a/b/", "c/", "/a/b/c/"},
      {"a", "b", "a/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.path);
    EXPECT_EQ(ResolveRelativePath(c.base, c.path, '/'), c.expected);
  }
}

}  // namespace
}  // namespace td
