/*
 * Adds faults to an item: SetError stores a code and message under dtError, and SetAsStruct turns
 * a fault struct into that form.
 */
#include "xmlrpc/rpc_result.h"

#include "xmlrpc/rpc_error.h"
#include "xmlrpc/rpc_struct.h"

namespace td {

std::int32_t TRpcResult::GetErrorCode() const {
  if (!IsError()) throw EXmlRpcError("Item is not an error type");
  return errorCode_;
}

const std::string& TRpcResult::GetErrorMsg() const {
  if (!IsError()) throw EXmlRpcError("Item is not an error type");
  return errorMsg_;
}

void TRpcResult::SetError(std::int32_t code, std::string_view message) {
  // Copied before Clear so the view stays valid however the result changes.
  std::string text(message);
  Clear();
  setDataType(dtError);
  errorCode_ = code;
  errorMsg_ = std::move(text);
}

void TRpcResult::SetAsStruct(RpcStructPtr value) {
  if (value && value->KeyExists("faultCode")) {
    const std::string text = value->GetKeys("faultString")->GetAsString();
    const std::int32_t code = value->GetKeys("faultCode")->GetAsInteger();
    SetError(code, text);
    return;
  }
  // A null value reaches the base setter, which raises.
  TRpcCustomItem::SetAsStruct(std::move(value));
}

}  // namespace td
