#include "xml/xml_parser.h"

#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <optional>

#include "platform/exception.h"
#include "platform/file_stream.h"
#include "xml/char_class.h"
#include "xml/char_conversion.h"

namespace td {

using namespace xml_detail;

namespace {

constexpr char kReplacement = '\xBF';  // inverted question mark
constexpr std::string_view kUtf8 = "UTF-8";
// The buffer size is a 32-bit count that includes the terminator.
constexpr std::int64_t kMaxTextSize = std::numeric_limits<std::int32_t>::max() - 1;
// Entities that expand to themselves or to many copies of each other would scan for ever or
// fill memory; expansion stops at this depth and after this much entity text per scan.
constexpr int kMaxEntityDepth = 16;
constexpr std::size_t kMaxEntityBytes = 16u << 20;

bool startsWith(const char* p, std::string_view prefix) {
  return std::strncmp(p, prefix.data(), prefix.size()) == 0;
}

const char* textEnd(const char* p) {
  return p + std::strlen(p);
}

// Position after the first occurrence of marker from p, or the terminator.
const char* pastMarker(const char* p, const char* marker, std::size_t markerSize) {
  const char* found = std::strstr(p, marker);
  return found != nullptr ? found + markerSize : textEnd(p);
}

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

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

// One 8-bit character for a code: itself up to 255, else through the code page.
char charForCode(std::uint32_t code) {
  return code <= 255 ? static_cast<char>(code) : unicodeToAnsi(code, kReplacement);
}

std::optional<char> predefinedEntity(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "apos") return '\'';
  if (name == "quot") return '"';
  return std::nullopt;
}

// Moves past a quoted literal of an external identifier. Returns the position after the
// closing quote, or where the search stopped (">", "[", the terminator) without passing it.
const char* skipLiteral(const char* p, bool* closed) {
  while (*p != '\0' && *p != '"' && *p != '\'' && *p != '>' && *p != '[') ++p;
  *closed = false;
  if (*p != '"' && *p != '\'') return p;
  const char* close = std::strchr(p + 1, *p);
  if (close == nullptr) return textEnd(p);
  *closed = true;
  return close + 1;
}

const char* skipExternalId(const char* p) {
  const bool isPublic = startsWith(p, "PUBLIC");
  bool closed = false;
  p = skipLiteral(p + 6, &closed);
  if (isPublic && closed) p = skipLiteral(p, &closed);
  return p;
}

// Moves over an internal subset to its "]", a stray ">" or the terminator, stepping over
// comments, processing instructions and declarations with their quoted texts, where a "]" or
// ">" does not count.
const char* skipInternalSubset(const char* p) {
  for (;;) {
    const char c = *p;
    if (c == '\0' || c == ']' || c == '>') return p;
    if (c != '<') {
      ++p;
    } else if (startsWith(p, "<!--")) {
      p = pastMarker(p + 4, "-->", 3);
    } else if (startsWith(p, "<?")) {
      p = pastMarker(p + 2, "?>", 2);
    } else if (startsWith(p, "<!")) {
      p += 2;
      while (*p != '\0' && *p != '>') {
        if (*p == '"' || *p == '\'') {
          const char* close = std::strchr(p + 1, *p);
          p = close != nullptr ? close + 1 : textEnd(p);
        } else {
          ++p;
        }
      }
      if (*p == '>') ++p;
    } else {
      ++p;
    }
  }
}

// Delimits a DOCTYPE from the character after "<!DOCTYPE"; returns the position after its
// ">", or the terminator. Stores the root element name when root is given.
const char* delimitDoctype(const char* p, std::string* root) {
  enum class State { BeforeName, AfterName, InSubset, AfterSubset };
  State state = State::BeforeName;
  for (;;) {
    const char c = *p;
    if (c == '\0') return p;
    if (c == '>') return p + 1;
    if (c == '[') {
      state = State::InSubset;
      p = skipInternalSubset(p + 1);
    } else if (c == ']') {
      state = State::AfterSubset;
      ++p;
    } else if (state == State::BeforeName && hasClass(c, kNameStart)) {
      const char* nameEnd = skipName(p, kRootNameStop);
      if (root != nullptr) root->assign(p, nameEnd);
      state = State::AfterName;
      p = nameEnd;
    } else if (state == State::AfterName && (startsWith(p, "SYSTEM") || startsWith(p, "PUBLIC"))) {
      p = skipExternalId(p);
    } else {
      ++p;
    }
  }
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
  Elements.Clear();
  Entities.Clear();
  ParameterEntities.Clear();
  Notations.Clear();
  PartAttributes.Clear();
  EntityStack.Clear();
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
  Clear();
  Buffer = text;
  bufferEnd_ = textEnd(text);
  SourceName = "<REFERENCE>";
}

const char* TXmlParser::GetDocBuffer() const {
  return Buffer != nullptr ? Buffer : "";
}

const char* TXmlParser::docEnd() const {
  return Buffer != nullptr ? bufferEnd_ : GetDocBuffer();
}

void TXmlParser::StartScan() {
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
    while (*p == '\0' && !EntityStack.empty()) {
      p = EntityStack.Pop();
      forgetSemicolon();
    }
    if (*p == '\0') {
      PartStart = PartEnd = docEnd();
      EntityStack.Clear();
      return false;
    }
    PartStart = PartEnd = p;
    if (p[0] != '<') {
      if (analyzeText()) return true;
      continue;  // text that normalised to nothing is no part
    }
    if (startsWith(p, "<?xml") && isWhitespace(p[5])) {
      analyzeProlog();
    } else if (p[1] == '?') {
      analyzePI();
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
  CurrentEncoding = encoding.empty() ? std::string(kUtf8) : upperAscii(encoding);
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

void TXmlParser::analyzeDtdc() {
  PartType = ptDtdc;
  PartName.clear();
  PartContent.clear();
  // Only the document's own first DOCTYPE is analysed, and a rescan takes its end from
  // then; any other (a second one, one in an entity's text) is only delimited, so the
  // remembered end can never send the scan backwards.
  if (DtdcEnd != nullptr && PartStart == dtdcStart_) {
    PartEnd = DtdcEnd + 1;
    return;
  }
  const bool analyse = DtdcEnd == nullptr && EntityStack.empty();
  PartEnd = delimitDoctype(PartStart + 9, analyse ? &RootElementName : nullptr);
  if (analyse) {
    dtdcStart_ = PartStart;
    DtdcEnd = PartEnd - 1;
  }
}

void TXmlParser::analyzeTag() {
  PartType = ptStartTag;
  const char* nameStart = PartStart + 1;
  if (*nameStart == '/') {
    PartType = ptEndTag;
    ++nameStart;
  }
  const char* nameEnd = skipName(nameStart, kTagNameStop);
  PartName.assign(nameStart, nameEnd);
  const char* stop = PartAttributes.Analyze(nameEnd);
  if (*stop == '/') PartType = ptEmptyTag;
  const char* close = std::strchr(stop, '>');
  PartEnd = close != nullptr ? close + 1 : textEnd(stop);
  if (PartType == ptStartTag || PartType == ptEmptyTag) {
    if (!Elements.empty()) applyAttributeDeclarations();
    processAttributeValues();
  }
}

void TXmlParser::applyAttributeDeclarations() {
  const TElemDef* element = Elements.Node(std::string_view(PartName));
  if (element == nullptr) return;
  for (const TAttrDef& declared : *element) {
    TAttr* attr = PartAttributes.Node(std::string_view(declared.Name));
    if (attr == nullptr && !declared.Value.empty()) {
      attr = &PartAttributes.Add(TAttr(declared.Name, declared.Value, vtDefault));
    }
    if (attr == nullptr) continue;
    if (declared.AttrDefault == adImplied) attr->ValueType = vtImplied;
    if (declared.AttrDefault == adFixed) {
      attr->ValueType = vtFixed;
      attr->Value = declared.Value;
    }
    attr->AttrType = declared.AttrType;
  }
}

void TXmlParser::processAttributeValues() {
  for (TAttr& attr : PartAttributes) {
    attrScratch_.clear();
    decodeAttributeValue(attrScratch_, attr.Value, 0);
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
void TXmlParser::decodeAttributeValue(std::string& out, std::string_view raw, int depth) {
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
      out += reference.code ? charForCode(*reference.code) : reference.hex ? '\0' : ' ';
    } else if (const std::optional<char> c = predefinedEntity(name)) {
      flushRun(ampersand);
      out += *c;
    } else if (const TEntityDef* entity = Entities.Node(name);
               entity != nullptr && depth < kMaxEntityDepth) {
      std::unique_ptr<TXmlParser> external;
      std::string_view text = entity->Value;
      if (text.empty()) {
        external = LoadExternalEntity(entity->SystemId, entity->PublicId, entity->NotationId);
        text = external->GetDocBuffer();
      }
      if (!mayExpandEntity(text.size())) continue;
      entityBytes_ += text.size();
      flushRun(ampersand);
      decodeAttributeValue(out, text, depth + 1);
    } else {
      continue;  // left as written
    }
    runStart = from = semicolon + 1;
  }
  flushRun(raw.size());
}

bool TXmlParser::mayExpandEntity(std::size_t size) const {
  return EntityStack.Count() < kMaxEntityDepth && entityBytes_ + size <= kMaxEntityBytes;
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
// which is the start of the entity's text for a declared entity.
const char* TXmlParser::decodeTextReference(const char* ampersand) {
  const char* semicolon = findSemicolon(ampersand + 1);
  if (semicolon == nullptr) return ampersand + 1;  // a lone "&" is dropped
  const std::string_view name(ampersand + 1, static_cast<std::size_t>(semicolon - ampersand - 1));
  const char* after = semicolon + 1;
  if (!name.empty() && name[0] == '#') {
    const CharReference reference = parseCharReference(name.substr(1));
    PartContent += reference.code ? charForCode(*reference.code) : ' ';
    return after;
  }
  if (const std::optional<char> c = predefinedEntity(name)) {
    PartContent += *c;
    return after;
  }
  if (const TEntityDef* entity = Entities.Node(name); entity != nullptr) {
    if (!entity->Value.empty()) {
      if (mayExpandEntity(entity->Value.size())) {
        entityBytes_ += entity->Value.size();
        EntityStack.Push(after);
        forgetSemicolon();
        return entity->Value.c_str();
      }
    } else {
      std::unique_ptr<TXmlParser> external =
          LoadExternalEntity(entity->SystemId, entity->PublicId, entity->NotationId);
      const char* text = external->GetDocBuffer();
      const std::size_t size = std::strlen(text);
      if (mayExpandEntity(size)) {
        entityBytes_ += size;
        EntityStack.Push(std::move(external), after);
        forgetSemicolon();
        return text;
      }
    }
  }
  PartContent.append(name);
  return after;
}

bool TXmlParser::analyzeText() {
  PartType = ptContent;
  PartContent.clear();
  const char* p = PartStart;
  const char* run = p;
  for (;;) {
    // Four bytes per pass: the terminator is a stop, so no read passes the text's end.
    for (;;) {
      if (hasClass(p[0], kTextStop)) break;
      if (hasClass(p[1], kTextStop)) {
        p += 1;
        break;
      }
      if (hasClass(p[2], kTextStop)) {
        p += 2;
        break;
      }
      if (hasClass(p[3], kTextStop)) {
        p += 3;
        break;
      }
      p += 4;
    }
    if (p != run)
      TranslateEncoding(std::string_view(run, static_cast<std::size_t>(p - run)), PartContent);
    if (*p == '&') {
      p = decodeTextReference(p);
    } else if (*p == '\0' && !EntityStack.empty()) {
      p = EntityStack.Pop();
      forgetSemicolon();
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

std::unique_ptr<TXmlParser> TXmlParser::LoadExternalEntity(std::string_view, std::string_view,
                                                           std::string_view) {
  return std::make_unique<TXmlParser>();
}

void TXmlParser::TranslateEncoding(std::string_view text, std::string& out) {
  if (CurrentEncoding == kUtf8) {
    appendUtf8ToAnsi(out, text, kReplacement);
  } else {
    out.append(text);
  }
}

void TXmlParser::DtdElementFound(const TDtdElementRec&) {}

}  // namespace td
