#pragma once

#include <cstdint>
#include <string>

#include "xmlrpc/rpc_interfaces.h"

namespace td {

class RpcContainer;

// One typed value; exactly one of the value fields is meaningful, chosen by the data type.
// A string is kept as it was given: the text of SetAsString as it is, encoded only when a
// document is written or its raw form asked for (a reply's strings are read far more often
// than written back); the text of SetAsRawString as given, decoded when read. Base64 values
// are kept as their base64 text.
class TRpcCustomItem : public virtual IRpcCustomItem {
 public:
  TRpcCustomItem() = default;
  ~TRpcCustomItem() override;
  TRpcCustomItem(const TRpcCustomItem&) = delete;
  TRpcCustomItem& operator=(const TRpcCustomItem&) = delete;

  std::string GetAsRawString() const override;
  void SetAsRawString(std::string_view text) override;
  std::string GetAsString() const override;
  void SetAsString(std::string_view text) override;
  std::int32_t GetAsInteger() const override;
  void SetAsInteger(std::int32_t value) override;
  double GetAsFloat() const override;
  void SetAsFloat(double value) override;
  bool GetAsBoolean() const override;
  void SetAsBoolean(bool value) override;
  DateTime GetAsDateTime() const override;
  void SetAsDateTime(DateTime value) override;
  std::string GetAsBase64Str() const override;
  void SetAsBase64Str(std::string_view data) override;
  RpcArrayPtr GetAsArray() const override;
  // Raises EXmlRpcError for a null array or one that holds, at any depth, the container
  // this item belongs to.
  void SetAsArray(RpcArrayPtr array) override;
  RpcStructPtr GetAsStruct() const override;
  // Raises like SetAsArray.
  void SetAsStruct(RpcStructPtr value) override;
  const std::string& GetAsBase64Raw() const override;
  void SetAsBase64Raw(std::string_view base64) override;
  TDataType GetDataType() const override { return dataType_; }
  void Clear() override;
  bool IsArray() const override { return dataType_ == dtArray; }
  bool IsBase64() const override { return dataType_ == dtBase64; }
  bool IsBoolean() const override { return dataType_ == dtBoolean; }
  bool IsDate() const override { return dataType_ == dtDateTime; }
  bool IsFloat() const override { return dataType_ == dtFloat; }
  bool IsError() const override { return dataType_ == dtError; }
  bool IsInteger() const override { return dataType_ == dtInteger; }
  bool IsString() const override { return dataType_ == dtString; }
  bool IsStruct() const override { return dataType_ == dtStruct; }
  // Reads the whole stream from its beginning and stores its base64 encoding.
  void Base64StrLoadFromStream(Stream& stream) override;
  // Writes the decoded data at the stream's position.
  void Base64StrSaveToStream(Stream& stream) const override;
  void Base64StrLoadFromFile(const std::string& fileName) override;
  // Checks the type before it touches the file, so a wrong-type call leaves the file alone.
  void Base64StrSaveToFile(const std::string& fileName) const override;

  // The stored fields without the type check of the getters, for writers that have
  // already switched on the type.
  TDataType dataType() const { return dataType_; }
  // Appends the string in its entity-encoded form, as a document carries it.
  void appendRawString(std::string& out) const;
  std::int32_t integerValue() const { return integerValue_; }
  double floatValue() const { return floatValue_; }
  bool booleanValue() const { return booleanValue_; }
  DateTime dateTimeValue() const { return dateTimeValue_; }
  const std::string& base64Text() const { return base64Text_; }
  const RpcStructPtr& structValue() const { return structValue_; }
  const RpcArrayPtr& arrayValue() const { return arrayValue_; }

  // The container this item belongs to (its identity), for the cycle check; set by the
  // container that takes the item.
  const RpcContainer* owner() const { return owner_; }
  void setOwner(const RpcContainer* owner) { owner_ = owner; }
  // Hands a nested array or struct to the caller, which releases it later (deep structures
  // are released by a loop, not by recursion).
  void detachNested(std::vector<std::shared_ptr<void>>& into);

 protected:
  void setDataType(TDataType dataType) { dataType_ = dataType; }

 private:
  void requireType(TDataType expected, const char* message) const;
  // What a setter drops first. An item without a value holds nothing (it is new, or Clear
  // left it so), and a new one is what the response parser fills, thousands per reply.
  void clearHeld() {
    if (dataType_ != dtNone) Clear();
  }
  // Tells the array or struct this item holds that it is held (+1) or no longer (-1).
  void countHold(int change) const;

  TDataType dataType_ = dtNone;
  std::string stringValue_;
  bool stringRaw_ = false;  // stringValue_ holds entity-encoded text (SetAsRawString)
  std::int32_t integerValue_ = 0;
  double floatValue_ = 0;
  bool booleanValue_ = false;
  DateTime dateTimeValue_ = 0;
  std::string base64Text_;
  RpcStructPtr structValue_;
  RpcArrayPtr arrayValue_;
  const RpcContainer* owner_ = nullptr;
};

// The items that arrays and parameter lists, respectively structs, create.
class TRpcArrayItem : public TRpcCustomItem {};
class TRpcStructItem : public TRpcCustomItem {};

}  // namespace td
