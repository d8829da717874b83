#pragma once

#include "xmlrpc/rpc_array.h"

namespace td {

// A call: the method name and its parameters, and the fault a response document carries.
class TRpcFunction : public TRpcCustomArray, public IRpcFunction {
 public:
  std::string GetRequestXML() const override;
  // The fault document when ErrorCode is above 0.
  std::string GetResponseXML() const override;
  std::string GetErrorXML() const override;
  const std::string& GetObjectMethod() const override { return objectMethod_; }
  void SetObjectMethod(std::string_view name) override { objectMethod_ = name; }
  // Empties the method name and the parameters and sets ErrorCode to 0; ErrorMsg stays.
  void Clear() override;
  void SetError(std::int32_t code, std::string_view message) override;
  // Appends the parameter lines to a document being written.
  void GetBodyXML(std::string& lines) const;

  std::int32_t errorCode() const { return errorCode_; }
  const std::string& errorMsg() const { return errorMsg_; }

 private:
  std::string objectMethod_;
  std::int32_t errorCode_ = 0;
  std::string errorMsg_;
};

}  // namespace td
