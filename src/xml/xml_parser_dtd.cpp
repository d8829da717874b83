// The DOCTYPE side of TXmlParser: reads the declaration with its internal and external
// subsets into the declaration lists, reads parameter entities in place, and reports each
// declaration, processing instruction, comment and error through DtdElementFound.
#include <cstring>
#include <optional>

#include "xml/char_class.h"
#include "xml/xml_parser.h"

namespace td {

using namespace xml_detail;

namespace {

std::string withoutWhitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (!isWhitespace(c)) out += c;
  }
  return out;
}

// A name in a declaration: the first character is taken unless it is ">" or the terminator,
// then everything up to white space, ">", the terminator or one of extraStops.
const char* skipDeclName(const char* p, std::string_view extraStops) {
  if (*p == '\0' || *p == '>') return p;
  ++p;
  while (*p != '\0' && *p != '>' && !isWhitespace(*p) &&
         extraStops.find(*p) == std::string_view::npos) {
    ++p;
  }
  return p;
}

const char* skipWhitespace(const char* p) {
  while (isWhitespace(*p)) ++p;
  return p;
}

struct Literal {
  std::string_view value;
  const char* next;  // after the closing quote, or the terminator
  bool closed;
};

// The text from the quote at p to the next quote of the same kind, or the rest of the text.
Literal readQuoted(const char* p) {
  const char* close = std::strchr(p + 1, *p);
  const char* end = close != nullptr ? close : textEnd(p + 1);
  return {std::string_view(p + 1, static_cast<std::size_t>(end - p - 1)),
          close != nullptr ? close + 1 : end, close != nullptr};
}

struct ExternalIdRead {
  TExternalID id;
  const char* next;  // after the last literal, or on the ">", "[" or terminator that ended it
};

// "SYSTEM" literal or "PUBLIC" literal literal, from p on the keyword.
ExternalIdRead readExternalId(const char* p) {
  ExternalIdRead read;
  const bool isPublic = startsWith(p, "PUBLIC");
  const char* q = p + 6;
  const auto literal = [&q, &read](std::string& into) {
    while (*q != '\0' && *q != '"' && *q != '\'' && *q != '>' && *q != '[') ++q;
    if (*q != '"' && *q != '\'') {
      read.id.Final = q;
      return false;
    }
    const Literal found = readQuoted(q);
    into.assign(found.value);
    q = found.next;
    read.id.Final = q - 1;
    return found.closed;
  };
  if (isPublic) {
    if (literal(read.id.PublicId)) literal(read.id.SystemId);
  } else {
    literal(read.id.SystemId);
  }
  read.next = q;
  return read;
}

bool isExternalIdAt(const char* p) {
  return startsWith(p, "SYSTEM") || startsWith(p, "PUBLIC");
}

TAttrType attrTypeFor(std::string_view keyword) {
  static constexpr std::pair<std::string_view, TAttrType> kTypes[] = {
      {"CDATA", atCData},     {"ID", atID},
      {"IDREF", atIdRef},     {"IDREFS", atIdRefs},
      {"ENTITY", atEntity},   {"ENTITIES", atEntities},
      {"NMTOKEN", atNmToken}, {"NMTOKENS", atNmTokens}};
  for (const auto& [name, type] : kTypes) {
    if (keyword == name) return type;
  }
  return atUnknown;
}

TElemType elemTypeFor(std::string_view definition) {
  if (definition == "EMPTY") return etEmpty;
  if (definition.starts_with("(#PCDATA")) return etMixed;
  if (definition.starts_with("(")) return etChildren;
  return etAny;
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
        p = *p == '"' || *p == '\'' ? readQuoted(p).next : p + 1;
      }
      if (*p == '>') ++p;
    } else {
      ++p;
    }
  }
}

// Delimits a DOCTYPE that is not analysed, from the character after "<!DOCTYPE"; returns the
// position after its ">", or the terminator.
const char* delimitDoctype(const char* p) {
  bool afterName = false;
  for (;;) {
    const char c = *p;
    if (c == '\0') return p;
    if (c == '>') return p + 1;
    if (c == '[') {
      p = skipInternalSubset(p + 1);
    } else if (!afterName && hasClass(c, kNameStart)) {
      p = skipName(p, kRootNameStop);
      afterName = true;
    } else if (afterName && isExternalIdAt(p)) {
      p = readExternalId(p).next;
    } else {
      ++p;
    }
  }
}

}  // namespace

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
  if (DtdcEnd != nullptr || !EntityStack.empty()) {
    PartEnd = delimitDoctype(PartStart + 9);
    return;
  }
  dtdcStart_ = PartStart;
  peFloor_ = 0;

  enum class State { BeforeName, AfterName, InSubset, AfterSubset };
  State state = State::BeforeName;
  const char* p = PartStart + 9;
  for (;;) {
    const char c = *p;
    if (c == '%') {
      p = pushPE(p);
    } else if (c == '\0' && !EntityStack.empty()) {
      p = popEntity();
    } else if (c == '\0' || c == '>') {
      break;
    } else if (c == '[') {
      state = State::InSubset;
      p = analyzeDtdElements(p + 1);
    } else if (c == ']') {
      state = State::AfterSubset;
      ++p;
    } else if (isWhitespace(c)) {
      ++p;
    } else if (state == State::BeforeName && hasClass(c, kNameStart)) {
      const char* nameEnd = skipName(p, kRootNameStop);
      RootElementName.assign(p, nameEnd);
      state = State::AfterName;
      p = nameEnd;
    } else if (state == State::AfterName && isExternalIdAt(p)) {
      const ExternalIdRead read = readExternalId(p);
      analyzeExternalSubset(read.id);
      p = read.next;
    } else {
      if (state == State::InSubset || state == State::AfterSubset) reportDtdError(PartStart, p);
      ++p;
    }
  }
  const char* end = *p == '>' ? p + 1 : p;
  if (!EntityStack.empty()) {
    // A ">" in a parameter entity's text ended the DOCTYPE. That text goes with the DOCTYPE;
    // the document goes on after the outermost reference.
    reportDtdError(PartStart, p);
    while (!EntityStack.empty()) end = EntityStack.Pop();
  }
  dtdTexts_.clear();
  forgetSemicolon();
  PartType = ptDtdc;
  PartName.clear();
  PartContent.clear();
  PartEnd = end;
  DtdcEnd = end - 1;
}

const char* TXmlParser::analyzeDtdElements(const char* p) {
  for (;;) {
    const char c = *p;
    if (c == '%') {
      p = pushPE(p);
    } else if (c == '\0' && EntityStack.Count() > peFloor_) {
      p = popEntity();
    } else if (c == '\0' || c == ']' || c == '>') {
      return p;
    } else if (c != '<') {
      ++p;
    } else if (startsWith(p, "<!ELEMENT")) {
      p = analyzeElementDecl(p);
    } else if (startsWith(p, "<!ATTLIST")) {
      p = analyzeAttListDecl(p);
    } else if (startsWith(p, "<!ENTITY")) {
      p = analyzeEntityDecl(p);
    } else if (startsWith(p, "<!NOTATION")) {
      p = analyzeNotationDecl(p);
    } else if (p[1] == '?') {
      p = analyzeDtdPI(p);
    } else if (startsWith(p, "<!--")) {
      p = analyzeDtdComment(p);
    } else {
      reportDtdError(p, p);
      ++p;
    }
  }
}

const char* TXmlParser::analyzeElementDecl(const char* start) {
  const char* p = start + 9;
  while (*p != '\0' && *p != '>' && !hasClass(*p, kNameStart)) ++p;
  const char* nameEnd = skipDeclName(p, {});
  const char* close = std::strchr(nameEnd, '>');
  const char* end = close != nullptr ? close : textEnd(nameEnd);
  std::string definition(nameEnd, end);
  ReplaceParameterEntities(definition);
  definition = withoutWhitespace(definition);

  // An attribute-list declaration may come first and create the record; its attributes stay.
  const std::string_view name(p, static_cast<std::size_t>(nameEnd - p));
  TElemDef* element = Elements.Node(name);
  if (element == nullptr) element = &Elements.Add(TElemDef(std::string(name)));
  element->ElemType = elemTypeFor(definition);
  element->Definition = std::move(definition);

  TDtdElementRec record;
  record.Start = start;
  record.Final = close != nullptr ? close : end - 1;
  record.ElementType = deElement;
  record.ElemDef = element;
  DtdElementFound(record);
  return close != nullptr ? close + 1 : end;
}

const char* TXmlParser::analyzeAttListDecl(const char* start) {
  enum class State { ElementName, AttrName, Type, NotationList, Default };
  constexpr std::string_view kNameStops = "\"'#";
  State state = State::ElementName;
  TElemDef* element = nullptr;
  std::optional<TAttrDef> pending;
  const auto commit = [&element, &pending] {
    if (pending) element->Replace(std::move(*pending));
    pending.reset();
  };

  const char* p = start + 9;
  for (;;) {
    const char c = *p;
    if (c == '%') {
      p = pushPE(p);
      continue;
    }
    if (c == '\0' && EntityStack.Count() > peFloor_) {
      p = popEntity();
      continue;
    }
    if (c == '\0' || c == '>') break;
    if (isWhitespace(c)) {
      ++p;
      continue;
    }
    const char* wordEnd = skipDeclName(p, kNameStops);
    const std::string_view word(p, static_cast<std::size_t>(wordEnd - p));
    switch (state) {
      case State::ElementName:
        element = Elements.Node(word);
        if (element == nullptr) {
          TElemDef declared{std::string(word)};
          declared.Definition = "ANY";
          element = &Elements.Add(std::move(declared));
        }
        p = wordEnd;
        state = State::AttrName;
        break;
      case State::AttrName:
        commit();
        pending.emplace(std::string(word), std::string());
        p = wordEnd;
        state = State::Type;
        break;
      case State::Type:
        if (c == '(') {
          const char* close = std::strchr(p + 1, ')');
          const char* end = close != nullptr ? close : textEnd(p + 1);
          std::string values(p + 1, end);
          ReplaceParameterEntities(values);
          ReplaceCharacterEntities(values);
          pending->TypeDefinition = withoutWhitespace(values);
          pending->AttrType = atEnumeration;
          p = close != nullptr ? close + 1 : end;
          state = State::Default;
        } else if (startsWith(p, "NOTATION")) {
          pending->TypeDefinition = "NOTATION";
          pending->AttrType = atNotation;
          p += 8;
          state = State::NotationList;
        } else {
          pending->TypeDefinition = word;
          pending->AttrType = attrTypeFor(word);
          p = wordEnd;
          state = State::Default;
        }
        break;
      case State::NotationList: {
        const char* close = std::strchr(p + 1, ')');
        const char* end = close != nullptr ? close : textEnd(p + 1);
        std::string names(p + 1, end);
        ReplaceParameterEntities(names);
        pending->NotationNames = withoutWhitespace(names);
        p = close != nullptr ? close + 1 : end;
        state = State::Default;
        break;
      }
      case State::Default:
        if (c == '"' || c == '\'') {
          const Literal literal = readQuoted(p);
          std::string value(literal.value);
          ReplaceParameterEntities(value);
          ReplaceCharacterEntities(value);
          pending->Value = std::move(value);
          p = literal.next;
          state = State::AttrName;
        } else if (c == '#') {
          const char* keywordEnd = skipDeclName(p, "\"'");
          std::string keyword(p, keywordEnd);
          ReplaceParameterEntities(keyword);
          if (keyword == "#REQUIRED") {
            pending->AttrDefault = adRequired;
            state = State::AttrName;
          } else if (keyword == "#IMPLIED") {
            pending->AttrDefault = adImplied;
            state = State::AttrName;
          } else if (keyword == "#FIXED") {
            pending->AttrDefault = adFixed;  // the fixed value follows
          }
          p = keywordEnd;
        } else {
          state = State::AttrName;  // no default: the next attribute begins here
        }
        break;
    }
  }
  if (element == nullptr) return *p == '>' ? p + 1 : p;  // no element named
  commit();
  TDtdElementRec record;
  record.Start = start;
  record.Final = *p == '>' || p == start ? p : p - 1;
  record.ElementType = deAttList;
  record.ElemDef = element;
  DtdElementFound(record);
  return *p == '>' ? p + 1 : p;
}

const char* TXmlParser::analyzeEntityDecl(const char* start) {
  enum class State { Name, Value, AfterExternalId, Done };
  State state = State::Name;
  bool parameter = false;
  TEntityDef entity;
  const char* p = start + 8;
  while (*p != '\0' && *p != '>') {
    const char c = *p;
    if (isWhitespace(c)) {
      ++p;
    } else if (c == '%') {
      parameter = true;
      ++p;
    } else if (state == State::Name && hasClass(c, kNameStart)) {
      const char* nameEnd = skipDeclName(p, "\"'");
      entity.Name.assign(p, nameEnd);
      p = nameEnd;
      state = State::Value;
    } else if (state == State::Value && (c == '"' || c == '\'')) {
      const Literal literal = readQuoted(p);
      entity.Value.assign(literal.value);
      p = literal.next;
      state = State::Done;
    } else if (state == State::Value && isExternalIdAt(p)) {
      const ExternalIdRead read = readExternalId(p);
      entity.SystemId = read.id.SystemId;
      entity.PublicId = read.id.PublicId;
      p = read.next;
      state = State::AfterExternalId;
    } else if (state == State::AfterExternalId && startsWith(p, "NDATA")) {
      const char* name = skipWhitespace(p + 5);
      const char* nameEnd = skipDeclName(name, {});
      entity.NotationId.assign(name, nameEnd);
      p = nameEnd;
      state = State::Done;
    } else {
      ++p;
    }
  }
  const TEntityDef* declared = nullptr;
  if (parameter) {
    ReplaceCharacterEntities(entity.Value);
    declared = &ParameterEntities.Replace(std::move(entity));
  } else {
    ReplaceParameterEntities(entity.Value);
    ReplaceCharacterEntities(entity.Value);
    declared = &Entities.Replace(std::move(entity));
  }
  TDtdElementRec record;
  record.Start = start;
  record.Final = *p == '>' ? p : p - 1;
  record.ElementType = deEntity;
  record.EntityDef = declared;
  DtdElementFound(record);
  return *p == '>' ? p + 1 : p;
}

const char* TXmlParser::analyzeNotationDecl(const char* start) {
  const char* p = skipWhitespace(start + 10);
  const char* nameEnd = skipDeclName(p, {});
  TNotationDef notation(std::string(p, nameEnd), std::string());
  p = skipWhitespace(nameEnd);
  if (isExternalIdAt(p)) {
    const ExternalIdRead read = readExternalId(p);
    notation.Value = read.id.SystemId;
    notation.PublicId = read.id.PublicId;
    p = read.next;
  }
  const char* close = std::strchr(p, '>');
  const char* end = close != nullptr ? close : textEnd(p);
  const TNotationDef& declared = Notations.Add(std::move(notation));
  TDtdElementRec record;
  record.Start = start;
  record.Final = close != nullptr ? close : end - 1;
  record.ElementType = deNotation;
  record.NotationDef = &declared;
  DtdElementFound(record);
  return close != nullptr ? close + 1 : end;
}

const char* TXmlParser::analyzeDtdPI(const char* start) {
  // The scanner's own PI step fills PartName, PartContent and PartAttributes; the DOCTYPE
  // part keeps its start.
  const char* doctypeStart = PartStart;
  PartStart = start;
  analyzePI();
  const char* next = PartEnd;
  PartStart = doctypeStart;
  PartType = ptDtdc;
  TDtdElementRec record;
  record.Start = start;
  record.Final = next - 1;
  record.ElementType = dePI;
  record.Target = PartName.c_str();
  record.Content = PartContent.c_str();
  record.Attributes = &PartAttributes;
  DtdElementFound(record);
  return next;
}

const char* TXmlParser::analyzeDtdComment(const char* start) {
  const char* next = pastMarker(start + 4, "-->", 3);
  TDtdElementRec record;
  record.Start = start;
  record.Final = next - 1;
  record.ElementType = deComment;
  DtdElementFound(record);
  return next;
}

void TXmlParser::analyzeExternalSubset(const TExternalID& id) {
  const std::unique_ptr<TXmlParser> subset = LoadExternalEntity(id.SystemId, id.PublicId, {});
  if (subset == nullptr) return;
  const char* text = subset->GetDocBuffer();
  const std::size_t size = std::strlen(text);
  if (size == 0 || !mayExpandEntity(size, EntityStack.Count() + 1)) return;
  entityBytes_ += size;
  const char* first = std::strstr(text, "<!");
  if (first == nullptr) return;
  // The subset is read as a list of its own: it never pops the enclosing DOCTYPE's nodes,
  // and nodes still open in it when it ends point into its text, which goes now.
  const int enclosingFloor = peFloor_;
  peFloor_ = EntityStack.Count();
  forgetSemicolon();
  analyzeDtdElements(first);
  while (EntityStack.Count() > peFloor_) EntityStack.Pop();
  peFloor_ = enclosingFloor;
  forgetSemicolon();
}

// A parameter-entity reference at "%", read in place: the walk goes on in the entity's text
// and returns after the reference when that text ends. An undeclared entity, an external one
// (never loaded), one whose text is being read and one beyond the expansion limits give
// nothing.
const char* TXmlParser::pushPE(const char* percent) {
  const char* semicolon = findSemicolon(percent + 1);
  if (semicolon == nullptr) return percent + 1;
  const std::string_view name(percent + 1, static_cast<std::size_t>(semicolon - percent - 1));
  const char* after = semicolon + 1;
  const TEntityDef* entity = ParameterEntities.Node(name);
  if (entity == nullptr || entity->Value.empty() || EntityStack.IsExpanding(name, true) ||
      !mayExpandEntity(entity->Value.size(), EntityStack.Count() + 1)) {
    return after;
  }
  entityBytes_ += entity->Value.size();
  const std::string& text = dtdTexts_.emplace_back(entity->Value);
  EntityStack.PushEntity(name, true, nullptr, after);
  forgetSemicolon();
  return text.c_str();
}

void TXmlParser::reportDtdError(const char* start, const char* at) {
  TDtdElementRec record;
  record.Start = start;
  record.Final = at;
  record.ElementType = deError;
  record.ErrorPos = at;
  DtdElementFound(record);
}

}  // namespace td
