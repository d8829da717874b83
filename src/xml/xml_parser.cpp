#include "xml/xml_parser.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <new>
#include <optional>
#include <typeinfo>
#include <vector>

#include "platform/ascii.h"
#include "platform/exception.h"
#include "platform/file_stream.h"
#include "platform/utf8.h"
#include "xml/char_class.h"
#include "xml/char_conversion.h"

namespace td {

using namespace xml_detail;

namespace {

constexpr std::string_view kUtf8 = "UTF-8";
// The buffer size is a 32-bit count that includes the terminator.
constexpr std::int64_t kMaxTextSize = std::numeric_limits<std::int32_t>::max() - 1;
// Entities nested deeply or expanding to many copies of each other ("billion laughs") would
// fill memory; expansion stops at this depth and after this much entity text per scan, which
// ordinary documents never come near.
constexpr int kMaxEntityDepth = 64;
constexpr std::size_t kMinExpansionBudget = 1u << 20;
constexpr std::size_t kExpansionPerInputByte = 10;

struct CharReference {
  bool hex = false;
  std::optional<std::uint32_t> code;  // none when the digits do not form a number
};

// The text between "&#" and ";": decimal digits, or x or X and hexadecimal digits. Values
// beyond the last code point saturate there instead of overflowing.
CharReference parseCharReference(std::string_view digits) {
  CharReference result;
  unsigned base = 10;
  if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
    result.hex = true;
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return result;
  std::uint32_t value = 0;
  for (char c : digits) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return result;
    }
    value = std::min<std::uint32_t>(value * base + digit, 0x110000);
  }
  result.code = value;
  return result;
}

// XML 1.0's Char production: a reference to anything else (C0 controls other than tab, line
// feed and carriage return, surrogates, U+FFFE, U+FFFF, beyond U+10FFFF) stands for no
// character, and gives U+FFFD. Other non-characters such as U+FDD0 are legal and kept.
bool isXmlChar(std::uint32_t code) {
  if (code < 0x20) return code == 0x09 || code == 0x0A || code == 0x0D;
  if (code < 0xD800) return true;
  if (code < 0xE000) return false;
  if (code < 0x10000) return code != 0xFFFE && code != 0xFFFF;
  return code <= 0x10FFFF;
}

// The UTF-8 text of a referenced character.
void appendReferenced(std::string& out, std::uint32_t code) {
  utf8::appendCodePoint(out, isXmlChar(code) ? code : utf8::kReplacementCharacter);
}

enum class EncodingKind { Utf8, Latin1, Windows1252, Ascii, Unsupported };

// The encoding names a document may declare, as the IANA registry lists them (upper case).
EncodingKind encodingKind(std::string_view name) {
  const auto is = [name](std::initializer_list<std::string_view> names) {
    for (std::string_view candidate : names) {
      if (ascii::equalsIgnoringCase(name, candidate)) return true;
    }
    return false;
  };
  if (name.empty() || is({"UTF-8", "UTF8"})) return EncodingKind::Utf8;
  if (is({"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "ISO_8859-1:1987", "LATIN1", "LATIN-1", "L1",
          "ISO-IR-100", "IBM819", "CP819", "CSISOLATIN1"})) {
    return EncodingKind::Latin1;
  }
  if (is({"WINDOWS-1252", "CP1252", "CSWINDOWS1252"})) return EncodingKind::Windows1252;
  if (is({"US-ASCII", "ASCII", "ANSI_X3.4-1968", "ISO646-US", "US", "IBM367", "CP367", "CSASCII",
          "ISO-IR-6"})) {
    return EncodingKind::Ascii;
  }
  return EncodingKind::Unsupported;
}

std::optional<char> predefinedEntity(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "apos") return '\'';
  if (name == "quot") return '"';
  return std::nullopt;
}

// Sets what a declaration says of an attribute the tag has or was given.
void applyDeclaration(TAttr& attr, const TAttrDef& declared) {
  if (declared.AttrDefault == adImplied) attr.ValueType = vtImplied;
  if (declared.AttrDefault == adFixed) {
    attr.ValueType = vtFixed;
    attr.Value = declared.Value;
  }
  attr.AttrType = declared.AttrType;
}

}  // namespace

TXmlParser::TXmlParser() {
  Clear();
}

TXmlParser::~TXmlParser() = default;

void TXmlParser::Clear() {
  ownedBuffer_.reset();
  Buffer = nullptr;
  BufferSize = 0;
  bufferEnd_ = nullptr;
  SourceName.clear();
  XmlVersion.clear();
  Encoding.clear();
  RootElementName.clear();
  Standalone = false;
  DtdcEnd = nullptr;
  dtdcStart_ = nullptr;
  Normalize = true;
  SkipBlankText = false;
  TagNamesAsText = false;
  Elements.Clear();
  Entities.Clear();
  ParameterEntities.Clear();
  Notations.Clear();
  PartAttributes.Clear();
  EntityStack.Clear();
  dtdTexts_.clear();
  peFloor_ = 0;
  entityBytes_ = 0;
  decodingKnown_ = false;
  // The positions pointed into the text just dropped.
  PartStart = nullptr;
  PartEnd = nullptr;
  forgetSemicolon();
}

bool TXmlParser::LoadFromFile(const std::string& fileName) {
  Clear();
  try {
    FileStream file(fileName, FileStream::Mode::OpenRead);
    const std::int64_t size = file.size();
    if (size < 0 || size > kMaxTextSize) return false;
    auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size) + 1);
    // The file may have shrunk since its size was taken; the text is what was read.
    std::size_t length = 0;
    while (length < static_cast<std::size_t>(size)) {
      const std::size_t got =
          file.read(buffer.get() + length, static_cast<std::size_t>(size) - length);
      if (got == 0) break;
      length += got;
    }
    buffer[length] = '\0';
    ownedBuffer_ = std::move(buffer);
    Buffer = ownedBuffer_.get();
    BufferSize = static_cast<std::int32_t>(size + 1);
    bufferEnd_ = Buffer + length;
    SourceName = fileName;
    return true;
  } catch (const Exception&) {
  } catch (const std::bad_alloc&) {
  }
  Clear();
  return false;
}

bool TXmlParser::LoadFromBuffer(const char* text) {
  Clear();
  const std::size_t length = std::strlen(text);
  if (length > static_cast<std::size_t>(kMaxTextSize)) return false;
  try {
    ownedBuffer_ = std::make_unique_for_overwrite<char[]>(length + 1);
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  std::memcpy(ownedBuffer_.get(), text, length + 1);
  Buffer = ownedBuffer_.get();
  BufferSize = static_cast<std::int32_t>(length + 1);
  bufferEnd_ = Buffer + length;
  SourceName = "<MEM>";
  return true;
}

void TXmlParser::SetBuffer(const char* text) {
  SetBuffer(text, std::strlen(text));
}

void TXmlParser::SetBuffer(const char* text, std::size_t length) {
  Clear();
  Buffer = text;
  bufferEnd_ = text + length;
  SourceName = "<REFERENCE>";
}

const char* TXmlParser::GetDocBuffer() const {
  return Buffer != nullptr ? Buffer : "";
}

const char* TXmlParser::docEnd() const {
  return Buffer != nullptr ? bufferEnd_ : GetDocBuffer();
}

void TXmlParser::StartScan() {
  plainTranslation_ = typeid(*this) == typeid(TXmlParser);
  PartType = ptNone;
  PartName.clear();
  PartContent.clear();
  PartStart = nullptr;
  PartEnd = nullptr;
  PartAttributes.Clear();
  EntityStack.Clear();
  forgetSemicolon();
  entityBytes_ = 0;
}

bool TXmlParser::Scan() {
  for (;;) {
    const char* p = PartStart == nullptr ? GetDocBuffer() : PartEnd;
    // Resume after entity references whose text has ended, also several ending together.
    while (*p == '\0' && !EntityStack.empty()) p = popEntity();
    if (*p == '\0') {
      PartStart = PartEnd = docEnd();
      EntityStack.Clear();
      return false;
    }
    if (p[0] != '<' && SkipBlankText) {
      const char* blank = p;
      while (isWhitespace(*blank)) ++blank;
      if (*blank == '<') p = blank;
    }
    PartStart = PartEnd = p;
    if (p[0] != '<') {
      if (analyzeText()) return true;
      continue;  // text that normalised to nothing is no part
    }
    // Most parts are plain tags: the second character sends them there without comparing
    // the rarer openings.
    if (p[1] == '?') {
      if (startsWith(p, "<?xml") && isWhitespace(p[5])) {
        analyzeProlog();
      } else {
        analyzePI();
      }
    } else if (p[1] != '!') {
      analyzeTag();
    } else if (startsWith(p, "<!--")) {
      analyzeComment();
    } else if (startsWith(p, "<!DOCTYPE")) {
      analyzeDtdc();
    } else if (startsWith(p, "<![CDATA[")) {
      analyzeCData();
    } else {
      analyzeTag();
    }
    return true;
  }
}

void TXmlParser::analyzeProlog() {
  const char* stop = PartAttributes.Analyze(PartStart + 5);
  if (EntityStack.empty()) {
    XmlVersion = PartAttributes.Value("version");
    Encoding = PartAttributes.Value("encoding");
    Standalone = PartAttributes.Value("standalone") == "yes";
  }
  PartEnd = pastMarker(stop, "?>", 2);
  const std::string& encoding = PartAttributes.Value("encoding");
  CurrentEncoding = encoding.empty() ? std::string(kUtf8) : ascii::upperCase(encoding);
  PartType = ptXmlProlog;
  PartName.clear();
  PartContent.clear();
}

void TXmlParser::analyzeComment() {
  PartEnd = pastMarker(PartStart + 4, "-->", 3);
  PartType = ptComment;
}

void TXmlParser::analyzePI() {
  PartType = ptPI;
  const char* close = std::strstr(PartStart + 2, "?>");
  PartEnd = close != nullptr ? close + 2 : textEnd(PartStart + 2);
  const char* targetEnd = skipName(PartStart + 2, kPiTargetStop);
  PartName.assign(PartStart + 2, targetEnd);
  // In "<??>" the "?>" begins before the target ends: the content is empty.
  const char* contentEnd = close != nullptr ? close : PartEnd;
  if (contentEnd > targetEnd) {
    PartContent.assign(targetEnd, contentEnd);
  } else {
    PartContent.clear();
  }
  PartAttributes.Analyze(targetEnd);
}

void TXmlParser::analyzeCData() {
  PartType = ptCData;
  const char* contentStart = PartStart + 9;
  const char* close = std::strstr(contentStart, "]]>");
  const char* contentEnd = close != nullptr ? close : textEnd(contentStart);
  PartEnd = close != nullptr ? close + 3 : contentEnd;
  PartContent.clear();
  TranslateEncoding(
      std::string_view(contentStart, static_cast<std::size_t>(contentEnd - contentStart)),
      PartContent);
}

void TXmlParser::analyzeTag() {
  PartType = ptStartTag;
  const char* nameStart = PartStart + 1;
  if (*nameStart == '/') {
    PartType = ptEndTag;
    ++nameStart;
  }
  const char* nameEnd = skipName(nameStart, kTagNameStop);
  PartNameText = std::string_view(nameStart, static_cast<std::size_t>(nameEnd - nameStart));
  if (!TagNamesAsText) {
    // Clear and append: the name never lies in PartName itself, so the general replace,
    // which checks for that, is not needed.
    PartName.clear();
    PartName.append(PartNameText);
  }
  // Most tags have no attributes: the reader would only clear the list and stop at once.
  const char* stop = nameEnd;
  if (*nameEnd == '>' || *nameEnd == '/') {
    if (!PartAttributes.empty()) PartAttributes.Clear();
  } else {
    stop = PartAttributes.Analyze(nameEnd);
  }
  if (*stop == '/') PartType = ptEmptyTag;
  // Most tags end right where their attributes stop.
  const char* close = *stop == '>' ? stop : std::strchr(stop, '>');
  PartEnd = close != nullptr ? close + 1 : textEnd(stop);
  if (PartType == ptStartTag || PartType == ptEmptyTag) {
    if (!Elements.empty()) applyAttributeDeclarations();
    if (!PartAttributes.empty()) processAttributeValues();
  }
}

void TXmlParser::applyAttributeDeclarations() {
  const TElemDef* element = Elements.Node(PartNameText);
  if (element == nullptr || element->empty()) return;
  for (TAttr& attr : PartAttributes) {
    if (const TAttrDef* declared = element->Node(std::string_view(attr.Name))) {
      applyDeclaration(attr, *declared);
    }
  }
  // Supplying defaults is expansion like an entity's text: a few declarations repeated over
  // many tags would otherwise multiply the document. The walk and what it adds count against
  // the scan's budget.
  const auto walk = static_cast<std::size_t>(element->Count());
  if (walk > remainingBudget()) return;
  entityBytes_ += walk;
  std::vector<TAttr> defaults;
  for (const TAttrDef& declared : *element) {
    if (declared.Value.empty() || PartAttributes.Node(std::string_view(declared.Name))) continue;
    const std::size_t size = declared.Name.size() + declared.Value.size();
    if (size > remainingBudget()) break;
    entityBytes_ += size;
    applyDeclaration(defaults.emplace_back(declared.Name, declared.Value, vtDefault), declared);
  }
  PartAttributes.AddSorted(std::move(defaults));
}

void TXmlParser::processAttributeValues() {
  for (TAttr& attr : PartAttributes) {
    attrScratch_.clear();
    decodeAttributeValue(attrScratch_, attr.Value, nullptr);
    if (attr.AttrType == atUnknown || attr.AttrType == atCData) {
      for (char& c : attrScratch_) {
        if (isWhitespace(c)) c = ' ';
      }
    } else {
      trimAndPackWs(attrScratch_);
    }
    attr.Value.swap(attrScratch_);
  }
}

// References in attribute values: "&name;" with at least one character in the name. Runs of
// the value are translated from the document's encoding; what references produce is
// appended as it is, so "caf&#233;" gives the same as "café" in UTF-8, and the output of one
// reference is never read as another.
void TXmlParser::decodeAttributeValue(std::string& out, std::string_view raw,
                                      const Expansion* outer) {
  std::size_t runStart = 0;
  std::size_t from = 0;
  std::size_t semicolon = raw.find(';');
  const auto flushRun = [&](std::size_t runEnd) {
    if (runEnd > runStart) TranslateEncoding(raw.substr(runStart, runEnd - runStart), out);
  };
  for (;;) {
    const std::size_t ampersand = raw.find('&', from);
    if (ampersand == std::string_view::npos) break;
    if (semicolon != std::string_view::npos && semicolon <= ampersand) {
      semicolon = raw.find(';', ampersand + 1);
    }
    if (semicolon == std::string_view::npos) break;  // no reference can follow
    from = ampersand + 1;
    if (semicolon == ampersand + 1) continue;
    const std::string_view name = raw.substr(ampersand + 1, semicolon - ampersand - 1);
    if (name[0] == '#') {
      const CharReference reference = parseCharReference(name.substr(1));
      flushRun(ampersand);
      if (reference.code) {
        appendReferenced(out, *reference.code);
      } else {
        out += reference.hex ? '\0' : ' ';
      }
    } else if (const std::optional<char> c = predefinedEntity(name)) {
      flushRun(ampersand);
      out += *c;
    } else if (const TEntityDef* entity = Entities.Node(name);
               entity != nullptr && !isExpanding(name, false, outer)) {
      flushRun(ampersand);
      const Expansion expansion{name, false, outer,
                                (outer != nullptr ? outer->depth : EntityStack.Count()) + 1};
      std::unique_ptr<TXmlParser> loaded;
      const std::string_view text = entityText(*entity, loaded);
      if (mayExpandEntity(text.size(), expansion.depth)) {
        entityBytes_ += text.size();
        decodeAttributeValue(out, text, &expansion);
      }
    } else {
      continue;  // left as written
    }
    runStart = from = semicolon + 1;
  }
  flushRun(raw.size());
}

void TXmlParser::ReplaceParameterEntities(std::string& text) {
  replaceEntities(text, true, nullptr);
}

void TXmlParser::ReplaceGeneralEntities(std::string& text) {
  replaceEntities(text, false, nullptr);
}

void TXmlParser::replaceEntities(std::string& text, bool parameterEntities,
                                 const Expansion* outer) {
  const char marker = parameterEntities ? '%' : '&';
  std::size_t at = text.find(marker);
  if (at == std::string::npos) return;
  std::string out;
  std::size_t copied = 0;
  std::size_t semicolon = 0;
  while (at != std::string::npos) {
    // The name has at least one character; the search only ever moves forward.
    if (semicolon < at + 2) semicolon = text.find(';', at + 2);
    if (semicolon == std::string::npos) break;
    const std::string_view name = std::string_view(text).substr(at + 1, semicolon - at - 1);
    std::string replacement;
    const TNvpMap<TEntityDef>& declared = parameterEntities ? ParameterEntities : Entities;
    const std::optional<char> predefined =
        parameterEntities ? std::nullopt : predefinedEntity(name);
    if (predefined) {
      replacement.assign(1, *predefined);
    } else if (const TEntityDef* entity = declared.Node(name);
               entity != nullptr && !isExpanding(name, parameterEntities, outer)) {
      const Expansion expansion{name, parameterEntities, outer,
                                (outer != nullptr ? outer->depth : EntityStack.Count()) + 1};
      std::unique_ptr<TXmlParser> loaded;
      const std::string_view value =
          parameterEntities ? std::string_view(entity->Value) : entityText(*entity, loaded);
      if (mayExpandEntity(value.size(), expansion.depth)) {
        entityBytes_ += value.size();
        replacement.assign(value);
        replaceEntities(replacement, parameterEntities, &expansion);
      }
    } else {
      at = text.find(marker, at + 1);  // left as written
      continue;
    }
    out.append(text, copied, at - copied);
    out += replacement;
    copied = semicolon + 1;
    at = text.find(marker, copied);
  }
  if (copied == 0) return;
  out.append(text, copied);
  text.swap(out);
}

void TXmlParser::ReplaceCharacterEntities(std::string& text) {
  std::size_t at = text.find("&#");
  if (at == std::string::npos) return;
  const Decoding decoding = currentDecoding();
  std::string out;
  std::size_t copied = 0;
  std::size_t semicolon = 0;
  // The character in the document's encoding, or false when that has none for it.
  const auto encode = [decoding, &out](std::uint32_t code) {
    if (decoding == Decoding::Utf8) {
      appendReferenced(out, code);
      return true;
    }
    if (!isXmlChar(code)) return false;
    const char c = decoding == Decoding::Windows1252 ? unicodeToAnsi(code, '\0')
                   : code <= 0xFF                    ? static_cast<char>(code)
                                                     : '\0';
    if (c == '\0') return false;
    out += c;
    return true;
  };
  while (at != std::string::npos) {
    if (semicolon < at + 2) semicolon = text.find(';', at + 2);
    if (semicolon == std::string::npos) break;
    const CharReference reference =
        parseCharReference(std::string_view(text).substr(at + 2, semicolon - at - 2));
    const std::uint32_t code = reference.code ? *reference.code : reference.hex ? 0 : ' ';
    const std::size_t length = out.size();
    out.append(text, copied, at - copied);
    if (code == 0 || !encode(code)) {
      // Stays as written, and gives its character when the text is read.
      out.resize(length);
      at = text.find("&#", at + 2);
      continue;
    }
    copied = semicolon + 1;
    at = text.find("&#", copied);
  }
  if (copied == 0) return;
  out.append(text, copied);
  text.swap(out);
}

bool TXmlParser::isExpanding(std::string_view name, bool parameterEntity,
                             const Expansion* chain) const {
  for (; chain != nullptr; chain = chain->outer) {
    if (chain->parameterEntity == parameterEntity && chain->name == name) return true;
  }
  return EntityStack.IsExpanding(name, parameterEntity);
}

std::size_t TXmlParser::remainingBudget() const {
  const auto size = static_cast<std::size_t>(docEnd() - GetDocBuffer());
  const std::size_t budget = std::max(kMinExpansionBudget, size * kExpansionPerInputByte);
  return budget > entityBytes_ ? budget - entityBytes_ : 0;
}

bool TXmlParser::mayExpandEntity(std::size_t size, int depth) const {
  return depth <= kMaxEntityDepth && size <= remainingBudget();
}

// An internal entity's text is its value; an external one's (declared with an identifier)
// comes from the loader and lives in loaded. An internal entity declared empty loads nothing.
std::string_view TXmlParser::entityText(const TEntityDef& entity,
                                        std::unique_ptr<TXmlParser>& loaded) {
  if (!entity.Value.empty() || (entity.SystemId.empty() && entity.PublicId.empty())) {
    return entity.Value;
  }
  loaded = LoadExternalEntity(entity.SystemId, entity.PublicId, entity.NotationId);
  return loaded != nullptr ? std::string_view(loaded->GetDocBuffer()) : std::string_view();
}

const char* TXmlParser::popEntity() {
  const char* p = EntityStack.Pop();
  forgetSemicolon();
  return p;
}

const char* TXmlParser::findSemicolon(const char* from) {
  const std::less<const char*> before;
  if (semicolonFrom_ == nullptr || before(from, semicolonFrom_) || before(semicolonAt_, from)) {
    semicolonFrom_ = from;
    semicolonAt_ = from + std::strcspn(from, ";");
  }
  return *semicolonAt_ == ';' ? semicolonAt_ : nullptr;
}

// A reference in text at "&"; appends what it stands for and returns where the walk goes on,
// which is the start of the entity's text for a declared entity. A reference to an entity
// whose text is being read counts as undeclared, so an entity cannot expand into itself.
const char* TXmlParser::decodeTextReference(const char* ampersand) {
  // The predefined names, nearly all references in replies, are read straight: their first
  // ";" is the one that ends them, so the search below would find the same.
  if (const char* after = predefinedReference(ampersand + 1)) return after;
  const char* semicolon = findSemicolon(ampersand + 1);
  if (semicolon == nullptr) return ampersand + 1;  // a lone "&" is dropped
  const std::string_view name(ampersand + 1, static_cast<std::size_t>(semicolon - ampersand - 1));
  const char* after = semicolon + 1;
  if (!name.empty() && name[0] == '#') {
    const CharReference reference = parseCharReference(name.substr(1));
    if (reference.code) {
      appendReferenced(PartContent, *reference.code);
    } else {
      PartContent += ' ';
    }
    return after;
  }
  if (const std::optional<char> c = predefinedEntity(name)) {
    PartContent += *c;
    return after;
  }
  const TEntityDef* entity = Entities.Node(name);
  if (entity == nullptr || EntityStack.IsExpanding(name, false)) {
    TranslateEncoding(name, PartContent);
    return after;
  }
  std::unique_ptr<TXmlParser> loaded;
  const std::string_view text = entityText(*entity, loaded);
  // Beyond the limits, or for an empty text, the reference gives nothing.
  if (text.empty() || !mayExpandEntity(text.size(), EntityStack.Count() + 1)) return after;
  entityBytes_ += text.size();
  EntityStack.PushEntity(name, false, std::move(loaded), after);
  forgetSemicolon();
  return text.data();
}

// After "&": for "amp;", "lt;", "gt;", "quot;" and "apos;", appends the character and returns
// the position after the ";"; otherwise nullptr. The terminator stops every comparison.
const char* TXmlParser::predefinedReference(const char* name) {
  char c;
  const char* after;
  if (name[0] == 'l' && name[1] == 't' && name[2] == ';') {
    c = '<';
    after = name + 3;
  } else if (name[0] == 'g' && name[1] == 't' && name[2] == ';') {
    c = '>';
    after = name + 3;
  } else if (name[0] == 'a' && name[1] == 'm' && name[2] == 'p' && name[3] == ';') {
    c = '&';
    after = name + 4;
  } else if (startsWith(name, "quot;")) {
    c = '"';
    after = name + 5;
  } else if (startsWith(name, "apos;")) {
    c = '\'';
    after = name + 5;
  } else {
    return nullptr;
  }
  PartContent += c;
  return after;
}

bool TXmlParser::analyzeText() {
  PartType = ptContent;
  PartContent.clear();
  const char* p = PartStart;
  const char* run = p;
  for (;;) {
    // Four bytes per pass: the terminator is a stop, so no read passes the text's end. The
    // bytes passed are OR-ed together, which tells an ASCII run without another look.
    unsigned bits = 0;
    for (;;) {
      const auto byte = [p](int i) { return static_cast<unsigned char>(p[i]); };
      if (hasClass(p[0], kTextStop)) break;
      if (hasClass(p[1], kTextStop)) {
        bits |= byte(0);
        p += 1;
        break;
      }
      if (hasClass(p[2], kTextStop)) {
        bits |= byte(0) | byte(1);
        p += 2;
        break;
      }
      if (hasClass(p[3], kTextStop)) {
        bits |= byte(0) | byte(1) | byte(2);
        p += 3;
        break;
      }
      bits |= byte(0) | byte(1) | byte(2) | byte(3);
      p += 4;
    }
    if (p != run) {
      const std::string_view text(run, static_cast<std::size_t>(p - run));
      // Every encoding read here maps ASCII to itself, so such a run goes over as it is
      // unless a derived scanner translates text its own way.
      if (plainTranslation_ && bits < 0x80) {
        PartContent.append(text);
      } else {
        TranslateEncoding(text, PartContent);
      }
    }
    if (*p == '&') {
      p = decodeTextReference(p);
    } else if (*p == '\0' && !EntityStack.empty()) {
      p = popEntity();
    } else {
      break;
    }
    run = p;
  }
  PartEnd = p;
  if (!Normalize) return true;
  trimAndPackWs(PartContent);
  return !PartContent.empty();
}

std::unique_ptr<TXmlParser> TXmlParser::LoadExternalEntity(std::string_view systemId,
                                                           std::string_view,
                                                           std::string_view notationId) {
  auto entity = std::make_unique<TXmlParser>();
  // A reply or any other text from memory must not make the program read local files; an
  // unparsed entity's data is no XML text.
  const bool fromFile = !SourceName.empty() && SourceName[0] != '<';
  if (!fromFile || systemId.empty() || !notationId.empty()) return entity;
  std::string fileName(systemId);
  if (systemId[0] != '/') {
    const std::size_t slash = SourceName.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : SourceName.substr(0, slash);
    fileName = directory + "/" + fileName;
  }
  // Not a device or a pipe, which could block or never end, and nothing larger than what this
  // scan may still expand.
  std::error_code error;
  const auto status = std::filesystem::status(fileName, error);
  if (error || !std::filesystem::is_regular_file(status)) return entity;
  const std::uintmax_t size = std::filesystem::file_size(fileName, error);
  if (error || size > remainingBudget()) return entity;
  entity->LoadFromFile(fileName);
  return entity;
}

bool TXmlParser::IsSupportedEncoding(std::string_view name) {
  return encodingKind(name) != EncodingKind::Unsupported;
}

TXmlParser::Decoding TXmlParser::resolveDecoding() {
  switch (encodingKind(CurrentEncoding)) {
    case EncodingKind::Latin1:
      decoding_ = Decoding::Latin1;
      break;
    case EncodingKind::Windows1252:
      decoding_ = Decoding::Windows1252;
      break;
    case EncodingKind::Ascii: {
      // A document declared ASCII that holds 8-bit bytes is mislabelled; its bytes say once
      // for the whole document what it was written in: UTF-8 when they form it.
      const std::string_view document(GetDocBuffer(),
                                      static_cast<std::size_t>(docEnd() - GetDocBuffer()));
      decoding_ = utf8::isValid(document) ? Decoding::Utf8 : Decoding::Windows1252;
      break;
    }
    default:
      decoding_ = Decoding::Utf8;
      break;
  }
  decodingFor_ = CurrentEncoding;
  decodingKnown_ = true;
  return decoding_;
}

// Every run of text comes here: the common case, valid UTF-8, takes no further call.
void TXmlParser::TranslateEncoding(std::string_view text, std::string& out) {
  const Decoding decoding = currentDecoding();
  if (decoding == Decoding::Utf8) {
    // Nearly every run is valid UTF-8 and goes over in one piece.
    const std::size_t valid = utf8::validPrefixLength(text);
    out.append(text.data(), valid);
    if (valid < text.size()) utf8::appendReplacingInvalid(out, text.substr(valid));
  } else if (decoding == Decoding::Latin1) {
    appendLatin1ToUtf8(out, text);
  } else {
    appendAnsiToUtf8(out, text);
  }
}

void TXmlParser::DtdElementFound(const TDtdElementRec&) {}

}  // namespace td
