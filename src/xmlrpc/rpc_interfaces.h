#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"
#include "platform/stream.h"

namespace td {

// Items only ever carry the first ten; the ordinals are used as they are by the raw loaders
// and the response parser.
enum TDataType {
  dtFloat,
  dtInteger,
  dtString,
  dtBoolean,
  dtDateTime,
  dtBase64,
  dtStruct,
  dtArray,
  dtError,
  dtNone,
  dtName,
  dtValue
};

class IRpcArray;
class IRpcStruct;
class IRpcFunction;
class IRpcResult;
class TRpcArrayItem;
class TRpcStructItem;

// Arrays, structs, calls and results are shared; whoever holds one of these keeps it alive.
using RpcArrayPtr = std::shared_ptr<IRpcArray>;
using RpcStructPtr = std::shared_ptr<IRpcStruct>;
using RpcFunctionPtr = std::shared_ptr<IRpcFunction>;
using RpcResultPtr = std::shared_ptr<IRpcResult>;

// One typed value. Setters replace the value and its type; getters raise EXmlRpcError when
// the type differs and never convert between types.
class IRpcCustomItem {
 public:
  virtual ~IRpcCustomItem() = default;

  // The string entity-encoded, as a document carries it.
  virtual std::string GetAsRawString() const = 0;
  virtual void SetAsRawString(std::string_view text) = 0;
  virtual std::string GetAsString() const = 0;
  virtual void SetAsString(std::string_view text) = 0;
  virtual std::int32_t GetAsInteger() const = 0;
  virtual void SetAsInteger(std::int32_t value) = 0;
  virtual double GetAsFloat() const = 0;
  virtual void SetAsFloat(double value) = 0;
  virtual bool GetAsBoolean() const = 0;
  virtual void SetAsBoolean(bool value) = 0;
  virtual DateTime GetAsDateTime() const = 0;
  virtual void SetAsDateTime(DateTime value) = 0;
  virtual std::string GetAsBase64Str() const = 0;
  virtual void SetAsBase64Str(std::string_view data) = 0;
  virtual RpcArrayPtr GetAsArray() const = 0;
  virtual void SetAsArray(RpcArrayPtr array) = 0;
  virtual RpcStructPtr GetAsStruct() const = 0;
  virtual void SetAsStruct(RpcStructPtr value) = 0;
  virtual const std::string& GetAsBase64Raw() const = 0;
  virtual void SetAsBase64Raw(std::string_view base64) = 0;
  virtual TDataType GetDataType() const = 0;
  virtual void Clear() = 0;
  virtual bool IsArray() const = 0;
  virtual bool IsBase64() const = 0;
  virtual bool IsBoolean() const = 0;
  virtual bool IsDate() const = 0;
  virtual bool IsFloat() const = 0;
  virtual bool IsError() const = 0;
  virtual bool IsInteger() const = 0;
  virtual bool IsString() const = 0;
  virtual bool IsStruct() const = 0;
  virtual void Base64StrLoadFromStream(Stream& stream) = 0;
  virtual void Base64StrSaveToStream(Stream& stream) const = 0;
  virtual void Base64StrLoadFromFile(const std::string& fileName) = 0;
  virtual void Base64StrSaveToFile(const std::string& fileName) const = 0;
};

// A call's result: a value, or a fault with a code and a text.
class IRpcResult : public virtual IRpcCustomItem {
 public:
  virtual std::int32_t GetErrorCode() const = 0;
  virtual const std::string& GetErrorMsg() const = 0;
  virtual void SetError(std::int32_t code, std::string_view message) = 0;
  bool IsError() const override = 0;
};

// An ordered list of items, indexed from 0; indexes outside it raise ListIndexError.
class IRpcCustomArray {
 public:
  virtual ~IRpcCustomArray() = default;

  virtual TRpcArrayItem* GetItems(int index) const = 0;
  // The list owns the item from now on and destroys the one it replaces.
  virtual void SetItems(int index, std::unique_ptr<TRpcArrayItem> item) = 0;
  virtual void AddItem(std::string_view text) = 0;
  virtual void AddItem(std::int32_t value) = 0;
  virtual void AddItem(bool value) = 0;
  virtual void AddItem(double value) = 0;
  virtual void AddItem(RpcStructPtr value) = 0;
  virtual void AddItem(RpcArrayPtr value) = 0;
  virtual void AddItemBase64Raw(std::string_view base64) = 0;
  virtual void AddItemBase64Str(std::string_view data) = 0;
  virtual void AddItemBase64StrFromFile(const std::string& fileName) = 0;
  virtual void AddItemBase64StrFromStream(Stream& stream) = 0;
  virtual void AddItemDateTime(DateTime value) = 0;
  virtual void Clear() = 0;
  virtual int Count() const = 0;
  virtual void Delete(int index) = 0;

  // Without it a string literal would pick the boolean overload.
  void AddItem(const char* text) { AddItem(std::string_view(text)); }
};

class IRpcArray : public virtual IRpcCustomArray {
 public:
  virtual std::string GetAsXML() const = 0;
  virtual void LoadRawData(TDataType dataType, std::string_view text) = 0;
};

// Members in insertion order. Keys need not be unique and match without regard to letter
// case; keyed access finds the first match and raises "Key [key] not found" without one.
class IRpcStruct {
 public:
  virtual ~IRpcStruct() = default;

  virtual TRpcStructItem* InternalAddItem(std::string_view key) = 0;
  virtual const std::vector<std::string>& GetKeyList() const = 0;
  virtual TRpcStructItem* GetItems(int index) const = 0;
  // The struct owns the item from now on and destroys the one it replaces.
  virtual void SetItems(int index, std::unique_ptr<TRpcStructItem> item) = 0;
  virtual TRpcStructItem* GetKeys(std::string_view key) const = 0;
  virtual void SetKeys(std::string_view key, std::unique_ptr<TRpcStructItem> item) = 0;
  virtual void AddItem(std::string_view key, std::int32_t value) = 0;
  virtual void AddItem(std::string_view key, std::string_view text) = 0;
  virtual void AddItem(std::string_view key, double value) = 0;
  virtual void AddItem(std::string_view key, bool value) = 0;
  virtual void AddItem(std::string_view key, RpcArrayPtr value) = 0;
  virtual void AddItem(std::string_view key, RpcStructPtr value) = 0;
  virtual void AddItemDateTime(std::string_view key, DateTime value) = 0;
  virtual void AddItemBase64Str(std::string_view key, std::string_view data) = 0;
  virtual void AddItemBase64Raw(std::string_view key, std::string_view base64) = 0;
  virtual void AddItemBase64StrFromFile(std::string_view key, const std::string& fileName) = 0;
  virtual void AddItemBase64StrFromStream(std::string_view key, Stream& stream) = 0;
  virtual bool KeyExists(std::string_view key) const = 0;
  virtual void Delete(int index) = 0;
  virtual void Delete(std::string_view key) = 0;
  virtual void Clear() = 0;
  virtual int Count() const = 0;
  virtual int IndexOf(std::string_view key) const = 0;
  virtual std::string GetAsXML() const = 0;
  virtual void LoadRawData(TDataType dataType, std::string_view key, std::string_view text) = 0;

  // Without them a string literal would pick the boolean overload.
  void AddItem(std::string_view key, const char* text) { AddItem(key, std::string_view(text)); }
  void Delete(const char* key) { Delete(std::string_view(key)); }
};

// A call: a method name and its parameters.
class IRpcFunction : public virtual IRpcCustomArray {
 public:
  virtual std::string GetRequestXML() const = 0;
  virtual std::string GetResponseXML() const = 0;
  virtual std::string GetErrorXML() const = 0;
  virtual const std::string& GetObjectMethod() const = 0;
  virtual void SetObjectMethod(std::string_view name) = 0;
  void Clear() override = 0;
  virtual void SetError(std::int32_t code, std::string_view message) = 0;
};

}  // namespace td
