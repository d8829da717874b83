#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xml/attr_list.h"
#include "xml/dtd_records.h"
#include "xml/entity_stack.h"
#include "xml/nvp_list.h"

namespace td {

enum TPartType {
  ptNone,
  ptXmlProlog,
  ptComment,
  ptPI,
  ptDtdc,
  ptStartTag,
  ptEmptyTag,
  ptEndTag,
  ptContent,
  ptCData
};
inline constexpr std::array<std::string_view, 10> CPartType_Name = {
    "",          "XML Prolog", "Comment", "PI",   "DTD Declaration",
    "Start Tag", "Empty Tag",  "End Tag", "Text", "CDATA"};

// A pull scanner over one zero-terminated 8-bit text: after StartScan, each Scan that returns
// true leaves one part of the document (prolog, comment, processing instruction, DOCTYPE,
// tag, text or CDATA section) in the Part* fields, until the text ends. It builds no tree and
// checks no nesting. It never raises on malformed input: every byte lands in some part and
// the scan always ends. Text, CDATA and attribute values come with references replaced and,
// in a UTF-8 document, converted to Windows-1252.
//
// Positions point into the document text or into the text of an expanded entity; the part is
// the characters from PartStart up to, not including, PartEnd (the last character would fall
// before the start of a text when a part ends where an entity's text begins).
class TXmlParser {
 public:
  TXmlParser();
  virtual ~TXmlParser();
  TXmlParser(const TXmlParser&) = delete;
  TXmlParser& operator=(const TXmlParser&) = delete;

  // Drops the text, the declarations and the document's settings; Normalize becomes true.
  // CurrentEncoding stays.
  void Clear();
  // False when the file cannot be opened or read, or holds 2 GiB or more; the parser is then
  // cleared.
  bool LoadFromFile(const std::string& fileName);
  // Copies the zero-terminated text; false when it cannot be held.
  bool LoadFromBuffer(const char* text);
  // Scans the caller's zero-terminated text in place; the caller keeps it alive and unchanged.
  void SetBuffer(const char* text);
  // The text, or an empty text when there is none.
  const char* GetDocBuffer() const;

  void StartScan();
  // Advances to the next part; false at the end of the text.
  bool Scan();

  // The text of an external entity. This scanner does not read files a document names; it
  // returns an empty text.
  virtual std::unique_ptr<TXmlParser> LoadExternalEntity(std::string_view systemId,
                                                         std::string_view publicId,
                                                         std::string_view notationId);
  // Appends the text converted from the document's encoding: from UTF-8 (with 191 for what
  // the code page lacks) when CurrentEncoding is "UTF-8", else unchanged. It appends rather
  // than returns so that scanning builds no string per run of text.
  virtual void TranslateEncoding(std::string_view text, std::string& out);
  virtual void DtdElementFound(const TDtdElementRec& element);

  const char* Buffer = nullptr;
  std::int32_t BufferSize = 0;  // including the terminator; 0 when the text is borrowed
  std::string SourceName;
  std::string XmlVersion;
  std::string Encoding;
  bool Standalone = false;
  std::string RootElementName;
  const char* DtdcEnd = nullptr;  // last character of the analysed DOCTYPE
  bool Normalize = true;          // trim text and pack its white space; Clear sets it again
  TEntityStack EntityStack{*this};
  std::string CurrentEncoding;  // upper case; survives Clear and StartScan
  TElemList Elements;
  TNvpList<TEntityDef> Entities;
  TNvpList<TEntityDef> ParameterEntities;
  TNvpList<TNotationDef> Notations;

  TPartType PartType = ptNone;
  std::string PartName;
  std::string PartContent;
  const char* PartStart = nullptr;
  const char* PartEnd = nullptr;
  TAttrList PartAttributes;

 private:
  // Each analyzer starts at PartStart and sets PartEnd. analyzeText returns false for a text
  // that normalises to nothing.
  void analyzeProlog();
  void analyzeComment();
  void analyzePI();
  void analyzeCData();
  void analyzeDtdc();
  void analyzeTag();
  bool analyzeText();

  const char* decodeTextReference(const char* ampersand);
  void decodeAttributeValue(std::string& out, std::string_view raw, int depth);
  void applyAttributeDeclarations();
  void processAttributeValues();
  bool mayExpandEntity(std::size_t size) const;
  const char* findSemicolon(const char* from);
  void forgetSemicolon() { semicolonFrom_ = semicolonAt_ = nullptr; }
  const char* docEnd() const;

  std::unique_ptr<char[]> ownedBuffer_;
  const char* bufferEnd_ = nullptr;
  const char* dtdcStart_ = nullptr;
  // The last search for ";": every "&" from semicolonFrom_ up to semicolonAt_ (the ";" or the
  // terminator when there is none) shares its answer, so text full of "&" scans in linear time.
  const char* semicolonFrom_ = nullptr;
  const char* semicolonAt_ = nullptr;
  std::size_t entityBytes_ = 0;
  std::string attrScratch_;
};

}  // namespace td
