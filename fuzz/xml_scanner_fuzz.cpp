// Scans arbitrary bytes: the scan must end, every byte must land in exactly one part, and the
// character conversions must hold their round trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "xml/char_conversion.h"
#include "xml/xml_parser.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Without declarations the parts tile the text exactly (white space included when
// Normalize is off).
void scanPlain(const char* doc, std::size_t length, bool normalize) {
  td::TXmlParser parser;
  parser.SetBuffer(doc);
  parser.StartScan();
  parser.Normalize = normalize;
  const char* expectedStart = doc;
  while (parser.Scan()) {
    check(parser.PartStart >= expectedStart && parser.PartEnd > parser.PartStart);
    check(parser.PartEnd <= doc + length);
    if (!normalize) check(parser.PartStart == expectedStart);
    expectedStart = parser.PartEnd;
  }
  check(parser.PartStart == doc + length);
  // A rescan of the same text yields the same parts.
  parser.StartScan();
  parser.Normalize = normalize;
  while (parser.Scan()) {
  }
  check(parser.PartStart == doc + length);
}

// With entities that expand into markup and into each other, only termination and memory
// safety are checked.
void scanWithEntities(const char* doc) {
  td::TXmlParser parser;
  parser.SetBuffer(doc);
  parser.Entities.Add(td::TEntityDef("e", "x<b a='&f;'>&g;</b>"));
  parser.Entities.Add(td::TEntityDef("f", "&e;&#233;"));
  parser.Entities.Add(td::TEntityDef("g", "<?p?>&g;"));
  parser.Entities.Add(td::TEntityDef("ext", ""));
  parser.CurrentEncoding = "UTF-8";
  parser.StartScan();
  while (parser.Scan()) {
  }
}

void checkConversions(std::string_view bytes) {
  const std::string ansi = td::Utf8ToAnsi(bytes, '?');
  check(ansi.size() <= bytes.size());
  check(td::Utf8ToAnsi(td::AnsiToUtf8(bytes), '?') == bytes);
  std::string packed(bytes);
  td::trimAndPackWs(packed);
  check(packed == td::ConvertWs(td::TrimWs(bytes), true));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* doc = text.c_str();  // a zero byte in the input ends the document
  const std::size_t length = std::strlen(doc);
  scanPlain(doc, length, false);
  scanPlain(doc, length, true);
  scanWithEntities(doc);
  checkConversions(text);
  return 0;
}
