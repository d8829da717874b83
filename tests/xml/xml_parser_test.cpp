#include "xml/xml_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace td {
namespace {

struct Part {
  TPartType type;
  std::string name;
  std::string content;
  std::string attributes;  // "name=value;" in list order
  std::string text;        // the characters of the part, when they lie in one text

  bool operator==(const Part&) const = default;
};

void PrintTo(const Part& part, std::ostream* out) {
  *out << "{" << CPartType_Name[part.type] << " name=" << testing::PrintToString(part.name)
       << " content=" << testing::PrintToString(part.content) << " attrs=" << part.attributes
       << " text=" << testing::PrintToString(part.text) << "}";
}

std::string attributesOf(const TAttrList& list) {
  std::string out;
  for (const TAttr& attr : list) out += attr.Name + "=" + attr.Value + ";";
  return out;
}

std::vector<Part> scanAll(TXmlParser& parser) {
  std::vector<Part> parts;
  const char* doc = parser.GetDocBuffer();
  const char* docEnd = doc + std::strlen(doc);
  const auto inDocument = [&](const char* p) {
    return !std::less<const char*>()(p, doc) && !std::less<const char*>()(docEnd, p);
  };
  parser.StartScan();
  while (parser.Scan()) {
    Part part{parser.PartType, parser.PartName, parser.PartContent,
              attributesOf(parser.PartAttributes), ""};
    if (inDocument(parser.PartStart) && inDocument(parser.PartEnd)) {
      part.text.assign(parser.PartStart, parser.PartEnd);
    }
    parts.push_back(part);
    if (parts.size() > 10000) break;
  }
  return parts;
}

// Scans a heap copy of exactly the document's size, so a read past its terminator is caught
// by the address sanitizer.
std::vector<Part> scan(std::string_view document, bool normalize = true) {
  auto text = std::make_unique<char[]>(document.size() + 1);
  std::memcpy(text.get(), document.data(), document.size());
  text[document.size()] = '\0';
  TXmlParser parser;
  parser.SetBuffer(text.get());
  parser.Normalize = normalize;
  return scanAll(parser);
}

TEST(XmlParser, DisplayNames) {
  EXPECT_EQ(CPartType_Name[ptNone], "");
  EXPECT_EQ(CPartType_Name[ptDtdc], "DTD Declaration");
  EXPECT_EQ(CPartType_Name[ptContent], "Text");
  EXPECT_EQ(CPartType_Name[ptCData], "CDATA");
  EXPECT_EQ(CValueType_Name[vtDefault], "Default");
  EXPECT_EQ(CAttrType_Name[atEnumeration], "Enumeration");
}

TEST(XmlParser, EachPartTypeWithItsFields) {
  const auto parts = scan(
      "<?xml version='1.0' encoding='ISO-8859-1' standalone=\"yes\"?>"
      "<!DOCTYPE methodResponse SYSTEM 'a>b' [<!ENTITY x '>]'><!-- ] > --><?p ]>?>]>"
      "<!-- c -->"
      "<?t d?>"
      "<a b='1' c=\"x>y\" d=1>text</a>"
      "<e/><f /><g h='2'/>"
      "<![CDATA[a&amp;<b>]]>"
      "<!unknown>");
  const std::vector<Part> expected = {
      {ptXmlProlog, "", "", "encoding=ISO-8859-1;standalone=yes;version=1.0;",
       "<?xml version='1.0' encoding='ISO-8859-1' standalone=\"yes\"?>"},
      {ptDtdc, "", "", "",
       "<!DOCTYPE methodResponse SYSTEM 'a>b' [<!ENTITY x '>]'><!-- ] > --><?p ]>?>]>"},
      {ptComment, "", "", "", "<!-- c -->"},
      {ptPI, "t", " d", "", "<?t d?>"},
      {ptStartTag, "a", "", "b=1;c=x>y;", "<a b='1' c=\"x>y\" d=1>"},
      {ptContent, "a", "text", "b=1;c=x>y;", "text"},
      {ptEndTag, "a", "", "", "</a>"},
      {ptEmptyTag, "e", "", "", "<e/>"},
      {ptEmptyTag, "f", "", "", "<f />"},
      {ptEmptyTag, "g", "", "h=2;", "<g h='2'/>"},
      {ptCData, "g", "a&amp;<b>", "h=2;", "<![CDATA[a&amp;<b>]]>"},
      {ptStartTag, "!unknown", "", "", "<!unknown>"},
  };
  ASSERT_EQ(parts.size(), expected.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(i);
    // Fields a part type does not set keep the previous part's values; compare the rest.
    const TPartType type = expected[i].type;
    EXPECT_EQ(parts[i].type, type);
    EXPECT_EQ(parts[i].text, expected[i].text);
    if (type == ptComment || type == ptDtdc) continue;
    EXPECT_EQ(parts[i].name, expected[i].name);
    EXPECT_EQ(parts[i].attributes, expected[i].attributes);
    if (type == ptPI || type == ptContent || type == ptCData || type == ptXmlProlog) {
      EXPECT_EQ(parts[i].content, expected[i].content);
    }
  }
}

TEST(XmlParser, PrologSettingsAndDoctypeRoot) {
  const std::string doc =
      "<?xml version=\"1.0\" encoding=\"iso-8859-1\" standalone='no'?>\n"
      "<!DOCTYPE methodResponse>\n<methodResponse/>";
  TXmlParser parser;
  parser.SetBuffer(doc.c_str());
  const auto parts = scanAll(parser);
  EXPECT_EQ(parser.XmlVersion, "1.0");
  EXPECT_EQ(parser.Encoding, "iso-8859-1");
  EXPECT_EQ(parser.CurrentEncoding, "ISO-8859-1");
  EXPECT_FALSE(parser.Standalone);
  EXPECT_EQ(parser.RootElementName, "methodResponse");
  ASSERT_NE(parser.DtdcEnd, nullptr);
  EXPECT_EQ(*parser.DtdcEnd, '>');
  EXPECT_EQ(parser.SourceName, "<REFERENCE>");
  // A rescan takes the DOCTYPE's end from the first analysis and yields the same parts.
  EXPECT_EQ(scanAll(parser), parts);
}

TEST(XmlParser, EveryDoctypeEndsAndNoneIsReentered) {
  const auto parts = scan("<!DOCTYPE a><!DOCTYPE b [<!ENTITY c 'x'>]><d/>");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].text, "<!DOCTYPE a>");
  EXPECT_EQ(parts[1].text, "<!DOCTYPE b [<!ENTITY c 'x'>]>");
  EXPECT_EQ(parts[2].name, "d");
  // An identifier without a literal must not carry the DOCTYPE past its ">".
  const auto bare = scan("<!DOCTYPE a SYSTEM><b/><!DOCTYPE c PUBLIC 'p'>");
  ASSERT_EQ(bare.size(), 3u);
  EXPECT_EQ(bare[0].text, "<!DOCTYPE a SYSTEM>");
  EXPECT_EQ(bare[2].text, "<!DOCTYPE c PUBLIC 'p'>");
}

TEST(XmlParser, ProcessingInstructionsAndProlog) {
  struct Case {
    const char* doc;
    TPartType type;
    const char* name;
    const char* content;
  } cases[] = {
      {"<?xml-stylesheet href='a'?>", ptPI, "xml-stylesheet", " href='a'"},
      {"<?xml?>", ptPI, "xml", ""},
      {"<?xml\tversion='1.0'?>", ptXmlProlog, "", ""},
      {"<?"
       "?>",
       ptPI, "?", ""},  // the "?>" begins inside the target
      {"<?t?>", ptPI, "t", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    const auto parts = scan(c.doc);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].type, c.type);
    EXPECT_EQ(parts[0].name, c.name);
    EXPECT_EQ(parts[0].content, c.content);
    EXPECT_EQ(parts[0].text, c.doc);
  }
}

TEST(XmlParser, ReferencesInContent) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"&lt;&#65;&#x42;&quot;&apos;&gt;&amp;", "<AB\"'>&"},
      {"&#xZZ;|&#;|&#x;|&#-1;|&#6 5;", " | | | | "},
      {"&#233;&#8364;&#x2122;", "\xC3\xA9\xE2\x82\xAC\xE2\x84\xA2"},
      {"&#x1F600;&#x10FFFF;", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},  // supplementary planes
      {"&#xFDD0;&#9;&#xD;", "\xEF\xB7\x90\t\r"},  // non-characters and blanks are XML text
      // No XML character: a surrogate, U+FFFE, U+FFFF, beyond U+10FFFF (no overflow either),
      // C0 controls; each gives U+FFFD.
      {"&#xD800;&#xFFFE;&#xFFFF;&#x110000;&#99999999999999999999;&#0;&#27;",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"&nbsp;&;", "nbsp"},
      {"a & b", "a  b"},  // no ";" anywhere after the "&": the "&" goes
      {"a &amp;lt; b", "a &lt; b"},
      {"&LT;", "LT"},
      // An undeclared name is kept, its invalid bytes replaced as anywhere else in the text.
      {"&\xC2\xC2x;", "\xEF\xBF\xBD\xEF\xBF\xBDx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const auto parts = scan(std::string("<a>") + c.in + "</a>", false);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].content, c.out);
    EXPECT_EQ(parts[1].text, c.in);
  }
}

TEST(XmlParser, ReferencesAndWhiteSpaceInAttributes) {
  struct Case {
    const char* value;
    std::string out;
  } cases[] = {
      {"a&lt;b&#65;&#x42;", "a<bAB"},
      {"&nbsp;&;&#;&#x;x&", std::string("&nbsp;&; ") + '\0' + "x&"},
      {"&amp;#65;", "&#65;"},  // what a reference produced is not read again
      {"&#8364;&#x1F600;&#1;", "\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD"},
      {"a\tb\r\n c", "a b   c"},  // every white-space character becomes a space, unpacked
      {"&#10;", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto parts = scan(std::string("<a v=\"") + c.value + "\"/>");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].attributes, "v=" + c.out + ";");
  }
}

TEST(XmlParser, AttributeListIsSortedAndKeepsDuplicates) {
  const auto parts = scan("<a z='1' b='2' z='3' m='4' = 'lost' 9='5'>");
  ASSERT_EQ(parts.size(), 1u);
  // The later of two equal names comes first; an "=" where a name should begin ends the list.
  EXPECT_EQ(parts[0].attributes, "b=2;m=4;z=3;z=1;");
  TAttrList list;
  const char text[] = " x='1' y=\"2\"/>";
  EXPECT_EQ(*list.Analyze(text), '/');
  EXPECT_EQ(list.Value("y"), "2");
  EXPECT_EQ(list.Value("none"), "");
  EXPECT_EQ(list.Name(5), "");
  EXPECT_EQ(list.Node(-1), nullptr);
}

TEST(XmlParser, NormalizeTrimsAndPacksText) {
  const std::string doc = "<a>\r\n  </a><b> x  y </b><c>\t</c>";
  const auto raw = scan(doc, false);
  ASSERT_EQ(raw.size(), 9u);
  EXPECT_EQ(raw[1].type, ptContent);
  EXPECT_EQ(raw[1].content, "\r\n  ");
  EXPECT_EQ(raw[4].content, " x  y ");
  const auto normalized = scan(doc, true);
  ASSERT_EQ(normalized.size(), 7u);  // white space alone is no part
  EXPECT_EQ(normalized[3].content, "x y");
  // Loading resets Normalize.
  TXmlParser parser;
  parser.Normalize = false;
  parser.LoadFromBuffer(doc.c_str());
  EXPECT_TRUE(parser.Normalize);
  EXPECT_EQ(parser.SourceName, "<MEM>");
}

// Blanks that end at a tag are passed over; blanks before a reference, a blank-looking run
// with another control character, text around the blanks and the blanks at the end stay.
TEST(XmlParser, SkipBlankTextPassesOverBlanksBeforeATag) {
  const std::string doc = "<a>\r\n\t <b> x </b> &amp;\n<c>\x01 </c>  <d/>  ";
  auto text = std::make_unique<char[]>(doc.size() + 1);
  std::memcpy(text.get(), doc.c_str(), doc.size() + 1);
  TXmlParser parser;
  parser.SetBuffer(text.get());
  parser.Normalize = false;
  parser.SkipBlankText = true;
  std::vector<std::string> contents;
  std::vector<std::string> tags;
  for (const Part& part : scanAll(parser)) {
    if (part.type == ptContent) contents.push_back(part.content);
    if (part.type != ptContent) tags.push_back(part.text);
  }
  EXPECT_EQ(contents, (std::vector<std::string>{" x ", " &\n", "\x01 ", "  "}));
  EXPECT_EQ(tags, (std::vector<std::string>{"<a>", "<b>", "</b>", "<c>", "</c>", "<d/>"}));
  // Clearing turns it off again.
  parser.Clear();
  EXPECT_FALSE(parser.SkipBlankText);
}

// With TagNamesAsText a tag names itself only in PartNameText, and a declared default still
// finds its element by that name.
TEST(XmlParser, TagNamesAsTextLeavesPartNameAlone) {
  const std::string doc = "<!DOCTYPE r [<!ATTLIST e a CDATA 'v'>]><r><e/></r>";
  TXmlParser parser;
  parser.SetBuffer(doc.c_str());
  parser.TagNamesAsText = true;
  parser.StartScan();
  std::vector<std::string> names;
  std::string defaults;
  while (parser.Scan()) {
    if (parser.PartType == ptStartTag || parser.PartType == ptEmptyTag ||
        parser.PartType == ptEndTag) {
      EXPECT_EQ(parser.PartName, "");
      names.emplace_back(parser.PartNameText);
      defaults += attributesOf(parser.PartAttributes);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"r", "e", "r"}));
  EXPECT_EQ(defaults, "a=v;");
}

// Every text comes out as UTF-8, whatever the document was written in.
TEST(XmlParser, EncodingDecidesConversion) {
  const std::string utf8Body = "<a t='caf\xC3\xA9 &#8364;'>caf\xC3\xA9 \xE2\x82\xAC &#937;</a>";
  const std::string latinBody = "<a t='caf\xE9 &#8364;'>caf\xE9 \x80 &#937;</a>";
  const std::string utf8Text = "caf\xC3\xA9 \xE2\x82\xAC \xCE\xA9";
  const std::string utf8Attribute = "caf\xC3\xA9 \xE2\x82\xAC";
  struct Case {
    std::string prolog;
    std::string body;
    std::string text;
    std::string attribute;
  } cases[] = {
      {"<?xml version='1.0' encoding='UTF-8'?>", utf8Body, utf8Text, utf8Attribute},
      {"<?xml version='1.0' encoding='utf8'?>", utf8Body, utf8Text, utf8Attribute},
      {"<?xml version='1.0'?>", utf8Body, utf8Text, utf8Attribute},
      {"", utf8Body, utf8Text, utf8Attribute},
      // ISO-8859-1 byte for byte: 0x80 is the control U+0080, not the euro sign.
      {"<?xml version='1.0' encoding='iso-8859-1'?>", latinBody, "caf\xC3\xA9 \xC2\x80 \xCE\xA9",
       utf8Attribute},
      {"<?xml version='1.0' encoding='windows-1252'?>", latinBody, utf8Text, utf8Attribute},
      // Declared ASCII but not: its bytes decide, once for the whole document.
      {"<?xml version='1.0' encoding='US-ASCII'?>", utf8Body, utf8Text, utf8Attribute},
      {"<?xml version='1.0' encoding='us-ascii'?>", latinBody, utf8Text, utf8Attribute},
      // An encoding the scanner does not read is taken as UTF-8, its invalid bytes replaced.
      {"<?xml version='1.0' encoding='EBCDIC-US'?>", latinBody,
       "caf\xEF\xBF\xBD \xEF\xBF\xBD \xCE\xA9", "caf\xEF\xBF\xBD \xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prolog + c.body);
    TXmlParser parser;
    const std::size_t textStart = c.body.find('>') + 1;
    const std::string cdata = c.body.substr(textStart, c.body.find(" &#937;") - textStart);
    const std::string doc = c.prolog + c.body + "<![CDATA[" + cdata + "]]>";
    parser.SetBuffer(doc.c_str());
    const auto parts = scanAll(parser);
    ASSERT_GE(parts.size(), 4u);
    const std::size_t tag = c.prolog.empty() ? 0 : 1;
    EXPECT_EQ(parts[tag].attributes, "t=" + c.attribute + ";");
    EXPECT_EQ(parts[tag + 1].content, c.text);
    EXPECT_EQ(parts.back().content, c.text.substr(0, c.text.rfind(' ')));
  }
  EXPECT_TRUE(TXmlParser::IsSupportedEncoding("latin1"));
  EXPECT_TRUE(TXmlParser::IsSupportedEncoding(""));
  EXPECT_FALSE(TXmlParser::IsSupportedEncoding("UTF-16"));
}

// Invalid UTF-8 costs one U+FFFD per maximal subpart, and nothing around it is lost.
TEST(XmlParser, InvalidSequencesAreReplacedAndTheRestKept) {
  const auto parts = scan("<a v='x\xC0\xAFy'>caf\xC3 \xF0\x9F\x98<b/>\xED\xA0\x80 end</a>", false);
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[0].attributes, "v=x\xEF\xBF\xBD\xEF\xBF\xBDy;");
  EXPECT_EQ(parts[1].content, "caf\xEF\xBF\xBD \xEF\xBF\xBD");
  EXPECT_EQ(parts[3].content, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end");
}

TEST(XmlParser, UnterminatedConstructsRunToTheEnd) {
  struct Case {
    const char* doc;
    TPartType type;
  } cases[] = {
      {"<!-- open", ptComment},
      {"<?pi open", ptPI},
      {"<?xml version='1.0'", ptXmlProlog},
      {"<![CDATA[open", ptCData},
      {"<a b='open>", ptStartTag},
      {"<a b", ptStartTag},
      {"<", ptStartTag},
      {"</", ptEndTag},
      {"<?", ptPI},
      {"<!", ptStartTag},
      {"<!DOCTYPE a [ <!ENTITY b 'x", ptDtdc},
      {"<!DOCTYPE a SYSTEM 'x", ptDtdc},
      {"<!DOCTYPE", ptDtdc},
      {"</a/", ptEmptyTag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    const auto parts = scan(std::string("x") + c.doc, false);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].type, c.type);
    EXPECT_EQ(parts[1].text, c.doc);
  }
  EXPECT_EQ(scan("<![CDATA[open")[0].content, "open");
  EXPECT_EQ(scan("<a b='open")[0].attributes, "b=open;");
}

// Every byte lands in exactly one part, in order, and the scan ends.
TEST(XmlParser, PartsCoverMalformedInput) {
  const char* docs[] = {
      "",
      "<",
      ">",
      "]]>",
      "&",
      "<<<>>>",
      "<a<b>c",
      "</>",
      "<a =>",
      "<a b=>",
      "<?xml ?><?xml ",
      "<!--->",
      "<!---->",
      "a&b;c&",
      "<!DOCTYPE [ ] ] x >y",
      "<!DOCTYPE a [ <!-- ]>",
      "<a/b c='1'/>",
      "\xFF\xFE<\x00>",
      "<a b='1' b=\"2\" c = '3' d e>",
      "<![CDATA[]]]]>",
      "<!DOCTYPE a PUBLIC",
  };
  for (const char* doc : docs) {
    SCOPED_TRACE(doc);
    std::string joined;
    for (const Part& part : scan(doc, false)) joined += part.text;
    EXPECT_EQ(joined, doc);
  }
  TXmlParser empty;
  empty.StartScan();
  EXPECT_FALSE(empty.Scan());
  EXPECT_FALSE(empty.Scan());
}

TEST(XmlParser, HostileInputScansInLinearTime) {
  const std::string ampersands = "<a>" + std::string(10'000'000, '&') + "</a>";
  EXPECT_EQ(scan(ampersands).size(), 2u);
  std::string tag = "<a";
  for (int i = 0; i < 100'000; ++i) tag += " n" + std::to_string(i) + "='v'";
  tag += "/>";
  TXmlParser parser;
  parser.SetBuffer(tag.c_str());
  parser.StartScan();
  ASSERT_TRUE(parser.Scan());
  EXPECT_EQ(parser.PartAttributes.Count(), 100'000);
  EXPECT_EQ(parser.PartAttributes.Name(0), "n0");
  EXPECT_EQ(parser.PartAttributes.Value("n99999"), "v");
  EXPECT_FALSE(parser.Scan());
}

TEST(XmlParser, DeclaredEntitiesExpandAndStayBounded) {
  TXmlParser parser;
  const std::string doc = "<a v='&e;'>[&e;|&tag;|&self;]</a><b w='&self;'/>";
  parser.SetBuffer(doc.c_str());
  parser.Entities.Add(TEntityDef("e", "x&amp;y"));
  parser.Entities.Add(TEntityDef("tag", "1<b/>2"));
  parser.Entities.Add(TEntityDef("self", "&self;&self;"));
  parser.Normalize = false;
  const auto parts = scanAll(parser);
  ASSERT_EQ(parts.size(), 6u);
  EXPECT_EQ(parts[0].attributes, "v=x&y;");
  EXPECT_EQ(parts[1].content, "[x&y|1");
  // A "<" in an entity's text ends the text; the following parts come from the entity.
  EXPECT_EQ(parts[2].type, ptEmptyTag);
  EXPECT_EQ(parts[2].name, "b");
  // An entity that expands to itself stops at the depth limit, in text and in attributes.
  EXPECT_EQ(parts[3].content.substr(0, 2), "2|");
  EXPECT_EQ(parts[3].content.back(), ']');
  EXPECT_LT(parts[3].content.size(), 1'000'000u);
  EXPECT_EQ(parts[4].type, ptEndTag);
  EXPECT_LT(parts[5].attributes.size(), 1'000'000u);
}

TEST(XmlParser, DeclaredAttributesGiveDefaultsAndTypes) {
  TXmlParser parser;
  const std::string doc = "<a fixed='mine' tok='  x   y '/><b/>";
  parser.SetBuffer(doc.c_str());
  TElemDef element("a");
  TAttrDef fixed("fixed", "theirs");
  fixed.AttrDefault = adFixed;
  fixed.AttrType = atCData;
  TAttrDef deflt("dflt", "d");
  TAttrDef tok("tok", "");
  tok.AttrType = atNmTokens;
  element.Add(fixed);
  element.Add(deflt);
  element.Add(tok);
  parser.Elements.Add(std::move(element));
  const auto parts = scanAll(parser);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].attributes, "dflt=d;fixed=theirs;tok=x y;");
  EXPECT_EQ(parts[1].attributes, "");
}

TEST(XmlParser, ClearAndLoading) {
  TXmlParser parser;
  parser.LoadFromBuffer("<a>x</a>");
  EXPECT_EQ(parser.BufferSize, 9);
  parser.StartScan();
  ASSERT_TRUE(parser.Scan());
  parser.Clear();
  EXPECT_EQ(parser.PartStart, nullptr);
  EXPECT_EQ(parser.PartEnd, nullptr);
  EXPECT_FALSE(parser.Scan());

  const auto path = std::filesystem::temp_directory_path() / "td_xml_parser_test.xml";
  {
    std::ofstream out(path, std::ios::binary);
    out << "<r>file</r>";
  }
  ASSERT_TRUE(parser.LoadFromFile(path.string()));
  EXPECT_EQ(parser.SourceName, path.string());
  EXPECT_EQ(std::string(parser.GetDocBuffer()), "<r>file</r>");
  EXPECT_EQ(parser.BufferSize, 12);
  // A sparse file of 2 GiB is refused before anything is read.
  std::filesystem::resize_file(path, std::uintmax_t{1} << 31);
  EXPECT_FALSE(parser.LoadFromFile(path.string()));
  EXPECT_EQ(parser.BufferSize, 0);
  std::filesystem::remove(path);
  EXPECT_FALSE(parser.LoadFromFile(path.string()));
  EXPECT_EQ(parser.Buffer, nullptr);
  EXPECT_STREQ(parser.GetDocBuffer(), "");
  EXPECT_FALSE(parser.LoadFromFile(std::filesystem::temp_directory_path().string()));
}

}  // namespace
}  // namespace td
