#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "xml/xml_parser.h"

namespace td {

class TCustomXmlScanner;

// Handlers receive the scanner as Sender. Texts and records are valid during the call only.
using TXmlPrologEvent = std::function<void(TCustomXmlScanner& Sender, std::string_view XmlVersion,
                                           std::string_view Encoding, bool Standalone)>;
using TCommentEvent = std::function<void(TCustomXmlScanner& Sender, std::string_view Comment)>;
using TPIEvent = std::function<void(TCustomXmlScanner& Sender, std::string_view Target,
                                    std::string_view Content, const TAttrList& Attributes)>;
using TDtdEvent = std::function<void(TCustomXmlScanner& Sender, std::string_view RootElementName)>;
using TStartTagEvent = std::function<void(TCustomXmlScanner& Sender, std::string_view TagName,
                                          const TAttrList& Attributes)>;
using TEndTagEvent = std::function<void(TCustomXmlScanner& Sender, std::string_view TagName)>;
using TContentEvent = std::function<void(TCustomXmlScanner& Sender, std::string_view Content)>;
using TElementEvent = std::function<void(TCustomXmlScanner& Sender, const TElemDef& ElemDef)>;
using TEntityEvent = std::function<void(TCustomXmlScanner& Sender, const TEntityDef& EntityDef)>;
using TNotationEvent =
    std::function<void(TCustomXmlScanner& Sender, const TNotationDef& NotationDef)>;
using TErrorEvent = std::function<void(TCustomXmlScanner& Sender, const char* ErrorPos)>;
// Supplies the text of an external entity or DOCTYPE subset in Result; leaving it empty means
// the entity is not available (an empty text).
using TExternalEvent = std::function<void(TCustomXmlScanner& Sender, std::string_view SystemId,
                                          std::string_view PublicId, std::string_view NotationId,
                                          std::unique_ptr<TXmlParser>& Result)>;
using TEncodingEvent = std::function<std::string(
    TCustomXmlScanner& Sender, std::string_view CurrentEncoding, std::string_view Source)>;

// Scans a whole document and hands every part to a When method, which calls the handler
// assigned for it. Declarations of a DOCTYPE arrive while it is read, before the DOCTYPE part
// itself. Exceptions from handlers pass through Execute, leaving the scan where it stopped.
class TCustomXmlScanner {
 public:
  TCustomXmlScanner();
  virtual ~TCustomXmlScanner();
  TCustomXmlScanner(const TCustomXmlScanner&) = delete;
  TCustomXmlScanner& operator=(const TCustomXmlScanner&) = delete;

  // A file that cannot be read leaves an empty document. Loading resets Normalize to true.
  void LoadFromFile(const std::string& fileName);
  bool LoadFromBuffer(const char* text);
  // Scans the caller's text in place; the caller keeps it alive and unchanged.
  void SetBuffer(const char* text);
  const std::string& Filename() const;
  bool Normalize() const;
  void SetNormalize(bool normalize);

  // Scans from the start; a handler ends it early by setting StopRequested.
  void Execute();

  TXmlParser& Parser();

  bool StopRequested = false;

  TXmlPrologEvent XmlPrologHandler;
  TCommentEvent CommentHandler;
  TPIEvent PIHandler;
  TDtdEvent DtdReadHandler;
  TStartTagEvent StartTagHandler;
  TStartTagEvent EmptyTagHandler;
  TEndTagEvent EndTagHandler;
  TContentEvent ContentHandler;
  TContentEvent CDataHandler;
  TElementEvent ElementHandler;
  TElementEvent AttListHandler;
  TEntityEvent EntityHandler;
  TNotationEvent NotationHandler;
  TErrorEvent DtdErrorHandler;
  TExternalEvent LoadExternalHandler;
  TEncodingEvent TranslateEncodingHandler;

 protected:
  virtual void WhenXmlProlog(std::string_view xmlVersion, std::string_view encoding,
                             bool standalone);
  virtual void WhenComment(std::string_view comment);
  virtual void WhenPI(std::string_view target, std::string_view content,
                      const TAttrList& attributes);
  virtual void WhenDtdRead(std::string_view rootElementName);
  virtual void WhenStartTag(std::string_view tagName, const TAttrList& attributes);
  virtual void WhenEmptyTag(std::string_view tagName, const TAttrList& attributes);
  virtual void WhenEndTag(std::string_view tagName);
  virtual void WhenContent(std::string_view content);
  virtual void WhenCData(std::string_view content);
  virtual void WhenElement(const TElemDef& elemDef);
  virtual void WhenAttList(const TElemDef& elemDef);
  virtual void WhenEntity(const TEntityDef& entityDef);
  virtual void WhenNotation(const TNotationDef& notationDef);
  virtual void WhenDtdError(const char* errorPos);

 private:
  class TScannerXmlParser;
  friend class TScannerXmlParser;

  std::unique_ptr<TScannerXmlParser> parser_;
};

}  // namespace td
