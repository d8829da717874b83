#include "xmlrpc/rpc_client_parser.h"

#include <algorithm>
#include <array>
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

}  // namespace

TRpcClientParser::TRpcClientParser() : result_(std::make_shared<TRpcResult>()) {}

TRpcClientParser::~TRpcClientParser() = default;

TRpcClientParser::Tag TRpcClientParser::classify(std::string_view name) {
  static constexpr std::pair<std::string_view, Tag> kTags[] = {
      {"NAME", Tag::Name},
      {"VALUE", Tag::Value},
      {"STRING", Tag::String},
      {"INT", Tag::Int},
      {"I4", Tag::Int},
      {"DOUBLE", Tag::Double},
      {"DATETIME.ISO8601", Tag::DateTime},
      {"BASE64", Tag::Base64},
      {"BOOLEAN", Tag::Boolean},
      {"STRUCT", Tag::Struct},
      {"ARRAY", Tag::Array},
      {"PARAMS", Tag::Params},
      {"MEMBER", Tag::Member},
  };
  name = ascii::trim(name);
  if (name.empty()) return Tag::None;
  for (const auto& [upper, tag] : kTags) {
    if (ascii::equalsIgnoringCase(name, upper)) return tag;
  }
  return Tag::Other;
}

void TRpcClientParser::reset() {
  ValueStack.clear();
  StructNames.clear();
  memberNameMarks_.clear();
  openElements_.clear();
  valuesProduced_ = 0;
  namesPushed_ = 0;
  CurrentTag = Tag::None;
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
  // A zero byte would end the scan early and pass a cut reply off as whole.
  if (const std::size_t zero = text.find('\0');
      zero != std::string::npos && !isBlank(std::string_view(text).substr(zero))) {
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
  // A reply without a prolog is not converted, whatever the previous reply declared.
  Scanner->CurrentEncoding.clear();
  Scanner->SetBuffer(text.c_str());
  Scanner->StartScan();
  Scanner->Normalize = false;
  while (Scanner->Scan()) {
    switch (Scanner->PartType) {
      case ptStartTag:
        StartTag(classify(Scanner->PartName));
        break;
      case ptEndTag:
        EndTag(classify(Scanner->PartName));
        break;
      case ptContent:
        DataTag(Scanner->PartContent);
        break;
      case ptEmptyTag:
        emptyElement(classify(Scanner->PartName));
        break;
      case ptCData:
        if (!openElements_.empty()) openElements_.back().ignored = true;
        break;
      default:
        break;
    }
  }
  if (!ValueStack.empty()) result_->SetError(601, kInvalidPayload);
}

void TRpcClientParser::PushStructName(std::string_view name) {
  StructNames.emplace_back(name);
  ++namesPushed_;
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
      memberNameMarks_.push_back(StructNames.size());
      break;
    default:
      break;
  }
  const bool givesValue = tag == Tag::String || tag == Tag::Int || tag == Tag::Double ||
                          tag == Tag::DateTime || tag == Tag::Base64 || tag == Tag::Boolean ||
                          tag == Tag::Struct || tag == Tag::Array;
  if (givesValue && !openElements_.empty()) openElements_.back().typed = true;
  if (tag == Tag::Value || tag == Tag::String || tag == Tag::Name) {
    openElements_.push_back(
        {tag, tag == Tag::Name ? namesPushed_ : valuesProduced_, false, false, {}});
  }
  CurrentTag = tag;
}

void TRpcClientParser::EndTag(Tag tag) {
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
      if (!ValueStack.empty() &&
          std::holds_alternative<std::shared_ptr<TRpcStruct>>(ValueStack.back())) {
        result_->SetAsStruct(std::get<std::shared_ptr<TRpcStruct>>(popValue()));
      }
      if (!ValueStack.empty() &&
          std::holds_alternative<std::shared_ptr<TRpcArray>>(ValueStack.back())) {
        result_->SetAsArray(std::get<std::shared_ptr<TRpcArray>>(popValue()));
      }
      ValueStack.clear();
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
    case Tag::Value:
    case Tag::String:
    case Tag::Name: {
      if (openElements_.empty() || openElements_.back().tag != tag) break;
      const OpenElement element = std::move(openElements_.back());
      openElements_.pop_back();
      if (element.ignored || element.typed) break;
      // Nothing came out of the element: it stands for an empty or blank text.
      if (tag == Tag::Name) {
        if (namesPushed_ == element.producedAtStart) PushStructName(element.blanks);
      } else if (valuesProduced_ == element.producedAtStart) {
        storeScalar(Tag::String, element.blanks);
        CurrentTag = Tag::None;
      }
      break;
    }
    default:
      break;
  }
}

void TRpcClientParser::emptyElement(Tag tag) {
  // An empty name is still a name; without it the member would take its parent's name.
  if (tag == Tag::Name) {
    PushStructName("");
  } else if (!openElements_.empty()) {
    openElements_.back().ignored = true;
  }
}

void TRpcClientParser::DataTag(std::string_view content) {
  if (isBlank(content)) {
    if (!openElements_.empty()) openElements_.back().blanks.append(content);
    return;
  }
  if (CurrentTag == Tag::None) return;
  if (CurrentTag == Tag::Name) {
    PushStructName(content);
    return;
  }
  const Tag tag = CurrentTag == Tag::Value ? Tag::String : CurrentTag;
  CurrentTag = Tag::None;
  if (tag == Tag::String && content == "[NULL]") content = {};
  storeScalar(tag, content);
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
  ++valuesProduced_;
}

void TRpcClientParser::pushValue(OpenValue value) {
  if (ValueStack.size() >= kMaxOpenValues) {
    throw EXmlRpcError("The xml-rpc reply nests structs and arrays more than " +
                       std::to_string(kMaxOpenValues) + " deep");
  }
  ValueStack.push_back(std::move(value));
}

TRpcClientParser::OpenValue TRpcClientParser::popValue() {
  OpenValue value = std::move(ValueStack.back());
  ValueStack.pop_back();
  return value;
}

void TRpcClientParser::finish(OpenValue value) {
  ++valuesProduced_;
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
