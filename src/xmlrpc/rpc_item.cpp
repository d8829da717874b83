/*
 * Holds one XML-RPC value per item: each setter drops the previous value through clearHeld, fills
 * one field and sets dataType_, and each getter checks dataType_ through requireType before it
 * returns. Strings carry a flag saying whether the text is entity-encoded, and GetAsString and
 * GetAsRawString convert only when the stored form differs from the one asked for. An item that
 * holds an array or struct adds one to that container's holders_ count and gives it back on Clear,
 * on detachNested and in the destructor, so the count the cycle check relies on matches the number
 * of items pointing at the container.
 */
#include "xmlrpc/rpc_item.h"

#include "codec/base64.h"
#include "platform/file_stream.h"
#include "xmlrpc/rpc_error.h"
#include "xmlrpc/rpc_nesting.h"
#include "xmlrpc/xmlrpc_common.h"

namespace td {

// Every typed getter goes through here, so reading a value as the wrong type raises EXmlRpcError
// with the given message instead of returning a stale field.
void TRpcCustomItem::requireType(TDataType expected, const char* message) const {
  if (dataType_ != expected) throw EXmlRpcError(message);
}

TRpcCustomItem::~TRpcCustomItem() {
  // Gives back the hold on a nested container; after detachNested or Clear both pointers are null
  // and this does nothing.
  countHold(-1);
}

void TRpcCustomItem::countHold(int change) const {
  // At most one of the two pointers is set, since each setter clears the previous value first; a
  // container of a foreign implementation yields null and is not counted.
  RpcContainer* held = structValue_  ? containerOf(structValue_.get())
                       : arrayValue_ ? containerOf(arrayValue_.get())
                                     : nullptr;
  if (held == nullptr) return;
  if (change > 0) {
    ++held->holders_;
  } else {
    --held->holders_;
  }
}

void TRpcCustomItem::Clear() {
  countHold(-1);
  // dataType_ becomes dtNone, so the next setter's clearHeld skips a second Clear.
  dataType_ = dtNone;
  stringValue_.clear();
  stringRaw_ = false;
  base64Text_.clear();
  structValue_.reset();
  arrayValue_.reset();
}

std::string TRpcCustomItem::GetAsRawString() const {
  requireType(dtString, "Item is not a string type");
  // A string set with SetAsString is encoded here on every call; one set raw is returned as
  // stored.
  return stringRaw_ ? stringValue_ : EncodeEntities(stringValue_);
}

void TRpcCustomItem::SetAsRawString(std::string_view text) {
  std::string stored(text);  // text may live in this item
  // Clear empties stringValue_, so the copy above must be taken before it.
  clearHeld();
  stringValue_ = std::move(stored);
  stringRaw_ = true;
  dataType_ = dtString;
}

void TRpcCustomItem::appendRawString(std::string& out) const {
  if (stringRaw_) {
    out += stringValue_;
  } else {
    appendEncodedEntities(out, stringValue_);
  }
}

// Decoding removes exactly the one level encoding adds, so the text given to SetAsString
// comes back unchanged, as it did when strings were stored encoded.
std::string TRpcCustomItem::GetAsString() const {
  requireType(dtString, "Item is not a string type");
  return stringRaw_ ? DecodeEntities(stringValue_) : stringValue_;
}

void TRpcCustomItem::SetAsString(std::string_view text) {
  std::string stored(text);  // text may live in this item
  clearHeld();
  stringValue_ = std::move(stored);
  dataType_ = dtString;
}

std::int32_t TRpcCustomItem::GetAsInteger() const {
  requireType(dtInteger, "Item is not a integer type");
  return integerValue_;
}

void TRpcCustomItem::SetAsInteger(std::int32_t value) {
  clearHeld();
  integerValue_ = value;
  dataType_ = dtInteger;
}

double TRpcCustomItem::GetAsFloat() const {
  requireType(dtFloat, "Item is not a double type");
  return floatValue_;
}

void TRpcCustomItem::SetAsFloat(double value) {
  clearHeld();
  floatValue_ = value;
  dataType_ = dtFloat;
}

bool TRpcCustomItem::GetAsBoolean() const {
  requireType(dtBoolean, "Item is not a boolean type");
  return booleanValue_;
}

void TRpcCustomItem::SetAsBoolean(bool value) {
  clearHeld();
  booleanValue_ = value;
  dataType_ = dtBoolean;
}

DateTime TRpcCustomItem::GetAsDateTime() const {
  requireType(dtDateTime, "Item is not a date type");
  return dateTimeValue_;
}

void TRpcCustomItem::SetAsDateTime(DateTime value) {
  clearHeld();
  dateTimeValue_ = value;
  dataType_ = dtDateTime;
}

std::string TRpcCustomItem::GetAsBase64Str() const {
  requireType(dtBase64, "Item is not a base64 type");
  return MimeDecodeString(base64Text_);
}

void TRpcCustomItem::SetAsBase64Str(std::string_view data) {
  // Encoding comes before clearHeld, so a throw leaves the old value, and data is read before
  // anything it may view is cleared.
  std::string encoded = MimeEncodeString(data);
  clearHeld();
  base64Text_ = std::move(encoded);
  dataType_ = dtBase64;
}

const std::string& TRpcCustomItem::GetAsBase64Raw() const {
  requireType(dtBase64, "Item is not a base64 type");
  return base64Text_;
}

void TRpcCustomItem::SetAsBase64Raw(std::string_view base64) {
  std::string stored(base64);
  clearHeld();
  base64Text_ = std::move(stored);
  dataType_ = dtBase64;
}

RpcArrayPtr TRpcCustomItem::GetAsArray() const {
  requireType(dtArray, "Item is not a array type");
  return arrayValue_;
}

void TRpcCustomItem::SetAsArray(RpcArrayPtr array) {
  if (!array) throw EXmlRpcError("An item cannot hold a null array");
  // The cycle check runs before the old value is dropped, so a refused array leaves the item as it
  // was; for example, with a struct S held by an item of array A, putting A into an item of S
  // raises.
  checkNoCycle(owner_, array.get());
  clearHeld();
  arrayValue_ = std::move(array);
  dataType_ = dtArray;
  // Counted only once the pointer is stored, because countHold finds the container through
  // arrayValue_.
  countHold(+1);
}

RpcStructPtr TRpcCustomItem::GetAsStruct() const {
  requireType(dtStruct, "Item is not a struct type");
  return structValue_;
}

void TRpcCustomItem::SetAsStruct(RpcStructPtr value) {
  if (!value) throw EXmlRpcError("An item cannot hold a null struct");
  checkNoCycle(owner_, value.get());
  clearHeld();
  structValue_ = std::move(value);
  dataType_ = dtStruct;
  countHold(+1);
}

void TRpcCustomItem::Base64StrLoadFromStream(Stream& stream) {
  SetAsBase64Str(StreamToString(stream));
}

void TRpcCustomItem::Base64StrSaveToStream(Stream& stream) const {
  StringToStream(GetAsBase64Str(), stream);
}

void TRpcCustomItem::Base64StrLoadFromFile(const std::string& fileName) {
  FileStream file(fileName, FileStream::Mode::OpenRead);
  Base64StrLoadFromStream(file);
}

void TRpcCustomItem::Base64StrSaveToFile(const std::string& fileName) const {
  const std::string data = GetAsBase64Str();
  FileStream file(fileName, FileStream::Mode::Create);
  StringToStream(data, file);
}

void TRpcCustomItem::detachNested(std::vector<std::shared_ptr<void>>& into) {
  // The hold is given up while the pointers are still set, as countHold finds the container
  // through them.
  countHold(-1);
  if (structValue_) into.push_back(std::move(structValue_));
  if (arrayValue_) into.push_back(std::move(arrayValue_));
  structValue_.reset();
  arrayValue_.reset();
}

}  // namespace td
