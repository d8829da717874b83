#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "xml/xml_parser.h"
#include "xmlrpc/rpc_array.h"
#include "xmlrpc/rpc_result.h"
#include "xmlrpc/rpc_struct.h"

namespace td {

// Turns the text of an XML-RPC reply into a result: a value, a fault (a struct with a
// "faultCode" member), error 600 for an empty reply or error 601 for a reply that is not an
// XML-RPC document. It recognises the type elements wherever they occur and builds structs
// and arrays from the nesting of "struct" and "array"; element names match in any letter
// case. It does not validate the document, but a reply counts only once its root element,
// "methodResponse", has closed: a body cut off anywhere before is error 601.
//
// A value's text is all the character data of its element, CDATA sections included, joined
// across comments and processing instructions. An element written empty ("<string/>",
// "<value></value>") gives the empty value of its type; an empty or blank int, double,
// boolean or date is no value at all and makes the reply unusable (error 601).
//
// Memory follows the reply: what the parser keeps besides the values is bounded by the
// nesting caps below, and the values of one reply may take at most kMaxValueBytes.
class TRpcClientParser {
 public:
  // The most structs and arrays one reply may hold open at once, and the most members.
  static constexpr std::size_t kMaxOpenValues = 1000;
  // The most memory the values of one reply may take, as the parser counts it (each item,
  // container and struct key at what it takes in memory, each stored text at its length).
  // It leaves room for the reply itself within 1 GiB, whatever the reply's shape: a reply
  // under the transport's 64 MiB cap may otherwise make 30 bytes of values of every byte.
  static constexpr std::size_t kMaxValueBytes = std::size_t{512} << 20;

  TRpcClientParser();
  virtual ~TRpcClientParser();
  TRpcClientParser(const TRpcClientParser&) = delete;
  TRpcClientParser& operator=(const TRpcClientParser&) = delete;

  // Parses one reply body and leaves the outcome in RpcResult(); every parse starts afresh.
  // Gives error 601 for an empty or blank int, double, boolean or date, for a struct or
  // array still open at the end of the parameters or of the reply, and for a body that does
  // not end with the close of its root element "methodResponse" (blanks, comments and
  // processing instructions may follow it). Raises ConversionError (or a date error) for a
  // value that does not convert, EXmlRpcError for a fault struct without a text or with a
  // code that is not an integer, for values or members nested more than kMaxOpenValues deep
  // and for values past kMaxValueBytes, and ListIndexError for a struct member without a
  // name or an end tag of a struct or array that is not open. The result then stays as it
  // was at that moment.
  void Parse(const std::string& text);

  RpcResultPtr RpcResult() const { return result_; }
  // Hands the result over and keeps no reference to it (RpcResult() is then empty until the
  // next Parse), so that its only owner may take it to another thread.
  RpcResultPtr TakeResult() { return std::move(result_); }

  void PushStructName(std::string_view name);
  // The last name pushed inside the innermost open member; raises ListIndexError without one.
  std::string PopStructName();

 private:
  enum class Tag {
    None,
    Other,
    Name,
    Value,
    String,
    Int,
    Double,
    DateTime,
    Base64,
    Boolean,
    Struct,
    Array,
    Params,
    Member,
    MethodResponse
  };
  using OpenValue = std::variant<std::shared_ptr<TRpcStruct>, std::shared_ptr<TRpcArray>>;

  // Where the body stands with its root element. It counts as a reply only when it ends
  // Closed; Unusable is a root other than "methodResponse", or anything but blanks, comments
  // and processing instructions after it.
  enum class Root { NotOpen, Open, Closed, Unusable };

  static Tag classify(std::string_view name);
  // Whether the text inside an element of this kind is its value (or a member's name).
  static bool takesText(Tag tag);
  void reset();
  void trackRoot(TPartType part, Tag tag);
  bool tagClosed() const;
  void takeText();
  void charge(std::size_t bytes);
  void StartTag(Tag tag);
  void EndTag(Tag tag);
  void endText(Tag tag);
  void storeScalar(Tag tag, std::string_view text);
  void pushValue(OpenValue value);
  OpenValue popValue();
  void finish(OpenValue value);

  // The scanner, the open structs and arrays, the member names not yet used and the last
  // start tag: the state every parse goes through. CurrentTag is None again once any end
  // tag follows, so an element whose end tag finds its own name there held no element.
  std::unique_ptr<TXmlParser> Scanner;
  std::vector<OpenValue> ValueStack;
  std::vector<std::string> StructNames;
  Tag CurrentTag = Tag::None;

  // The text read since CurrentTag began, while it is a name, a value or a type element.
  std::string text_;
  // Elements open in the body, whether its root is "methodResponse", and the root's state.
  std::int64_t depth_ = 0;
  bool rootIsResponse_ = false;
  Root root_ = Root::NotOpen;
  // What the values built so far take, as kMaxValueBytes counts it.
  std::size_t valueBytes_ = 0;
  std::vector<std::size_t> memberNameMarks_;  // StructNames' size when each open member began
  std::shared_ptr<TRpcResult> result_;
};

}  // namespace td
