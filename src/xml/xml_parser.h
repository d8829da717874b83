#pragma once

#include <array>
#include <cstdint>
#include <deque>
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
// the scan always ends. Text, CDATA and attribute values come as UTF-8, with references
// replaced, converted from the document's encoding (see TranslateEncoding).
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
  // The same for a text whose length the caller knows: text[length] is its terminator, the
  // first zero byte in it. Spares measuring a text of many megabytes again.
  void SetBuffer(const char* text, std::size_t length);
  // The text, or an empty text when there is none.
  const char* GetDocBuffer() const;

  void StartScan();
  // Advances to the next part; false at the end of the text.
  bool Scan();

  // A parser holding the text of an external entity or DOCTYPE subset; the caller owns it.
  // Only a document loaded from a file names other files: a relative system identifier is
  // taken from the document's directory, and only a regular file is read, and only while the
  // scan's expansion budget has room for it. Everything else (a document from memory, an
  // unparsed entity, a missing file) gives an empty text.
  virtual std::unique_ptr<TXmlParser> LoadExternalEntity(std::string_view systemId,
                                                         std::string_view publicId,
                                                         std::string_view notationId);
  // Appends the text converted from the document's encoding to UTF-8. UTF-8 (also when no
  // encoding is declared) passes through; ISO-8859-1 and Windows-1252 convert by their
  // tables; a document declared US-ASCII that holds other bytes is read as UTF-8 when all its
  // bytes form UTF-8, else as Windows-1252, decided once for the document. An encoding
  // IsSupportedEncoding refuses is read as UTF-8. Every invalid UTF-8 sequence becomes U+FFFD,
  // so the output is always UTF-8. It appends rather than returns so that scanning builds no
  // string per run of text.
  virtual void TranslateEncoding(std::string_view text, std::string& out);
  // Whether TranslateEncoding knows the encoding name (in any letter case); an empty name is
  // UTF-8.
  static bool IsSupportedEncoding(std::string_view name);
  // Called for each declaration, processing instruction, comment and error of the DOCTYPE,
  // while its records are alive; does nothing here.
  virtual void DtdElementFound(const TDtdElementRec& element);

  // The replacements a declaration's texts go through. Expansion is bounded as in scanning:
  // a reference to an entity whose text is being expanded stays as written; beyond 64 nested
  // expansions, or once a scan has expanded more than the larger of 1 MiB and ten times the
  // document, a reference gives nothing.
  // "%name;" becomes the parameter entity's text with its own references replaced.
  void ReplaceParameterEntities(std::string& text);
  // "&name;" becomes the general entity's text (an external one's loaded text) with its own
  // references replaced, the five predefined names their characters; others stay.
  void ReplaceGeneralEntities(std::string& text);
  // "&#n;" and "&#xh;" become the character, written in the document's encoding so that the
  // text gives the same character once translated as the reference gives in content. A
  // reference the encoding has no character for stays as written, and so does "&#0;": a zero
  // byte would end the text.
  void ReplaceCharacterEntities(std::string& text);

  const char* Buffer = nullptr;
  std::int32_t BufferSize = 0;  // including the terminator; 0 when the text is borrowed
  std::string SourceName;
  std::string XmlVersion;
  std::string Encoding;
  bool Standalone = false;
  std::string RootElementName;
  const char* DtdcEnd = nullptr;  // last character of the analysed DOCTYPE
  bool Normalize = true;          // trim text and pack its white space; Clear sets it again
  // Passes over a run of blanks (space, tab, CR, LF) that ends at a "<" without making a
  // part of it, for a caller that has no use for the blanks between its tags at this point
  // of the document; the caller may change it between scans. Clear sets it false.
  bool SkipBlankText = false;
  // A tag's name is in PartNameText, where it lies in the text (valid until the next Scan);
  // with this set, tags leave PartName as it was, sparing a copy per tag. Clear sets it false.
  bool TagNamesAsText = false;
  TEntityStack EntityStack{*this};
  std::string CurrentEncoding;  // upper case; survives Clear and StartScan
  TElemList Elements;
  TNvpMap<TEntityDef> Entities;
  TNvpMap<TEntityDef> ParameterEntities;
  TNvpMap<TNotationDef> Notations;

  TPartType PartType = ptNone;
  std::string PartName;
  std::string_view PartNameText;  // the name of a start, empty or end tag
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

  // Entities being expanded outside the entity stack (attribute values, the replace
  // functions), innermost first.
  struct Expansion {
    std::string_view name;
    bool parameterEntity;
    const Expansion* outer;
    int depth;  // nested expansions including this one and the entity stack's
  };

  const char* decodeTextReference(const char* ampersand);
  const char* predefinedReference(const char* name);
  void decodeAttributeValue(std::string& out, std::string_view raw, const Expansion* outer);
  void applyAttributeDeclarations();
  void processAttributeValues();
  void replaceEntities(std::string& text, bool parameterEntities, const Expansion* outer);
  bool isExpanding(std::string_view name, bool parameterEntity, const Expansion* chain) const;
  bool mayExpandEntity(std::size_t size, int depth) const;
  std::size_t remainingBudget() const;
  std::string_view entityText(const TEntityDef& entity, std::unique_ptr<TXmlParser>& loaded);
  const char* popEntity();
  const char* findSemicolon(const char* from);
  void forgetSemicolon() { semicolonFrom_ = semicolonAt_ = nullptr; }
  const char* docEnd() const;

  enum class Decoding { Utf8, Latin1, Windows1252 };
  // How the text of CurrentEncoding is read; resolved once per encoding name and document.
  // Every run of text asks, so the answer for the name last seen is checked in line.
  Decoding currentDecoding() {
    if (!decodingKnown_ || decodingFor_.size() != CurrentEncoding.size()) return resolveDecoding();
    // A few letters: compared here rather than through a call to memcmp.
    for (std::size_t i = 0; i < decodingFor_.size(); ++i) {
      if (decodingFor_[i] != CurrentEncoding[i]) return resolveDecoding();
    }
    return decoding_;
  }
  Decoding resolveDecoding();

  // The DOCTYPE side, in xml_parser_dtd.cpp. Each declaration step starts at its "<" and
  // returns where the list goes on: after its ">", or at the end of the text it ended in.
  const char* analyzeDtdElements(const char* p);
  const char* analyzeElementDecl(const char* start);
  const char* analyzeAttListDecl(const char* start);
  const char* analyzeEntityDecl(const char* start);
  const char* analyzeNotationDecl(const char* start);
  const char* analyzeDtdPI(const char* start);
  const char* analyzeDtdComment(const char* start);
  void analyzeExternalSubset(const TExternalID& id);
  const char* pushPE(const char* percent);
  void reportDtdError(const char* start, const char* at);

  std::unique_ptr<char[]> ownedBuffer_;
  const char* bufferEnd_ = nullptr;
  const char* dtdcStart_ = nullptr;
  // The last search for ";": every "&" from semicolonFrom_ up to semicolonAt_ (the ";" or the
  // terminator when there is none) shares its answer, so text full of "&" scans in linear time.
  const char* semicolonFrom_ = nullptr;
  const char* semicolonAt_ = nullptr;
  std::size_t entityBytes_ = 0;  // entity text expanded in this scan
  // This object's TranslateEncoding is the one above (no derived class replaces it); set by
  // StartScan.
  bool plainTranslation_ = false;
  std::string attrScratch_;
  bool decodingKnown_ = false;
  std::string decodingFor_;  // the encoding name decoding_ was resolved for
  Decoding decoding_ = Decoding::Utf8;
  // Parameter entity texts read in place during the DOCTYPE: copies that live until the
  // DOCTYPE ends, so a declaration that replaces an entity being read frees nothing in use.
  std::deque<std::string> dtdTexts_;
  // Entity stack nodes below this belong to an enclosing subset; a list never pops them.
  int peFloor_ = 0;
};

}  // namespace td
