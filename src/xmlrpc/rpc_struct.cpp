/*
 * Implements an XML-RPC struct as two parallel vectors, keys_ and items_, kept the same length by
 * append, Delete and Clear. Lookups by key go through find, a linear case-insensitive search, and
 * the key-based methods map onto the index-based ones through IndexOf. Every item is created by
 * newItem, so it knows this struct as its owner for cycle checks, and removed items are destroyed
 * through destroyItems so their nested values are released by a loop.
 */
#include "xmlrpc/rpc_struct.h"

#include "platform/conversion.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "xmlrpc/rpc_error.h"
#include "xmlrpc/rpc_nesting.h"
#include "xmlrpc/rpc_writer.h"
#include "xmlrpc/xmlrpc_common.h"

namespace td {

TRpcStruct::~TRpcStruct() {
  destroyItems(items_);
}

// Returns the first match, so of keys that repeat or differ only in case, the later ones are
// reachable only by index.
int TRpcStruct::find(std::string_view key) const {
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (sameTextIgnoringCase(keys_[i], key)) return static_cast<int>(i);
  }
  return -1;
}

void TRpcStruct::checkIndex(int index) const {
  // Example: with three members, index 3 or -1 raises ListIndexError.
  if (index < 0 || index >= Count()) throw ListIndexError(index, Count());
}

std::unique_ptr<TRpcStructItem> TRpcStruct::newItem() const {
  auto item = std::make_unique<TRpcStructItem>();
  // The owner lets the item's SetAsArray and SetAsStruct refuse a value that holds this struct.
  item->setOwner(this);
  return item;
}

TRpcStructItem* TRpcStruct::append(std::string_view key, std::unique_ptr<TRpcStructItem> item) {
  keys_.emplace_back(key);
  try {
    items_.push_back(std::move(item));
  } catch (...) {
    keys_.pop_back();
    throw;
  }
  return items_.back().get();
}

TRpcStructItem* TRpcStruct::InternalAddItem(std::string_view key) {
  return append(key, newItem());
}

TRpcStructItem* TRpcStruct::GetItems(int index) const {
  checkIndex(index);
  return items_[static_cast<std::size_t>(index)].get();
}

void TRpcStruct::SetItems(int index, std::unique_ptr<TRpcStructItem> item) {
  checkIndex(index);
  replaceItem(items_[static_cast<std::size_t>(index)], std::move(item), this);
}

int TRpcStruct::IndexOf(std::string_view key) const {
  const int index = find(key);
  // Example: a missing faultString key raises "Key [faultString] not found".
  if (index < 0) throw EXmlRpcError("Key [" + std::string(key) + "] not found");
  return index;
}

TRpcStructItem* TRpcStruct::GetKeys(std::string_view key) const {
  return GetItems(IndexOf(key));
}

void TRpcStruct::SetKeys(std::string_view key, std::unique_ptr<TRpcStructItem> item) {
  SetItems(IndexOf(key), std::move(item));
}

void TRpcStruct::AddItem(std::string_view key, std::int32_t value) {
  InternalAddItem(key)->SetAsInteger(value);
}

void TRpcStruct::AddItem(std::string_view key, std::string_view text) {
  InternalAddItem(key)->SetAsString(text);
}

void TRpcStruct::AddItem(std::string_view key, double value) {
  InternalAddItem(key)->SetAsFloat(value);
}

void TRpcStruct::AddItem(std::string_view key, bool value) {
  InternalAddItem(key)->SetAsBoolean(value);
}

void TRpcStruct::AddItem(std::string_view key, RpcArrayPtr value) {
  auto item = newItem();
  // The value is set on a detached item first, so the cycle check can throw before keys_ or items_
  // grow.
  item->SetAsArray(std::move(value));
  append(key, std::move(item));
}

void TRpcStruct::AddItem(std::string_view key, RpcStructPtr value) {
  auto item = newItem();
  item->SetAsStruct(std::move(value));
  append(key, std::move(item));
}

void TRpcStruct::AddItemDateTime(std::string_view key, DateTime value) {
  InternalAddItem(key)->SetAsDateTime(value);
}

void TRpcStruct::AddItemBase64Str(std::string_view key, std::string_view data) {
  InternalAddItem(key)->SetAsBase64Str(data);
}

void TRpcStruct::AddItemBase64Raw(std::string_view key, std::string_view base64) {
  InternalAddItem(key)->SetAsBase64Raw(base64);
}

void TRpcStruct::AddItemBase64StrFromFile(std::string_view key, const std::string& fileName) {
  InternalAddItem(key)->Base64StrLoadFromFile(fileName);
}

void TRpcStruct::AddItemBase64StrFromStream(std::string_view key, Stream& stream) {
  InternalAddItem(key)->Base64StrLoadFromStream(stream);
}

void TRpcStruct::Delete(int index) {
  checkIndex(index);
  std::vector<std::unique_ptr<TRpcStructItem>> removed;
  // The item is moved out and both vectors shortened before it is destroyed, so the struct is
  // consistent while its nested values are released.
  removed.push_back(std::move(items_[static_cast<std::size_t>(index)]));
  items_.erase(items_.begin() + index);
  keys_.erase(keys_.begin() + index);
  destroyItems(removed);
}

void TRpcStruct::Delete(std::string_view key) {
  Delete(IndexOf(key));
}

void TRpcStruct::Clear() {
  destroyItems(items_);
  keys_.clear();
}

std::string TRpcStruct::GetAsXML() const {
  std::string xml;
  appendStructFragment(xml, *this);
  return xml;
}

void TRpcStruct::LoadRawData(TDataType dataType, std::string_view key, std::string_view text) {
  // Example: dtInteger with text "42" appends an integer member 42 through the int32 overload;
  // types outside the listed ones append nothing.
  switch (dataType) {
    case dtFloat:
      AddItem(key, strToFloat(text));
      break;
    case dtInteger:
      AddItem(key, strToInt(text));
      break;
    case dtString:
      AddItem(key, text);
      break;
    case dtBoolean:
      AddItem(key, strToBool(text));
      break;
    case dtDateTime:
      AddItemDateTime(key, IsoToDateTime(text));
      break;
    case dtBase64:
      AddItemBase64Raw(key, text);
      break;
    default:
      break;
  }
}

}  // namespace td
