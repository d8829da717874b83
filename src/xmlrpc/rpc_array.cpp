/*
 * Holds the ordered, owned item list behind XML-RPC arrays and parameter lists, with range-checked
 * index access. Scalar, base64 and date adds append an empty item first and then set its value,
 * while struct and array adds set the value before appending. TRpcArray adds XML output and builds
 * one item from parsed raw text.
 */
#include "xmlrpc/rpc_array.h"

#include "codec/base64.h"
#include "platform/conversion.h"
#include "platform/errors.h"
#include "xmlrpc/rpc_error.h"
#include "xmlrpc/rpc_nesting.h"
#include "xmlrpc/rpc_writer.h"
#include "xmlrpc/xmlrpc_common.h"

namespace td {

TRpcCustomArray::~TRpcCustomArray() {
  destroyItems(items_);
}

void TRpcCustomArray::checkIndex(int index) const {
  // Valid indexes are 0 to Count()-1: with three items, index 3 or -1 raises ListIndexError.
  if (index < 0 || index >= Count()) throw ListIndexError(index, Count());
}

std::unique_ptr<TRpcArrayItem> TRpcCustomArray::newItem() const {
  auto item = std::make_unique<TRpcArrayItem>();
  item->setOwner(this);
  return item;
}

TRpcArrayItem* TRpcCustomArray::append(std::unique_ptr<TRpcArrayItem> item) {
  items_.push_back(std::move(item));
  // The pointer stays valid when a later push_back grows the vector, because only the owning
  // pointers move, not the items.
  return items_.back().get();
}

TRpcArrayItem* TRpcCustomArray::InternalAddItem() {
  return append(newItem());
}

TRpcArrayItem* TRpcCustomArray::GetItems(int index) const {
  checkIndex(index);
  // The cast cannot wrap, because checkIndex has already refused negative indexes.
  return items_[static_cast<std::size_t>(index)].get();
}

void TRpcCustomArray::SetItems(int index, std::unique_ptr<TRpcArrayItem> item) {
  checkIndex(index);
  replaceItem(items_[static_cast<std::size_t>(index)], std::move(item), this);
}

void TRpcCustomArray::AddItem(std::string_view text) {
  InternalAddItem()->SetAsString(text);
}
void TRpcCustomArray::AddItem(std::int32_t value) {
  InternalAddItem()->SetAsInteger(value);
}
void TRpcCustomArray::AddItem(bool value) {
  InternalAddItem()->SetAsBoolean(value);
}
void TRpcCustomArray::AddItem(double value) {
  InternalAddItem()->SetAsFloat(value);
}

void TRpcCustomArray::AddItem(RpcStructPtr value) {
  // Setting the value before appending means a throwing SetAsStruct destroys the unattached item
  // and leaves the list unchanged.
  auto item = newItem();
  item->SetAsStruct(std::move(value));
  append(std::move(item));
}

void TRpcCustomArray::AddItem(RpcArrayPtr value) {
  auto item = newItem();
  item->SetAsArray(std::move(value));
  append(std::move(item));
}

void TRpcCustomArray::AddItemBase64Raw(std::string_view base64) {
  InternalAddItem()->SetAsBase64Raw(base64);
}

void TRpcCustomArray::AddItemBase64Str(std::string_view data) {
  InternalAddItem()->SetAsBase64Raw(MimeEncodeStringNoCRLF(data));
}

void TRpcCustomArray::AddItemBase64StrFromFile(const std::string& fileName) {
  InternalAddItem()->Base64StrLoadFromFile(fileName);
}

void TRpcCustomArray::AddItemBase64StrFromStream(Stream& stream) {
  InternalAddItem()->Base64StrLoadFromStream(stream);
}

void TRpcCustomArray::AddItemDateTime(DateTime value) {
  InternalAddItem()->SetAsDateTime(value);
}

void TRpcCustomArray::Clear() {
  destroyItems(items_);
}

void TRpcCustomArray::Delete(int index) {
  checkIndex(index);
  std::vector<std::unique_ptr<TRpcArrayItem>> removed;
  // The item leaves its slot and the slot is erased before destroyItems runs, so the list never
  // holds a null entry while the item is destroyed.
  removed.push_back(std::move(items_[static_cast<std::size_t>(index)]));
  items_.erase(items_.begin() + index);
  destroyItems(removed);
}

std::string TRpcArray::GetAsXML() const {
  std::string xml;
  appendArrayFragment(xml, *this);
  return xml;
}

void TRpcArray::LoadRawData(TDataType dataType, std::string_view text) {
  switch (dataType) {
    case dtFloat:
      AddItem(strToFloat(text));
      break;
    case dtInteger:
      AddItem(strToInt(text));
      break;
    case dtString:
      AddItem(text);
      break;
    case dtBoolean:
      AddItem(strToBool(text));
      break;
    case dtDateTime:
      AddItemDateTime(IsoToDateTime(text));
      break;
    case dtBase64:
      AddItemBase64Raw(text);
      break;
    default:
      break;
  }
}

}  // namespace td
