#pragma once

#include <memory>
#include <vector>

#include "xmlrpc/rpc_item.h"
#include "xmlrpc/rpc_nesting.h"

namespace td {

// An XML-RPC struct: members in insertion order, keys stored as given, duplicates kept,
// lookups matching letters of either case (Unicode simple case folding).
class TRpcStruct : public IRpcStruct, public RpcContainer {
 public:
  TRpcStruct() = default;
  ~TRpcStruct() override;
  TRpcStruct(const TRpcStruct&) = delete;
  TRpcStruct& operator=(const TRpcStruct&) = delete;

  using IRpcStruct::AddItem;
  using IRpcStruct::Delete;

  TRpcStructItem* InternalAddItem(std::string_view key) override;
  const std::vector<std::string>& GetKeyList() const override { return keys_; }
  TRpcStructItem* GetItems(int index) const override;
  // Raises EXmlRpcError for a null item or one whose value holds this struct.
  void SetItems(int index, std::unique_ptr<TRpcStructItem> item) override;
  TRpcStructItem* GetKeys(std::string_view key) const override;
  void SetKeys(std::string_view key, std::unique_ptr<TRpcStructItem> item) override;
  void AddItem(std::string_view key, std::int32_t value) override;
  void AddItem(std::string_view key, std::string_view text) override;
  void AddItem(std::string_view key, double value) override;
  void AddItem(std::string_view key, bool value) override;
  // Raise EXmlRpcError for a null reference or a value that holds this struct; nothing is
  // appended then.
  void AddItem(std::string_view key, RpcArrayPtr value) override;
  void AddItem(std::string_view key, RpcStructPtr value) override;
  void AddItemDateTime(std::string_view key, DateTime value) override;
  void AddItemBase64Str(std::string_view key, std::string_view data) override;
  void AddItemBase64Raw(std::string_view key, std::string_view base64) override;
  void AddItemBase64StrFromFile(std::string_view key, const std::string& fileName) override;
  void AddItemBase64StrFromStream(std::string_view key, Stream& stream) override;
  bool KeyExists(std::string_view key) const override { return find(key) >= 0; }
  void Delete(int index) override;
  void Delete(std::string_view key) override;
  void Clear() override;
  int Count() const override { return static_cast<int>(items_.size()); }
  int IndexOf(std::string_view key) const override;
  std::string GetAsXML() const override;
  void LoadRawData(TDataType dataType, std::string_view key, std::string_view text) override;

 private:
  int find(std::string_view key) const;
  void checkIndex(int index) const;
  std::unique_ptr<TRpcStructItem> newItem() const;
  TRpcStructItem* append(std::string_view key, std::unique_ptr<TRpcStructItem> item);

  std::vector<std::string> keys_;
  std::vector<std::unique_ptr<TRpcStructItem>> items_;
};

}  // namespace td
