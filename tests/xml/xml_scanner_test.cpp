/*
 * Tests TCustomXmlScanner on in-memory documents: LoggingScanner turns each handler call into one
 * log line, and each test compares the log with the expected order of prolog, DTD declarations,
 * markup and content. Further checks show that StopRequested set in a handler ends Execute early,
 * that external text comes only through LoadExternalHandler and passes through
 * TranslateEncodingHandler, and that handler exceptions and unreadable files reach the caller or
 * leave nothing to deliver.
 */
#include "xml/xml_scanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace td {
namespace {

// Renders each attribute as " Name=Value" in list order, so an empty list adds nothing and leaves
// "start a" bare, while k='v' becomes " k=v".
std::string attributesOf(const TAttrList& list) {
  std::string out;
  for (const TAttr& attr : list) out += " " + attr.Name + "=" + attr.Value;
  return out;
}

// Assigns every handler; each writes one line to the log.
struct LoggingScanner {
  TCustomXmlScanner scanner;
  std::vector<std::string> log;

  LoggingScanner() {
    // Every handler holds a copy of this lambda and so the this pointer, so a copy of a
    // LoggingScanner would still log into the original's vector.
    auto add = [this](std::string line) { log.push_back(std::move(line)); };
    scanner.XmlPrologHandler = [add](TCustomXmlScanner&, std::string_view version,
                                     std::string_view encoding, bool standalone) {
      add("prolog " + std::string(version) + " " + std::string(encoding) +
          (standalone ? " standalone" : ""));
    };
    scanner.CommentHandler = [add](TCustomXmlScanner&, std::string_view comment) {
      add("comment " + std::string(comment));
    };
    scanner.PIHandler = [add](TCustomXmlScanner&, std::string_view target, std::string_view content,
                              const TAttrList& attributes) {
      // The line shows target, the raw content with its leading space, and the attributes parsed
      // from that content, so "<?t k='v'?>" logs "pi t| k='v'| k=v".
      add("pi " + std::string(target) + "|" + std::string(content) + "|" +
          attributesOf(attributes));
    };
    scanner.DtdReadHandler = [add](TCustomXmlScanner&, std::string_view root) {
      add("dtd " + std::string(root));
    };
    scanner.StartTagHandler = [add](TCustomXmlScanner&, std::string_view name,
                                    const TAttrList& attributes) {
      add("start " + std::string(name) + attributesOf(attributes));
    };
    scanner.EmptyTagHandler = [add](TCustomXmlScanner&, std::string_view name,
                                    const TAttrList& attributes) {
      add("empty " + std::string(name) + attributesOf(attributes));
    };
    scanner.EndTagHandler = [add](TCustomXmlScanner&, std::string_view name) {
      add("end " + std::string(name));
    };
    scanner.ContentHandler = [add](TCustomXmlScanner&, std::string_view content) {
      add("content " + std::string(content));
    };
    scanner.CDataHandler = [add](TCustomXmlScanner&, std::string_view content) {
      add("cdata " + std::string(content));
    };
    scanner.ElementHandler = [add](TCustomXmlScanner&, const TElemDef& element) {
      add("element " + element.Name + " " + element.Definition);
    };
    scanner.AttListHandler = [add](TCustomXmlScanner&, const TElemDef& element) {
      // Count() is the number of attribute definitions, so the single definition of n logs
      // "attlist a 1".
      add("attlist " + element.Name + " " + std::to_string(element.Count()));
    };
    scanner.EntityHandler = [add](TCustomXmlScanner&, const TEntityDef& entity) {
      // Value and SystemId are joined with nothing between them, so the internal entity shows its
      // value and the SYSTEM entity ext shows only its identifier.
      add("entity " + entity.Name + "=" + entity.Value + entity.SystemId);
    };
    scanner.NotationHandler = [add](TCustomXmlScanner&, const TNotationDef& notation) {
      add("notation " + notation.Name + " " + notation.Value);
    };
    scanner.DtdErrorHandler = [this, add](TCustomXmlScanner&, const char* position) {
      // The position pointer becomes an offset from the start of the parser's buffer, which the
      // test compares with the offset of "<bad" in the source text.
      add("error @" + std::to_string(position - scanner.Parser().GetDocBuffer()));
    };
  }
};

TEST(XmlScanner, DeliversEveryPartInDocumentOrder) {
  LoggingScanner logging;
  const char* doc =
      "<?xml version='1.0' encoding='ISO-8859-1' standalone='yes'?>"
      "<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!ATTLIST a n CDATA 'd'><!ENTITY e 'x&#233;'>"
      "<!ENTITY ext SYSTEM 'ext.xml'><!NOTATION gif SYSTEM 'image/gif'><?dpi d?><!-- dc -->"
      "<bad ]>"
      "<!-- c --><?t k='v'?><a>&e;&ext;<b/><![CDATA[<c>]]></a>";
  ASSERT_TRUE(logging.scanner.LoadFromBuffer(doc));
  EXPECT_EQ(logging.scanner.Filename(), "<MEM>");
  logging.scanner.Execute();
  // The internal subset's declarations, PI, comment and error are all delivered before
  // DtdReadHandler reports the root; the ATTLIST default adds n=d to the start tag, and the entity
  // value keeps its single source byte while the content of &e; arrives as two bytes.
  const std::vector<std::string> expected = {
      "prolog 1.0 ISO-8859-1 standalone",
      "element a (#PCDATA)",
      "attlist a 1",
      "entity e=x\xE9",
      "entity ext=ext.xml",
      "notation gif image/gif",
      "pi dpi| d|",
      "comment <!-- dc -->",
      "error @" + std::to_string(std::strstr(doc, "<bad") - doc),
      "dtd a",
      "comment <!-- c -->",
      "pi t| k='v'| k=v",
      "start a n=d",
      "content x\xC3\xA9",
      "empty b",
      "cdata <c>",
      "end a",
  };
  EXPECT_EQ(logging.log, expected);

  // A second run reads the same text again; the DOCTYPE's declarations are already known.
  logging.log.clear();
  logging.scanner.Execute();
  // Of the 17 expected lines, the second run delivers 9.
  EXPECT_EQ(logging.log.size(), expected.size() - 8);
}

TEST(XmlScanner, StopRequestedEndsTheRun) {
  LoggingScanner logging;
  logging.scanner.StartTagHandler = [&logging](TCustomXmlScanner& sender, std::string_view name,
                                               const TAttrList&) {
    logging.log.push_back("start " + std::string(name));
    // Stopping in the first start tag keeps the text, the DOCTYPE and <c/> from being delivered.
    sender.StopRequested = true;
  };
  const std::string doc = "<a>text<!DOCTYPE b [<!ENTITY e 'x'>]><c/></a>";
  logging.scanner.SetBuffer(doc.c_str());
  logging.scanner.Execute();
  EXPECT_EQ(logging.log, std::vector<std::string>{"start a"});
  // The second Execute delivers "start a" again, so the stop request does not carry over into the
  // next run.
  logging.scanner.Execute();  // starts afresh
  EXPECT_EQ(logging.log, (std::vector<std::string>{"start a", "start a"}));
}

TEST(XmlScanner, HooksReachTheHandlers) {
  TCustomXmlScanner scanner;
  std::vector<std::string> requested;
  // Leaving result empty gives the entity no text; a loaded parser supplies the entity text or,
  // for subset.dtd, the external subset that declares fromSubset.
  scanner.LoadExternalHandler = [&requested](TCustomXmlScanner&, std::string_view systemId,
                                             std::string_view publicId, std::string_view,
                                             std::unique_ptr<TXmlParser>& result) {
    requested.push_back(std::string(publicId) + "|" + std::string(systemId));
    if (systemId == "unknown") return;  // not available: an empty text
    result = std::make_unique<TXmlParser>();
    result->LoadFromBuffer(systemId == "subset.dtd" ? "<!ENTITY fromSubset 'subset'>" : "supplied");
  };
  scanner.TranslateEncodingHandler = [](TCustomXmlScanner&, std::string_view encoding,
                                        std::string_view text) {
    return "[" + std::string(encoding) + ":" + std::string(text) + "]";
  };
  std::string content;
  scanner.ContentHandler = [&content](TCustomXmlScanner&, std::string_view text) {
    content += text;
  };
  // A document from memory reads external entities only through the handler.
  ASSERT_TRUE(scanner.LoadFromBuffer(
      "<?xml version='1.0' encoding='latin1'?><!DOCTYPE a PUBLIC 'pub' 'subset.dtd' ["
      "<!ENTITY ext SYSTEM 'ext.xml'><!ENTITY gone SYSTEM 'unknown'>]>"
      "<a>x&ext;&gone;&fromSubset;</a>"));
  scanner.SetNormalize(false);
  scanner.Execute();
  // The external subset is requested first with its public id, then each entity in reference order
  // with an empty public id.
  EXPECT_EQ(requested, (std::vector<std::string>{"pub|subset.dtd", "|ext.xml", "|unknown"}));
  // The declared name arrives upper-cased, each content piece is translated separately, and the
  // unavailable entity adds no piece.
  EXPECT_EQ(content, "[LATIN1:x][LATIN1:supplied][LATIN1:subset]");

  // A handler's exception passes through Execute.
  scanner.ContentHandler = [](TCustomXmlScanner&, std::string_view) {
    throw std::runtime_error("handler failed");
  };
  EXPECT_THROW(scanner.Execute(), std::runtime_error);

  // Loading resets Normalize; a file that cannot be read leaves nothing to deliver.
  scanner.LoadFromFile("/nonexistent/td_scanner_test.xml");
  EXPECT_TRUE(scanner.Normalize());
  // With no buffer, Execute must return without calling the throwing ContentHandler.
  EXPECT_EQ(scanner.Parser().Buffer, nullptr);
  scanner.Execute();
}

}  // namespace
}  // namespace td
