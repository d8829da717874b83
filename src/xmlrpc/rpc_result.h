#pragma once

#include "xmlrpc/rpc_item.h"

namespace td {

// A call's result: any value, or a fault. A struct with a "faultCode" member turns the
// result into a fault with that code and the "faultString" member's text.
class TRpcResult : public TRpcCustomItem, public IRpcResult {
 public:
  std::int32_t GetErrorCode() const override;
  const std::string& GetErrorMsg() const override;
  void SetError(std::int32_t code, std::string_view message) override;
  bool IsError() const override { return GetDataType() == dtError; }
  // Raises "Key [faultString] not found" or "Item is not a integer type" for a fault struct
  // that lacks its text or has a code that is not an integer; the result is then unchanged.
  void SetAsStruct(RpcStructPtr value) override;

 private:
  std::int32_t errorCode_ = 0;
  std::string errorMsg_;
};

}  // namespace td
