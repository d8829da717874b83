#pragma once

#include <memory>
#include <vector>

#include "xmlrpc/rpc_item.h"
#include "xmlrpc/rpc_nesting.h"

namespace td {

// The ordered item list behind arrays and parameter lists. Every add appends at the end; an
// item is in the list before its value is set, so a failing file or stream load leaves an
// item of type dtNone behind.
class TRpcCustomArray : public virtual IRpcCustomArray, public RpcContainer {
 public:
  TRpcCustomArray() = default;
  ~TRpcCustomArray() override;
  TRpcCustomArray(const TRpcCustomArray&) = delete;
  TRpcCustomArray& operator=(const TRpcCustomArray&) = delete;

  using IRpcCustomArray::AddItem;

  TRpcArrayItem* InternalAddItem();
  TRpcArrayItem* GetItems(int index) const override;
  // Raises EXmlRpcError for a null item or one whose value holds this list.
  void SetItems(int index, std::unique_ptr<TRpcArrayItem> item) override;
  void AddItem(std::string_view text) override;
  void AddItem(std::int32_t value) override;
  void AddItem(bool value) override;
  void AddItem(double value) override;
  // Raise EXmlRpcError for a null reference or a value that holds this list; nothing is
  // appended then.
  void AddItem(RpcStructPtr value) override;
  void AddItem(RpcArrayPtr value) override;
  void AddItemBase64Raw(std::string_view base64) override;
  // Stores the base64 text without line breaks.
  void AddItemBase64Str(std::string_view data) override;
  void AddItemBase64StrFromFile(const std::string& fileName) override;
  void AddItemBase64StrFromStream(Stream& stream) override;
  void AddItemDateTime(DateTime value) override;
  void Clear() override;
  int Count() const override { return static_cast<int>(items_.size()); }
  void Delete(int index) override;

  const std::vector<std::unique_ptr<TRpcArrayItem>>& items() const { return items_; }

 private:
  void checkIndex(int index) const;
  std::unique_ptr<TRpcArrayItem> newItem() const;
  TRpcArrayItem* append(std::unique_ptr<TRpcArrayItem> item);

  std::vector<std::unique_ptr<TRpcArrayItem>> items_;
};

class TRpcArray : public TRpcCustomArray, public IRpcArray {
 public:
  std::string GetAsXML() const override;
  // Appends one item converted from text: numbers and booleans locale-free, dates in ISO
  // form, strings as SetAsString takes them, base64 as it is; other types append nothing.
  // Text that does not convert raises ConversionError (or a date error) and appends nothing.
  void LoadRawData(TDataType dataType, std::string_view text) override;
};

}  // namespace td
