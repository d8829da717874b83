// Scans arbitrary bytes: the scan must end, every byte must land in exactly one part, entity
// expansion must stay within its budget, every DOCTYPE report must point at live records, and
// text must come out as UTF-8, and the character conversions must hold their round trip.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/utf8.h"
#include "xml/char_conversion.h"
#include "xml/xml_parser.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Touches what each report points at, so a record or text freed too early shows up.
class CheckingParser : public td::TXmlParser {
 public:
  std::size_t touched = 0;

  void DtdElementFound(const td::TDtdElementRec& element) override {
    check(element.Start != nullptr && element.Final != nullptr);
    switch (element.ElementType) {
      case td::deElement:
      case td::deAttList:
        touched += element.ElemDef->Name.size() + element.ElemDef->Definition.size();
        for (const td::TAttrDef& attr : *element.ElemDef) touched += attr.Value.size();
        break;
      case td::deEntity:
        touched += element.EntityDef->Name.size() + element.EntityDef->Value.size();
        break;
      case td::deNotation:
        touched += element.NotationDef->Value.size();
        break;
      case td::dePI:
        touched += std::strlen(element.Target) + std::strlen(element.Content);
        touched += static_cast<std::size_t>(element.Attributes->Count());
        break;
      case td::deComment:
        check(element.Final >= element.Start);
        touched += std::string_view(element.Start,
                                    static_cast<std::size_t>(element.Final - element.Start + 1))
                       .size();
        break;
      case td::deError:
        touched += static_cast<unsigned char>(*element.ErrorPos);
        break;
    }
  }
};

// Until the document declares a general entity, the parts tile the text exactly (white space
// included when Normalize is off). Text produced by entities never exceeds the document plus
// the expansion budget, three times over: every byte of text read yields at most three bytes
// of UTF-8 (an invalid byte becomes U+FFFD, a code page's byte its character). Text and
// attribute values are always UTF-8.
void scanDocument(const char* doc, std::size_t length, bool normalize) {
  CheckingParser parser;
  parser.SetBuffer(doc);
  for (int pass = 0; pass < 2; ++pass) {  // a rescan yields the same parts
    parser.StartScan();
    parser.Normalize = normalize;
    const char* expectedStart = doc;
    std::size_t content = 0;
    while (parser.Scan()) {
      const td::TPartType type = parser.PartType;
      if (type == td::ptContent || type == td::ptCData || type == td::ptPI) {
        content += parser.PartContent.size();
      }
      if (type == td::ptContent || type == td::ptCData) {
        check(td::utf8::isValid(parser.PartContent));
      }
      if (type == td::ptStartTag || type == td::ptEmptyTag) {
        for (const td::TAttr& attr : parser.PartAttributes) check(td::utf8::isValid(attr.Value));
      }
      if (!parser.Entities.empty()) continue;
      check(parser.PartStart >= expectedStart && parser.PartEnd > parser.PartStart);
      check(parser.PartEnd <= doc + length);
      if (!normalize) check(parser.PartStart == expectedStart);
      expectedStart = parser.PartEnd;
    }
    check(parser.PartStart == doc + length);
    check(content <= 3 * (length + std::max<std::size_t>(1u << 20, 10 * length)));
  }
}

// With entities that expand into markup and into each other, only termination and memory
// safety are checked.
void scanWithEntities(const char* doc) {
  td::TXmlParser parser;
  parser.SetBuffer(doc);
  parser.Entities.Add(td::TEntityDef("e", "x<b a='&f;'>&g;</b>"));
  parser.Entities.Add(td::TEntityDef("f", "&e;&#233;"));
  parser.Entities.Add(td::TEntityDef("g", "<?p?>&g;"));
  td::TEntityDef external("ext", "");
  external.SystemId = "ext.xml";
  parser.Entities.Add(external);
  parser.CurrentEncoding = "UTF-8";
  parser.StartScan();
  while (parser.Scan()) {
  }
}

void checkConversions(std::string_view bytes) {
  const std::string ansi = td::Utf8ToAnsi(bytes, '?');
  check(ansi.size() <= bytes.size());
  check(td::Utf8ToAnsi(td::AnsiToUtf8(bytes), '?') == bytes);
  std::string replaced;
  td::utf8::appendReplacingInvalid(replaced, bytes);
  check(td::utf8::isValid(replaced));
  check((replaced == bytes) == td::utf8::isValid(bytes));
  std::string packed(bytes);
  td::trimAndPackWs(packed);
  check(packed == td::ConvertWs(td::TrimWs(bytes), true));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* doc = text.c_str();  // a zero byte in the input ends the document
  const std::size_t length = std::strlen(doc);
  scanDocument(doc, length, false);
  scanDocument(doc, length, true);
  scanWithEntities(doc);
  checkConversions(text);
  return 0;
}
