/*
 * Connects the scanner to a parser subclass that forwards the parser's virtual hooks for external
 * loading, encoding translation and DOCTYPE declarations to the scanner's handler fields and When
 * methods. Execute drives the parser's Scan loop and maps each reported PartType to a When method,
 * which calls its handler if one is assigned. DOCTYPE declarations reach the scanner through
 * DtdElementFound while Scan reads the DOCTYPE, so they come before that part's WhenDtdRead. The
 * loading and Normalize members only pass through to the owned parser.
 */
#include "xml/xml_scanner.h"

namespace td {

namespace {

// end is exclusive, so a caller holding an inclusive last position passes one past it.
std::string_view span(const char* first, const char* end) {
  return {first, static_cast<std::size_t>(end - first)};
}

}  // namespace

// Routes the scanner's hooks to the component that owns it.
class TCustomXmlScanner::TScannerXmlParser : public TXmlParser {
 public:
  // Only the reference is stored, so the scanner may still be under construction here; the scanner
  // owns this parser, which keeps the reference valid for the parser's life.
  explicit TScannerXmlParser(TCustomXmlScanner& scanner) : scanner_(scanner) {}

  std::unique_ptr<TXmlParser> LoadExternalEntity(std::string_view systemId,
                                                 std::string_view publicId,
                                                 std::string_view notationId) override {
    // With no handler assigned, loading falls back to the parser's own behaviour.
    if (!scanner_.LoadExternalHandler) {
      return TXmlParser::LoadExternalEntity(systemId, publicId, notationId);
    }
    std::unique_ptr<TXmlParser> result;
    scanner_.LoadExternalHandler(scanner_, systemId, publicId, notationId, result);
    // A handler that leaves Result null gets a default-constructed parser instead, so this path
    // never returns null.
    return result != nullptr ? std::move(result) : std::make_unique<TXmlParser>();
  }

  void TranslateEncoding(std::string_view text, std::string& out) override {
    if (!scanner_.TranslateEncodingHandler) {
      TXmlParser::TranslateEncoding(text, out);
      return;
    }
    // The handler's text is appended to out, not assigned, matching the base call's output
    // parameter.
    out += scanner_.TranslateEncodingHandler(scanner_, CurrentEncoding, text);
  }

  void DtdElementFound(const TDtdElementRec& element) override {
    switch (element.ElementType) {
      case deElement:
        scanner_.WhenElement(*element.ElemDef);
        break;
      case deAttList:
        scanner_.WhenAttList(*element.ElemDef);
        break;
      case deEntity:
        scanner_.WhenEntity(*element.EntityDef);
        break;
      case deNotation:
        scanner_.WhenNotation(*element.NotationDef);
        break;
      case dePI:
        scanner_.WhenPI(element.Target, element.Content, *element.Attributes);
        break;
      case deComment:
        // Final is the record's last character, inclusive, so one is added to make the exclusive
        // end that span expects.
        scanner_.WhenComment(span(element.Start, element.Final + 1));
        break;
      case deError:
        scanner_.WhenDtdError(element.ErrorPos);
        break;
    }
  }

 private:
  TCustomXmlScanner& scanner_;
};

// The parser is created with a reference to this scanner, which is how every forwarded hook finds
// its handlers.
TCustomXmlScanner::TCustomXmlScanner() : parser_(std::make_unique<TScannerXmlParser>(*this)) {}

TCustomXmlScanner::~TCustomXmlScanner() = default;

void TCustomXmlScanner::LoadFromFile(const std::string& fileName) {
  parser_->LoadFromFile(fileName);
}

bool TCustomXmlScanner::LoadFromBuffer(const char* text) {
  return parser_->LoadFromBuffer(text);
}

void TCustomXmlScanner::SetBuffer(const char* text) {
  parser_->SetBuffer(text);
}

const std::string& TCustomXmlScanner::Filename() const {
  return parser_->SourceName;
}

bool TCustomXmlScanner::Normalize() const {
  return parser_->Normalize;
}

void TCustomXmlScanner::SetNormalize(bool normalize) {
  parser_->Normalize = normalize;
}

TXmlParser& TCustomXmlScanner::Parser() {
  return *parser_;
}

void TCustomXmlScanner::Execute() {
  // Cleared on entry so a stop requested during an earlier run does not end this one at once.
  StopRequested = false;
  TXmlParser& parser = *parser_;
  parser.StartScan();
  // Checked before each Scan too: reading a DOCTYPE calls handlers of its own.
  while (!StopRequested && parser.Scan() && !StopRequested) {
    // PartType describes the part the last Scan just read; ptNone is ignored.
    switch (parser.PartType) {
      case ptXmlProlog:
        WhenXmlProlog(parser.XmlVersion, parser.Encoding, parser.Standalone);
        break;
      case ptComment:
        // Unlike DTD records, PartEnd is already exclusive, so it goes to span unchanged.
        WhenComment(span(parser.PartStart, parser.PartEnd));
        break;
      case ptPI:
        WhenPI(parser.PartName, parser.PartContent, parser.PartAttributes);
        break;
      case ptDtdc:
        // By this point every declaration in this DOCTYPE has already been reported through
        // DtdElementFound during Scan.
        WhenDtdRead(parser.RootElementName);
        break;
      case ptStartTag:
        WhenStartTag(parser.PartName, parser.PartAttributes);
        break;
      case ptEmptyTag:
        WhenEmptyTag(parser.PartName, parser.PartAttributes);
        break;
      case ptEndTag:
        WhenEndTag(parser.PartName);
        break;
      case ptContent:
        WhenContent(parser.PartContent);
        break;
      case ptCData:
        WhenCData(parser.PartContent);
        break;
      case ptNone:
        break;
    }
  }
}

// Each When method is virtual, so a subclass can override it instead of assigning the matching
// handler; the base version does nothing when the handler is empty.
void TCustomXmlScanner::WhenXmlProlog(std::string_view xmlVersion, std::string_view encoding,
                                      bool standalone) {
  if (XmlPrologHandler) XmlPrologHandler(*this, xmlVersion, encoding, standalone);
}

void TCustomXmlScanner::WhenComment(std::string_view comment) {
  if (CommentHandler) CommentHandler(*this, comment);
}

void TCustomXmlScanner::WhenPI(std::string_view target, std::string_view content,
                               const TAttrList& attributes) {
  if (PIHandler) PIHandler(*this, target, content, attributes);
}

void TCustomXmlScanner::WhenDtdRead(std::string_view rootElementName) {
  if (DtdReadHandler) DtdReadHandler(*this, rootElementName);
}

void TCustomXmlScanner::WhenStartTag(std::string_view tagName, const TAttrList& attributes) {
  if (StartTagHandler) StartTagHandler(*this, tagName, attributes);
}

void TCustomXmlScanner::WhenEmptyTag(std::string_view tagName, const TAttrList& attributes) {
  if (EmptyTagHandler) EmptyTagHandler(*this, tagName, attributes);
}

void TCustomXmlScanner::WhenEndTag(std::string_view tagName) {
  if (EndTagHandler) EndTagHandler(*this, tagName);
}

void TCustomXmlScanner::WhenContent(std::string_view content) {
  if (ContentHandler) ContentHandler(*this, content);
}

void TCustomXmlScanner::WhenCData(std::string_view content) {
  if (CDataHandler) CDataHandler(*this, content);
}

void TCustomXmlScanner::WhenElement(const TElemDef& elemDef) {
  if (ElementHandler) ElementHandler(*this, elemDef);
}

void TCustomXmlScanner::WhenAttList(const TElemDef& elemDef) {
  if (AttListHandler) AttListHandler(*this, elemDef);
}

void TCustomXmlScanner::WhenEntity(const TEntityDef& entityDef) {
  if (EntityHandler) EntityHandler(*this, entityDef);
}

void TCustomXmlScanner::WhenNotation(const TNotationDef& notationDef) {
  if (NotationHandler) NotationHandler(*this, notationDef);
}

void TCustomXmlScanner::WhenDtdError(const char* errorPos) {
  if (DtdErrorHandler) DtdErrorHandler(*this, errorPos);
}

}  // namespace td
