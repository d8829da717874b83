/*
 * Exercises TXmlParser's DOCTYPE handling: declarations in the internal subset fill Elements,
 * Entities, ParameterEntities and Notations, and those lists then supply defaults, types and
 * replacement text while tags and text are scanned. RecordingParser hooks DtdElementFound to log
 * each declaration as one string. scanAll drives StartScan and Scan and flattens every part into a
 * Part record. Tests compare these records, the log and the lists. The later tests cover recovery
 * from malformed subsets, bounds on entity expansion, large subsets and external files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "xml/xml_parser.h"

namespace td {
namespace {

// Writes every report of the DOCTYPE as one line; positions are offsets into the document,
// or "@entity" for a position in an entity's text.
class RecordingParser : public TXmlParser {
 public:
  // One string per DtdElementFound call, in call order; tests clear it before a rescan to see
  // whether the DOCTYPE is read again.
  std::vector<std::string> reports;

  // The ElementType tag decides which definition pointer is filled; an unparsed or external entity
  // such as pic has an empty Value and logs as "entity pic=".
  void DtdElementFound(const TDtdElementRec& element) override {
    switch (element.ElementType) {
      case deElement:
        reports.push_back("element " + element.ElemDef->Name);
        break;
      case deAttList:
        reports.push_back("attlist " + element.ElemDef->Name);
        break;
      case deEntity:
        reports.push_back("entity " + element.EntityDef->Name + "=" + element.EntityDef->Value);
        break;
      case deNotation:
        reports.push_back("notation " + element.NotationDef->Name);
        break;
      case dePI:
        reports.push_back(std::string("pi ") + element.Target + "|" + element.Content);
        break;
      case deComment:
        // Start and Final both point into the text and Final is inclusive, so one is added to form
        // the end of the range.
        reports.push_back("comment " + std::string(element.Start, element.Final + 1));
        break;
      case deError:
        reports.push_back("error " + where(element.ErrorPos));
        break;
    }
  }

 private:
  // std::less gives a total order even for pointers into different arrays, which plain < does not.
  // A position outside the document, up to and including its terminator, must lie in an entity's
  // text. For "<!DOCTYPE a [<foo ]x>", the stray "<foo" gives "@13".
  std::string where(const char* p) const {
    const char* doc = GetDocBuffer();
    const std::less<const char*> before;
    if (before(p, doc) || before(doc + std::strlen(doc), p)) return "@entity";
    return "@" + std::to_string(p - doc);
  }
};

// A copy of one scanned part, so values outlive the next Scan call.
struct Part {
  TPartType type;
  std::string name;
  std::string content;
  std::string attributes;  // name=value:ValueType:AttrType;
};

// Normalize is set after StartScan and before the first Scan, so it holds for every part of this
// pass.
std::vector<Part> scanAll(TXmlParser& parser, bool normalize = false) {
  std::vector<Part> parts;
  parser.StartScan();
  parser.Normalize = normalize;
  while (parser.Scan()) {
    Part part{parser.PartType, parser.PartName, parser.PartContent, ""};
    for (const TAttr& attr : parser.PartAttributes) {
      // Type names come from the display tables, so a defaulted CDATA attribute reads
      // "c=x:Default:CDATA;".
      part.attributes += attr.Name + "=" + attr.Value + ":" +
                         std::string(CValueType_Name[attr.ValueType]) + ":" +
                         std::string(CAttrType_Name[attr.AttrType]) + ";";
    }
    parts.push_back(std::move(part));
  }
  return parts;
}

// Joins only ptContent parts, so text split by tags or by markup from an entity comes back as one
// string.
std::string contentOf(const std::vector<Part>& parts) {
  std::string text;
  for (const Part& part : parts) {
    if (part.type == ptContent) text += part.content;
  }
  return text;
}

TEST(XmlParserDtd, InternalSubsetFillsTheDeclarationLists) {
  RecordingParser parser;
  parser.SetBuffer(R"xml(<!DOCTYPE doc [
  <!ELEMENT doc (#PCDATA | a)* >
  <!ELEMENT a (b, c)>
  <!ELEMENT e EMPTY>
  <!ELEMENT f whatever>
  <!ATTLIST a id ID #REQUIRED
              kind (x | y) 'x'
              img NOTATION (gif | png) #IMPLIED
              ver CDATA #FIXED "1.0"
              other NMTOKENS #IMPLIED odd WORD "w">
  <!ENTITY e 'abc'>
  <!ENTITY % t "CDATA">
  <!ENTITY pic SYSTEM "pic.gif" NDATA gif>
  <!ENTITY pub PUBLIC "-//P//EN" 'pub.xml'>
  <!NOTATION gif SYSTEM "image/gif">
  <!NOTATION png PUBLIC "-//PNG//EN">
  <?pi data?>
  <!-- note -->
]><doc/>)xml");
  const auto parts = scanAll(parser);
  // The DOCTYPE and the empty root tag; everything inside the brackets belongs to the first part.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].type, ptDtdc);
  EXPECT_EQ(parser.RootElementName, "doc");
  EXPECT_EQ(*parser.DtdcEnd, '>');
  EXPECT_EQ(parts[1].name, "doc");

  // Reports follow the subset's order. One ATTLIST gives one report however many attributes it
  // declares, and the PI content keeps its leading space.
  const std::vector<std::string> expectedReports = {"element doc",
                                                    "element a",
                                                    "element e",
                                                    "element f",
                                                    "attlist a",
                                                    "entity e=abc",
                                                    "entity t=CDATA",
                                                    "entity pic=",
                                                    "entity pub=",
                                                    "notation gif",
                                                    "notation png",
                                                    "pi pi| data",
                                                    "comment <!-- note -->"};
  EXPECT_EQ(parser.reports, expectedReports);

  // Stored content models lose their white space, "(#PCDATA | a)*" becoming "(#PCDATA|a)*", and
  // the unrecognised model "whatever" is classed as etAny.
  struct ElementCase {
    const char* name;
    TElemType type;
    const char* definition;
  } elements[] = {{"doc", etMixed, "(#PCDATA|a)*"},
                  {"a", etChildren, "(b,c)"},
                  {"e", etEmpty, "EMPTY"},
                  {"f", etAny, "whatever"}};
  for (const ElementCase& c : elements) {
    SCOPED_TRACE(c.name);
    const TElemDef* element = parser.Elements.Node(c.name);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->ElemType, c.type);
    EXPECT_EQ(element->Definition, c.definition);
  }

  // An enumeration keeps its names joined by "|" as the type definition; NOTATION keeps its names
  // apart. The unknown type WORD still keeps its default "w".
  struct AttrCase {
    const char* name;
    TAttrType type;
    TAttrDefault deflt;
    const char* value;
    const char* typeDefinition;
    const char* notations;
  } attributes[] = {
      {"id", atID, adRequired, "", "ID", ""},
      {"kind", atEnumeration, adDefault, "x", "x|y", ""},
      {"img", atNotation, adImplied, "", "NOTATION", "gif|png"},
      {"ver", atCData, adFixed, "1.0", "CDATA", ""},
      {"other", atNmTokens, adImplied, "", "NMTOKENS", ""},
      {"odd", atUnknown, adDefault, "w", "WORD", ""},
  };
  const TElemDef& a = *parser.Elements.Node("a");
  // All six attributes of the single ATTLIST land on element a.
  EXPECT_EQ(a.Count(), 6);
  for (const AttrCase& c : attributes) {
    SCOPED_TRACE(c.name);
    const TAttrDef* attr = a.Node(c.name);
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(attr->AttrType, c.type);
    EXPECT_EQ(attr->AttrDefault, c.deflt);
    EXPECT_EQ(attr->Value, c.value);
    EXPECT_EQ(attr->TypeDefinition, c.typeDefinition);
    EXPECT_EQ(attr->NotationNames, c.notations);
  }

  const TEntityDef* pic = parser.Entities.Node("pic");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->SystemId, "pic.gif");
  EXPECT_EQ(pic->NotationId, "gif");
  const TEntityDef* pub = parser.Entities.Node("pub");
  ASSERT_NE(pub, nullptr);
  EXPECT_EQ(pub->PublicId, "-//P//EN");
  EXPECT_EQ(pub->SystemId, "pub.xml");
  // Parameter entities live in their own list, so "t" is absent from Entities.
  EXPECT_EQ(parser.ParameterEntities.Value("t"), "CDATA");
  EXPECT_EQ(parser.Entities.Node("t"), nullptr);
  EXPECT_EQ(parser.Notations.Value("gif"), "image/gif");
  ASSERT_NE(parser.Notations.Node("png"), nullptr);
  EXPECT_EQ(parser.Notations.Node("png")->PublicId, "-//PNG//EN");

  // A rescan keeps the declarations and does not read the DOCTYPE again.
  parser.reports.clear();
  EXPECT_EQ(scanAll(parser).size(), 2u);
  EXPECT_TRUE(parser.reports.empty());
  EXPECT_EQ(parser.Entities.Value("e"), "abc");
}

TEST(XmlParserDtd, DeclarationsApplyInTagsAndText) {
  TXmlParser parser;
  parser.SetBuffer(R"xml(<!DOCTYPE a [
  <!ENTITY e 'abc'>
  <!ENTITY % t 'CDATA'>
  <!ATTLIST a b %t; #IMPLIED c CDATA 'x' d CDATA #FIXED 'f' n NMTOKENS #IMPLIED>
  <!ELEMENT a ANY>
]><a b='&e;' d='y' n='  p   q '>[&e;]</a><a/>)xml");
  const auto parts = scanAll(parser);
  // DOCTYPE, start tag, text, end tag, empty tag. In the first tag d='y' yields to the #FIXED 'f',
  // n is trimmed and packed to "p q" as NMTOKENS, and b's type comes from %t;.
  ASSERT_EQ(parts.size(), 5u);
  // An element declaration after the attribute list keeps the attributes it declared.
  EXPECT_EQ(parts[1].attributes,
            "b=abc:Implied:CDATA;c=x:Default:CDATA;d=f:Fixed:CDATA;n=p q:Implied:NMTOKENS;");
  EXPECT_EQ(parts[2].content, "[abc]");
  // The second a gets only the declared values; b and n are #IMPLIED with no default, so they are
  // absent.
  EXPECT_EQ(parts[4].attributes, "c=x:Default:CDATA;d=f:Fixed:CDATA;");
  EXPECT_EQ(parser.Elements.Node("a")->Definition, "ANY");
}

TEST(XmlParserDtd, ParameterEntitiesAreReadInPlace) {
  RecordingParser parser;
  // "decls" declares a new "decls" while its own text is being read: the text read on must
  // stay valid. "open" starts a declaration that the document's text completes.
  parser.SetBuffer(R"xml(<!DOCTYPE a [
  <!ENTITY % decls "<!ENTITY inner 'from the entity'>
                    <!ENTITY % decls 'a replacement long enough to live on the heap'>
                    <!ENTITY after 'still read from the first text'>">
  %decls;
  <!ENTITY % open "<!ATTLIST a">
  %open; b CDATA 'v'>
  <!ENTITY % model "(r | s)">
  <!ELEMENT q %model;>
  <!ENTITY general "[%model;]">
  %undeclared; %unterminated
]><a/>)xml");
  const auto parts = scanAll(parser);
  ASSERT_EQ(parts.size(), 2u);
  // "after" follows the redeclaration of "decls" inside the same entity text, yet it is still
  // declared.
  EXPECT_EQ(parser.Entities.Value("inner"), "from the entity");
  EXPECT_EQ(parser.Entities.Value("after"), "still read from the first text");
  EXPECT_EQ(parser.ParameterEntities.Value("decls"),
            "a replacement long enough to live on the heap");
  // The attribute list opened by %open; and finished by the document's own text gives a its
  // default b='v'.
  EXPECT_EQ(parts[1].attributes, "b=v:Default:CDATA;");
  // The parameter reference is replaced inside the model and the spaces are then removed, so "(r |
  // s)" becomes "(r|s)".
  EXPECT_EQ(parser.Elements.Node("q")->Definition, "(r|s)");
  // Inside a general entity's value the reference is replaced but the spacing is kept.
  EXPECT_EQ(parser.Entities.Value("general"), "[(r | s)]");
  // Undeclared and unterminated parameter references pass without an error report.
  for (const std::string& report : parser.reports) {
    EXPECT_EQ(report.find("error"), std::string::npos) << report;
  }
}

TEST(XmlParserDtd, ProblemsAreReportedAndTheScanGoesOn) {
  struct Case {
    const char* doc;
    std::vector<std::string> reports;
    std::vector<TPartType> parts;
  } cases[] = {
      {"<!DOCTYPE methodResponse><methodResponse/>", {}, {ptDtdc, ptEmptyTag}},
      // Unknown markup in the subset, stray text after it.
      {"<!DOCTYPE a [<foo ]x>", {"error @13", "error @19"}, {ptDtdc}},
      // A ">" in a parameter entity's text ends the DOCTYPE; the document goes on after the
      // reference.
      {"<!DOCTYPE a [<!ENTITY % close ']>'>%close;<b/>",
       {"entity close=]>", "error @entity"},
       {ptDtdc, ptEmptyTag}},
      // Declarations cut off by the end of the text.
      {"<!DOCTYPE a [<!ENTITY e 'x", {"entity e=x"}, {ptDtdc}},
      {"<!DOCTYPE a [<!ATTLIST", {}, {ptDtdc}},
      {"<!DOCTYPE a [<!ELEMENT", {"element "}, {ptDtdc}},
      {"<!DOCTYPE a [<!NOTATION n SYSTEM", {"notation n"}, {ptDtdc}},
      {"<!DOCTYPE a [<!ATTLIST e a (x", {"attlist e"}, {ptDtdc}},
  };
  // A fresh parser for each case keeps reports from one document out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    RecordingParser parser;
    parser.SetBuffer(c.doc);
    std::vector<TPartType> types;
    for (const Part& part : scanAll(parser)) types.push_back(part.type);
    // In "<!DOCTYPE a [<foo ]x>", offset 13 is the "<" of "<foo" and 19 is the stray "x". A
    // cut-off "<!ELEMENT" still reports an empty name, while a cut-off "<!ATTLIST" reports
    // nothing.
    EXPECT_EQ(parser.reports, c.reports);
    EXPECT_EQ(types, c.parts);
  }
}

// Entities that refer to themselves or multiply each other end quickly in bounded memory,
// in every place a reference is expanded; ordinary expansion is untouched.
TEST(XmlParserDtd, ExpansionStaysBounded) {
  // Ten times ten times ... "lol": three billion bytes if expanded in full.
  const auto laughs = [](const std::string& marker, const std::string& prefix) {
    // Entity 0 is "lol" and each of entities 1 to 9 refers ten times to the one before, so entity
    // 9 stands for 10^9 copies of three bytes.
    std::string declarations = "<!ENTITY " + prefix + "0 'lol'>";
    for (int i = 1; i <= 9; ++i) {
      std::string value;
      // Each reference is marker, digit and ";", such as "&l3;" or "%p3;"; the prefix "% p" makes
      // the parameter form "<!ENTITY % p0 'lol'>".
      for (int j = 0; j < 10; ++j) value += marker + std::to_string(i - 1) + ";";
      declarations += "<!ENTITY " + prefix + std::to_string(i) + " '" + value + "'>";
    }
    return declarations;
  };
  const std::string general = laughs("&l", "l");
  const std::string parameter = laughs("%p", "% p");
  const std::size_t budget = 1u << 20;

  TXmlParser inText;
  const std::string textDoc = "<!DOCTYPE a [" + general + "]><a v='&l9;'>&l9;</a>";
  inText.SetBuffer(textDoc.c_str());
  const auto parts = scanAll(inText);
  ASSERT_EQ(parts.size(), 4u);
  // Attribute and text are summed because both expand &l9;. The bounds require a large partial
  // expansion, not an empty one, yet less than 1 MiB.
  const std::size_t expanded = parts[1].attributes.size() + parts[2].content.size();
  EXPECT_GT(expanded, budget / 4);
  EXPECT_LT(expanded, budget);

  // Here the bomb is expanded while a general entity's value is built from a parameter reference.
  TXmlParser inValue;
  const std::string valueDoc = "<!DOCTYPE a [" + parameter + "<!ENTITY v '%p9;'>]>";
  inValue.SetBuffer(valueDoc.c_str());
  scanAll(inValue);
  EXPECT_GT(inValue.Entities.Value("v").size(), budget / 4);
  EXPECT_LT(inValue.Entities.Value("v").size(), budget);

  TXmlParser inPlace;
  // Expanded in place in the subset, the scan must still finish with its two parts.
  const std::string inPlaceDoc = "<!DOCTYPE a [" + parameter + "%p9;]><a/>";
  inPlace.SetBuffer(inPlaceDoc.c_str());
  EXPECT_EQ(scanAll(inPlace).size(), 2u);

  struct Case {
    const char* declarations;
    const char* body;
    std::string content;
  } cases[] = {
      // A reference to an entity being expanded counts as undeclared.
      {"<!ENTITY s 'x&s;y'>", "<a v='&s;'>&s;</a>", "xsy"},
      {"<!ENTITY a '&b;'><!ENTITY b '[&a;]'>", "&a;", "[a]"},
      {"<!ENTITY % p '%q;'><!ENTITY % q '%p;x'><!ENTITY e '%p;'>", "&e;", "%p;x"},
      {"<!ENTITY % r '%r;<!ENTITY ok \"declared\">'>%r;", "&ok;", "declared"},
  };
  // The self-referring attribute value keeps its inner "&s;" literally, as the expectation in the
  // loop shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declarations);
    const std::string doc = std::string("<!DOCTYPE a [") + c.declarations + "]>" + c.body;
    TXmlParser recursive;
    recursive.SetBuffer(doc.c_str());
    const auto scanned = scanAll(recursive);
    EXPECT_EQ(contentOf(scanned), c.content);
    for (const Part& part : scanned) {
      if (part.type == ptStartTag) {
        EXPECT_EQ(part.attributes, "v=x&s;y:Normal:Unknown;");
      }
    }
  }

  // A chain nested deeper than 64 gives nothing; one of 64 arrives whole.
  for (int depth : {64, 65}) {
    SCOPED_TRACE(depth);
    std::string doc = "<!DOCTYPE a [";
    // The chain e0 → e1 → … holds depth entities, the last of them holding "end".
    for (int i = 0; i < depth - 1; ++i) {
      doc += "<!ENTITY e" + std::to_string(i) + " '&e" + std::to_string(i + 1) + ";'>";
    }
    doc += "<!ENTITY e" + std::to_string(depth - 1) + " 'end'>]><a v='&e0;'>&e0;</a>";
    TXmlParser chain;
    chain.SetBuffer(doc.c_str());
    const auto scanned = scanAll(chain);
    const std::string expected = depth == 64 ? "end" : "";
    EXPECT_EQ(contentOf(scanned), expected);
    // Index 1 is the start tag; the attribute gets the same all-or-nothing result as the text.
    EXPECT_EQ(scanned[1].attributes, "v=" + expected + ":Normal:Unknown;");
  }

  // A hundred-byte entity ten thousand times over is expanded in full.
  std::string many = "<!DOCTYPE a [<!ENTITY h '" + std::string(100, 'h') + "'>]><a>";
  // Ten thousand references of a hundred bytes each make exactly 1,000,000 bytes of text.
  for (int i = 0; i < 10'000; ++i) many += "&h;";
  many += "</a>";
  TXmlParser ordinary;
  ordinary.SetBuffer(many.c_str());
  EXPECT_EQ(contentOf(scanAll(ordinary)).size(), 1'000'000u);
}

// Tens of thousands of declarations in descending order (each would go in front of all the
// others), and thousands of declared defaults over thousands of tags (which would multiply
// the document): every declaration is kept in order and the defaults do not multiply the
// text. bench_xml's LargeDoctype shows that the cost grows linearly with such a document.
TEST(XmlParserDtd, LargeDoctypesStayFast) {
  // Six zero-padded digits make text order match number order, such as "e000001".
  const auto numbered = [](const char* prefix, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%06d", prefix, i);
    return std::string(name);
  };
  std::string doc = "<!DOCTYPE r [<!ATTLIST a";
  // Attributes and entities are declared from the highest number down, so sorted storage must put
  // each one in front of all the earlier ones.
  for (int i = 2000; i > 0; --i) doc += " " + numbered("n", i) + " CDATA 'v'";
  doc += ">";
  for (int i = 20'000; i > 0; --i) doc += "<!ENTITY " + numbered("e", i) + " 'v'>";
  doc += "]><r>";
  for (int i = 0; i < 10'000; ++i) doc += "<a/>";
  doc += "</r>";

  TXmlParser parser;
  parser.SetBuffer(doc.c_str());
  parser.StartScan();
  ASSERT_TRUE(parser.Scan());
  EXPECT_EQ(parser.PartType, ptDtdc);
  std::size_t attributes = 0;
  int firstCount = -1;
  while (parser.Scan()) {
    if (parser.PartType != ptEmptyTag) continue;
    // The first empty tag shows the count each tag should get: all 2000 declared defaults.
    if (firstCount < 0) firstCount = parser.PartAttributes.Count();
    attributes += static_cast<std::size_t>(parser.PartAttributes.Count());
  }
  EXPECT_EQ(parser.Entities.Count(), 20'000);
  // Though declared last, e000001 sorts first.
  EXPECT_EQ(parser.Entities.Name(0), "e000001");
  EXPECT_EQ(firstCount, 2000);
  // The document is about half a million bytes, so the bound is about five million attributes,
  // well under the 20,000,000 that 2000 defaults on each of 10,000 tags would give.
  EXPECT_LT(attributes, 10 * doc.size());
}

TEST(XmlParserDtd, CharacterReferencesInEntityValuesReadAsInContent) {
  struct Case {
    const char* prolog;
    std::string content;
  } cases[] = {
      {"<?xml version='1.0' encoding='UTF-8'?>",
       "caf\xC3\xA9 caf\xC3\xA9 \xE2\x82\xAC < \xF0\x90\x80\x80\xEF\xBF\xBD"},
      // What ISO-8859-1 has no byte for stays a reference in the value, and is read as one.
      {"<?xml version='1.0' encoding='ISO-8859-1'?>",
       "caf\xC3\xA9 caf\xC3\x83\xC2\xA9 \xE2\x82\xAC < \xF0\x90\x80\x80\xEF\xBF\xBD"},
  };
  // &#38;lt; leaves "&lt;" in the value, which then reads as "<"; &#0; becomes U+FFFD. Under
  // ISO-8859-1 the raw bytes C3 A9 are two characters and come out as four UTF-8 bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prolog);
    const std::string doc = std::string(c.prolog) +
                            "<!DOCTYPE a [<!ENTITY e 'caf&#233; caf\xC3\xA9 &#8364; &#38;lt; "
                            "&#x10000;&#0;'>]><a>&e;</a>";
    TXmlParser parser;
    parser.SetBuffer(doc.c_str());
    EXPECT_EQ(contentOf(scanAll(parser)), c.content);
  }
}

// Declarations are loaded first by a scan, then each Replace method is called on its own.
TEST(XmlParserDtd, ReplaceFunctions) {
  TXmlParser parser;
  parser.SetBuffer(
      "<!DOCTYPE a [<!ENTITY % p 'P%q;'><!ENTITY % q 'Q'>"
      "<!ENTITY g 'G&h;'><!ENTITY h 'H'><!ENTITY empty ''>]>");
  scanAll(parser);
  struct Case {
    // A pointer to member lets one table hold all three Replace methods.
    void (TXmlParser::*replace)(std::string&);
    const char* in;
    std::string out;
  } cases[] = {
      {&TXmlParser::ReplaceParameterEntities, "a%p;b%none;%;%q", "aPQb%none;%;%q"},
      {&TXmlParser::ReplaceParameterEntities, "%%p;", "%PQ"},
      {&TXmlParser::ReplaceGeneralEntities, "&g;&lt;&#65;&none;&empty;&amp;amp;",
       "GH<&#65;&none;&amp;"},
      // A zero byte would end the text: "&#0;" stays for the place the text is used.
      {&TXmlParser::ReplaceCharacterEntities, "&#65;&#x42;&#;&#xZZ;&#0;&#256;&#",
       "AB &#xZZ;&#0;\xC4\x80&#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // In the cases, "%%p;" keeps the first "%", which starts no name. "&amp;amp;" is replaced
    // once, giving "&amp;". "&#256;" gives the two UTF-8 bytes C4 80.
    std::string text = c.in;
    (parser.*c.replace)(text);
    EXPECT_EQ(text, c.out);
  }
}

class ExternalEntities : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name give each run and each test its own directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("td_dtd_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "dtd");
    write("dtd/doc.dtd",
          "<?xml version='1.0' encoding='UTF-8'?><!ENTITY fromSubset 'subset'>"
          "<!ATTLIST a kind CDATA 'external'>");
    write("part.xml", "<b>part</b>");
    // A FIFO with no writer blocks a plain open for reading, so the scan must not wait on it.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    // The document names an external subset and five SYSTEM entities: a file, the FIFO, a
    // directory, a missing path and a device that never ends.
    document_ =
        "<!DOCTYPE a SYSTEM 'dtd/doc.dtd' [<!ENTITY part SYSTEM 'part.xml'>"
        "<!ENTITY fifo SYSTEM 'fifo'><!ENTITY dir SYSTEM 'dtd'><!ENTITY none SYSTEM 'none'>"
        "<!ENTITY zero SYSTEM '/dev/zero'>]>"
        "<a v='&part;'>&fromSubset;|&part;|&fifo;&dir;&none;&zero;</a>";
    write("doc.xml", document_);
  }
  // Removes the whole directory, the FIFO included.
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) {
    // Binary mode writes the bytes unchanged.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  std::filesystem::path dir_;
  std::string document_;
};

TEST_F(ExternalEntities, OnlyAFileDocumentReadsTheFilesItNames) {
  TXmlParser parser;
  ASSERT_TRUE(parser.LoadFromFile((dir_ / "doc.xml").string()));
  const auto parts = scanAll(parser);
  // DOCTYPE, a, "subset|", b, "part", /b, "|", /a: the file's markup is scanned as parts of its
  // own.
  ASSERT_EQ(parts.size(), 8u);
  // kind comes from the external subset's default; in the attribute the file's text is kept as it
  // is, tags included.
  EXPECT_EQ(parts[1].attributes, "kind=external:Default:CDATA;v=<b>part</b>:Normal:Unknown;");
  EXPECT_EQ(parts[2].content, "subset|");
  EXPECT_EQ(parts[3].name, "b");  // the entity's markup is scanned
  EXPECT_EQ(parts[4].content, "part");
  // A pipe, a directory, a missing file and a device give nothing.
  EXPECT_EQ(parts[6].content, "|");
  EXPECT_EQ(parts[7].type, ptEndTag);

  // The same text from memory reads no file: the references give nothing.
  TXmlParser fromMemory;
  fromMemory.SetBuffer(document_.c_str());
  const auto memoryParts = scanAll(fromMemory);
  // DOCTYPE, a, one text and /a; neither the subset nor any entity file is opened.
  ASSERT_EQ(memoryParts.size(), 4u);
  EXPECT_EQ(memoryParts[1].attributes, "v=:Normal:Unknown;");
  EXPECT_EQ(memoryParts[2].content, "fromSubset||");
  // The external subset is not read, so "fromSubset" is undeclared and survives only as its name
  // in the text.
  EXPECT_EQ(fromMemory.Entities.Node("fromSubset"), nullptr);
}

}  // namespace
}  // namespace td
