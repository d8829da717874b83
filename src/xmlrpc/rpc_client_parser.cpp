#include "xmlrpc/rpc_client_parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/ascii.h"
#include "platform/conversion.h"
#include "platform/errors.h"
#include "platform/scope_exit.h"
#include "xmlrpc/rpc_error.h"
#include "xmlrpc/xmlrpc_common.h"

namespace td {
namespace {

constexpr std::string_view kEmptyResponse = "The xml-rpc server returned a empty response";
constexpr std::string_view kInvalidPayload = "Invalid payload received from xml-rpc server";

// Blank as a reply's trimming sees it: every character at or below the space.
bool isBlank(std::string_view text) {
  return ascii::trim(text).empty();
}

// A reply that cannot stand for the values it claims to hold; Parse makes it error 601.
struct UnusableReply {
  std::string message{kInvalidPayload};
};

// Names the declared encoding in an error; the name comes from the server, so only printable
// ASCII of it is shown, and not much of it.
UnusableReply unsupportedEncoding(std::string_view name) {
  constexpr std::size_t kShown = 40;
  std::string shown;
  for (char c : name.substr(0, kShown)) shown += c > ' ' && c < '\x7F' ? c : '?';
  if (name.size() > kShown) shown += "...";
  return {"The xml-rpc server's reply is written in the encoding \"" + shown +
          "\", which this client does not read (it reads UTF-8, ISO-8859-1, Windows-1252 and "
          "US-ASCII)"};
}

// What one value takes in the model beyond its text: the item with its allocation and its
// slot in the container's list (with the room a growing list keeps spare), a nested array
// or struct besides, a struct key besides.
constexpr std::size_t kAllocation = 16;
constexpr std::size_t kItemBytes =
    sizeof(TRpcArrayItem) + kAllocation + 2 * sizeof(std::unique_ptr<TRpcArrayItem>);
constexpr std::size_t kContainerBytes =
    std::max(sizeof(TRpcArray), sizeof(TRpcStruct)) + 2 * kAllocation;
constexpr std::size_t kKeyBytes = 2 * sizeof(std::string);
// A text this long is given back to the heap once used instead of kept for the next one.
constexpr std::size_t kKeptTextCapacity = std::size_t{1} << 20;

}  // namespace

TRpcClientParser::TRpcClientParser() : result_(std::make_shared<TRpcResult>()) {}

TRpcClientParser::~TRpcClientParser() = default;

namespace {

// A tag name to match, as a template argument, so that its bytes are constants.
template <std::size_t N>
struct TagName {
  static_assert(N >= 2 && N <= 17, "one to sixteen characters");
  constexpr TagName(const char (&lower)[N]) {  // NOLINT: implicit, for isName<"value">
    for (std::size_t i = 0; i < N; ++i) text[i] = lower[i];
  }
  char text[N];
};

using Bytes16 = std::array<char, 16>;

// Whether name is the lower-case name given, in any letter case. Only the letters a to z have
// a case: OR-ing 0x20 folds exactly those, and every other character must match as it is.
// The name is compared as two 8-byte words against constants, instead of byte by byte.
template <TagName Lower>
bool isName(std::string_view name) {
  constexpr std::size_t n = sizeof(Lower.text) - 1;
  constexpr Bytes16 expected = [] {
    Bytes16 bytes{};
    for (std::size_t i = 0; i < n; ++i) bytes[i] = Lower.text[i];
    return bytes;
  }();
  constexpr Bytes16 fold = [] {
    Bytes16 bytes{};
    for (std::size_t i = 0; i < n; ++i) {
      bytes[i] = Lower.text[i] >= 'a' && Lower.text[i] <= 'z' ? '\x20' : '\0';
    }
    return bytes;
  }();
  if (name.size() != n) return false;
  Bytes16 got{};
  std::memcpy(got.data(), name.data(), n);
  using Words = std::array<std::uint64_t, 2>;
  const Words gotWords = std::bit_cast<Words>(got);
  constexpr Words expectedWords = std::bit_cast<Words>(expected);
  constexpr Words foldWords = std::bit_cast<Words>(fold);
  return ((gotWords[0] | foldWords[0]) == expectedWords[0]) &
         ((gotWords[1] | foldWords[1]) == expectedWords[1]);
}

}  // namespace

TRpcClientParser::Tag TRpcClientParser::classify(std::string_view name) {
  if (name.empty()) return Tag::None;
  if (ascii::isSpaceOrControl(name.front()) || ascii::isSpaceOrControl(name.back())) {
    name = ascii::trim(name);
  }
  // Every start and end tag comes here: the length and the first letter leave at most two
  // names to compare, each of that length.
  switch (name.size()) {
    case 0:
      return Tag::None;
    case 2:
      return isName<"i4">(name) ? Tag::Int : Tag::Other;
    case 3:
      return isName<"int">(name) ? Tag::Int : Tag::Other;
    case 4:
      return isName<"name">(name) ? Tag::Name : Tag::Other;
    case 5:
      if (isName<"value">(name)) return Tag::Value;
      return isName<"array">(name) ? Tag::Array : Tag::Other;
    case 6:
      switch (ascii::toUpper(name[0])) {
        case 'S':
          if (isName<"string">(name)) return Tag::String;
          return isName<"struct">(name) ? Tag::Struct : Tag::Other;
        case 'M':
          return isName<"member">(name) ? Tag::Member : Tag::Other;
        case 'D':
          return isName<"double">(name) ? Tag::Double : Tag::Other;
        case 'B':
          return isName<"base64">(name) ? Tag::Base64 : Tag::Other;
        case 'P':
          return isName<"params">(name) ? Tag::Params : Tag::Other;
        default:
          return Tag::Other;
      }
    case 7:
      return isName<"boolean">(name) ? Tag::Boolean : Tag::Other;
    case 14:
      return isName<"methodresponse">(name) ? Tag::MethodResponse : Tag::Other;
    case 16:
      return isName<"datetime.iso8601">(name) ? Tag::DateTime : Tag::Other;
    default:
      return Tag::Other;
  }
}

void TRpcClientParser::reset() {
  ValueStack.clear();
  StructNames.clear();
  memberNameMarks_.clear();
  std::string().swap(text_);
  CurrentTag = Tag::None;
  depth_ = 0;
  rootIsResponse_ = false;
  root_ = Root::NotOpen;
  valueBytes_ = 0;
}

void TRpcClientParser::Parse(const std::string& text) {
  result_ = std::make_shared<TRpcResult>();
  if (isBlank(text)) {
    result_->SetError(600, kEmptyResponse);
    return;
  }
  if (text.find("xml") == std::string::npos) {
    result_->SetError(601, kInvalidPayload);
    return;
  }
  // A zero byte would end the scan early and pass a cut reply off as whole. Blanks after one
  // are no part of the reply: the scan ends there.
  const std::size_t zero = text.find('\0');
  if (zero != std::string::npos && !isBlank(std::string_view(text).substr(zero))) {
    result_->SetError(601, kInvalidPayload);
    return;
  }
  if (!Scanner) Scanner = std::make_unique<TXmlParser>();
  reset();
  result_->Clear();
  // Clears the scanner, which borrowed the reply text, and the parse state on every way out.
  const ScopeExit cleanup([this] {
    Scanner->Clear();
    reset();
  });
  // A reply without a prolog is UTF-8, whatever the previous reply declared.
  Scanner->CurrentEncoding.clear();
  Scanner->SetBuffer(text.c_str(), zero != std::string::npos ? zero : text.size());
  Scanner->StartScan();
  Scanner->Normalize = false;
  Scanner->TagNamesAsText = true;
  try {
    for (;;) {
      // Blanks between tags matter only as the text of a name or value element; elsewhere a
      // blank text changes nothing, and the scanner passes over it.
      Scanner->SkipBlankText = !takesText(CurrentTag);
      if (!Scanner->Scan()) break;
      switch (Scanner->PartType) {
        case ptStartTag: {
          const Tag tag = classify(Scanner->PartNameText);
          trackRoot(ptStartTag, tag);
          StartTag(tag);
          break;
        }
        case ptEndTag: {
          const Tag tag = classify(Scanner->PartNameText);
          trackRoot(ptEndTag, tag);
          EndTag(tag);
          break;
        }
        case ptEmptyTag: {
          const Tag tag = classify(Scanner->PartNameText);
          trackRoot(ptEmptyTag, tag);
          StartTag(tag);
          EndTag(tag);
          break;
        }
        case ptXmlProlog:
          if (!TXmlParser::IsSupportedEncoding(Scanner->CurrentEncoding)) {
            throw unsupportedEncoding(Scanner->Encoding);
          }
          break;
        case ptContent:
        case ptCData:
          trackRoot(Scanner->PartType, Tag::None);
          takeText();
          break;
        default:
          break;  // comments and processing instructions leave the text around them whole
      }
    }
    // A body cut off anywhere, even between two values, has not closed its root.
    if (!ValueStack.empty() || root_ != Root::Closed) throw UnusableReply{};
  } catch (const UnusableReply& unusable) {
    result_->SetError(601, unusable.message);
  }
}

bool TRpcClientParser::tagClosed() const {
  // The scanner takes a tag cut off at the end of the body for a whole one.
  return Scanner->PartEnd > Scanner->PartStart && Scanner->PartEnd[-1] == '>';
}

void TRpcClientParser::trackRoot(TPartType part, Tag tag) {
  switch (part) {
    case ptStartTag:
    case ptEmptyTag:
      if (root_ == Root::NotOpen && depth_ == 0) {
        rootIsResponse_ = tag == Tag::MethodResponse;
        root_ = Root::Open;
      } else if (root_ == Root::Closed) {
        root_ = Root::Unusable;  // a second element after the root: not one reply
      }
      if (part == ptStartTag) {
        ++depth_;
      } else if (depth_ == 0 && root_ == Root::Open) {
        // An empty root element: closed at once, and a reply only if it is "methodResponse".
        root_ = rootIsResponse_ && tagClosed() ? Root::Closed : Root::Unusable;
      }
      break;
    case ptEndTag:
      --depth_;
      if (depth_ == 0 && root_ == Root::Open && rootIsResponse_ && tag == Tag::MethodResponse &&
          tagClosed()) {
        root_ = Root::Closed;
      }
      break;
    case ptContent:
      if (root_ == Root::Closed && !isBlank(Scanner->PartContent)) root_ = Root::Unusable;
      break;
    default:  // CDATA
      if (root_ == Root::Closed) root_ = Root::Unusable;
      break;
  }
}

void TRpcClientParser::charge(std::size_t bytes) {
  valueBytes_ += bytes;
  if (valueBytes_ > kMaxValueBytes) {
    throw EXmlRpcError("The xml-rpc reply holds more values than fit in " +
                       std::to_string(kMaxValueBytes >> 20) + " MiB of memory");
  }
}

void TRpcClientParser::PushStructName(std::string_view name) {
  // A name is kept until a member takes it as its key: it is charged as the key.
  charge(kKeyBytes + name.size());
  StructNames.emplace_back(name);
}

std::string TRpcClientParser::PopStructName() {
  // A member takes only names read inside it, never its parent's.
  const std::size_t floor = memberNameMarks_.empty() ? 0 : memberNameMarks_.back();
  if (StructNames.size() <= floor) {
    throw ListIndexError(static_cast<std::int64_t>(StructNames.size()) - 1,
                         static_cast<std::int64_t>(StructNames.size() - floor));
  }
  std::string name = std::move(StructNames.back());
  StructNames.pop_back();
  return name;
}

void TRpcClientParser::StartTag(Tag tag) {
  switch (tag) {
    case Tag::Struct:
      pushValue(std::make_shared<TRpcStruct>());
      break;
    case Tag::Array:
      pushValue(std::make_shared<TRpcArray>());
      break;
    case Tag::Member:
      if (memberNameMarks_.size() >= kMaxOpenValues) {
        throw EXmlRpcError("The xml-rpc reply nests members more than " +
                           std::to_string(kMaxOpenValues) + " deep");
      }
      memberNameMarks_.push_back(StructNames.size());
      break;
    default:
      break;
  }
  CurrentTag = tag;
  text_.clear();
}

void TRpcClientParser::EndTag(Tag tag) {
  // Only an element that held no other element has a text: for a value, this tells an
  // untyped value from one that holds a type element, a struct or an array.
  if (tag == CurrentTag) endText(tag);
  CurrentTag = Tag::None;
  if (text_.capacity() > kKeptTextCapacity) {
    std::string().swap(text_);
  } else {
    text_.clear();
  }
  switch (tag) {
    case Tag::Struct: {
      if (ValueStack.empty()) throw ListIndexError(-1, 0);
      // An end tag "struct" also closes an open array.
      finish(popValue());
      break;
    }
    case Tag::Array:
      if (ValueStack.empty()) throw ListIndexError(-1, 0);
      if (std::holds_alternative<std::shared_ptr<TRpcArray>>(ValueStack.back())) {
        finish(popValue());
      }
      break;
    case Tag::Params:
      // A struct or array that never closed is cut off: taking it would pass a part of the
      // reply off as the whole.
      if (!ValueStack.empty()) throw UnusableReply{};
      StructNames.clear();
      memberNameMarks_.clear();
      break;
    case Tag::Member:
      // Names read inside the member and never used must not name a later value.
      if (!memberNameMarks_.empty()) {
        StructNames.resize(std::min(StructNames.size(), memberNameMarks_.back()));
        memberNameMarks_.pop_back();
      }
      break;
    default:
      break;
  }
}

void TRpcClientParser::endText(Tag tag) {
  switch (tag) {
    case Tag::Name:
      PushStructName(text_);
      break;
    case Tag::Value:  // a value without a type element is a string
    case Tag::String:
      storeScalar(Tag::String, text_ == "[NULL]" ? std::string_view() : std::string_view(text_));
      break;
    case Tag::Base64:
      // Servers write an empty base64 as an empty element or as a line break.
      storeScalar(tag, isBlank(text_) ? std::string_view() : std::string_view(text_));
      break;
    case Tag::Int:
    case Tag::Double:
    case Tag::DateTime:
    case Tag::Boolean:
      // Dropping it would shift every later item of its array.
      if (isBlank(text_)) throw UnusableReply{};
      storeScalar(tag, text_);
      break;
    default:
      break;
  }
}

bool TRpcClientParser::takesText(Tag tag) {
  switch (tag) {
    case Tag::Name:
    case Tag::Value:
    case Tag::String:
    case Tag::Int:
    case Tag::Double:
    case Tag::DateTime:
    case Tag::Base64:
    case Tag::Boolean:
      return true;
    default:
      return false;
  }
}

void TRpcClientParser::takeText() {
  if (!takesText(CurrentTag)) return;
  // The first piece is taken over rather than copied: a text may be most of the reply.
  if (text_.empty()) {
    text_.swap(Scanner->PartContent);
  } else {
    text_.append(Scanner->PartContent);
  }
}

void TRpcClientParser::storeScalar(Tag tag, std::string_view text) {
  TDataType type;
  switch (tag) {
    case Tag::String:
      type = dtString;
      break;
    case Tag::Int:
      type = dtInteger;
      break;
    case Tag::Double:
      type = dtFloat;
      break;
    case Tag::DateTime:
      type = dtDateTime;
      break;
    case Tag::Base64:
      type = dtBase64;
      break;
    case Tag::Boolean:
      type = dtBoolean;
      break;
    default:
      return;
  }
  // A string counts at its entity-encoded size (up to six times its text), as when strings
  // were stored encoded: the limit refuses exactly the replies it always refused.
  const std::size_t stored = type == dtString ? encodedEntitiesSize(text) : text.size();
  charge(kItemBytes + stored);
  if (!ValueStack.empty()) {
    if (auto* open = std::get_if<std::shared_ptr<TRpcStruct>>(&ValueStack.back())) {
      const std::string name = PopStructName();
      (*open)->LoadRawData(type, name, text);
    } else {
      std::get<std::shared_ptr<TRpcArray>>(ValueStack.back())->LoadRawData(type, text);
    }
  } else {
    // Of several top-level values the last wins. A string is stored as inside structs, so
    // GetAsString gives back exactly the text the server sent.
    switch (type) {
      case dtString:
        result_->SetAsString(text);
        break;
      case dtInteger:
        result_->SetAsInteger(strToInt(text));
        break;
      case dtFloat:
        result_->SetAsFloat(strToFloat(text));
        break;
      case dtDateTime:
        result_->SetAsDateTime(IsoToDateTime(text));
        break;
      case dtBase64:
        result_->SetAsBase64Raw(text);
        break;
      default:
        result_->SetAsBoolean(strToBool(text));
        break;
    }
  }
}

void TRpcClientParser::pushValue(OpenValue value) {
  if (ValueStack.size() >= kMaxOpenValues) {
    throw EXmlRpcError("The xml-rpc reply nests structs and arrays more than " +
                       std::to_string(kMaxOpenValues) + " deep");
  }
  charge(kItemBytes + kContainerBytes);
  ValueStack.push_back(std::move(value));
}

TRpcClientParser::OpenValue TRpcClientParser::popValue() {
  OpenValue value = std::move(ValueStack.back());
  ValueStack.pop_back();
  return value;
}

void TRpcClientParser::finish(OpenValue value) {
  if (ValueStack.empty()) {
    if (auto* done = std::get_if<std::shared_ptr<TRpcStruct>>(&value)) {
      result_->SetAsStruct(RpcStructPtr(std::move(*done)));
    } else {
      result_->SetAsArray(RpcArrayPtr(std::get<std::shared_ptr<TRpcArray>>(std::move(value))));
    }
    return;
  }
  if (auto* parent = std::get_if<std::shared_ptr<TRpcArray>>(&ValueStack.back())) {
    if (auto* done = std::get_if<std::shared_ptr<TRpcStruct>>(&value)) {
      (*parent)->AddItem(RpcStructPtr(std::move(*done)));
    } else {
      (*parent)->AddItem(RpcArrayPtr(std::get<std::shared_ptr<TRpcArray>>(std::move(value))));
    }
    return;
  }
  auto& parent = std::get<std::shared_ptr<TRpcStruct>>(ValueStack.back());
  const std::string name = PopStructName();
  if (auto* done = std::get_if<std::shared_ptr<TRpcStruct>>(&value)) {
    parent->AddItem(name, RpcStructPtr(std::move(*done)));
  } else {
    parent->AddItem(name, RpcArrayPtr(std::get<std::shared_ptr<TRpcArray>>(std::move(value))));
  }
}

}  // namespace td
