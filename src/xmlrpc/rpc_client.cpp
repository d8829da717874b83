/*
 * Collects one remote call's method name and parameters into a pending function that is created on
 * demand, hands it to the owned TRpcCaller on Execute and keeps the returned result for the
 * getters. The pending function is moved out before the call runs, so a call that raises still
 * leaves nothing pending. lastResult_ changes only when a result comes back.
 */
#include "xmlrpc/rpc_client.h"

#include "xmlrpc/rpc_error.h"

namespace td {

TRPCClient::TRPCClient() : caller_(std::make_unique<TRpcCaller>()) { caller_->HostPort = 80; }

TRPCClient::~TRPCClient() = default;

TRpcFunction& TRPCClient::pendingCall() {
  // Created by the first addParam or setMethodName after an Execute; Execute relies on a null
  // pending_ to mean nothing was set.
  if (!pending_) pending_ = std::make_shared<TRpcFunction>();
  return *pending_;
}

void TRPCClient::addParam(std::string_view text) { pendingCall().AddItem(text); }
void TRPCClient::addParam(std::int32_t value) { pendingCall().AddItem(value); }
void TRPCClient::addParam(bool value) { pendingCall().AddItem(value); }
void TRPCClient::addParam(double value) { pendingCall().AddItem(value); }
void TRPCClient::addParam(RpcStructPtr value) { pendingCall().AddItem(std::move(value)); }
void TRPCClient::addParam(RpcArrayPtr value) { pendingCall().AddItem(std::move(value)); }

void TRPCClient::addParamBase64Raw(std::string_view base64) {
  pendingCall().AddItemBase64Raw(base64);
}

void TRPCClient::addParamBase64Str(std::string_view data) { pendingCall().AddItemBase64Str(data); }

void TRPCClient::addParamBase64StrFromFile(const std::string& fileName) {
  pendingCall().AddItemBase64StrFromFile(fileName);
}

void TRPCClient::addParamBase64StrFromStream(Stream& stream) {
  pendingCall().AddItemBase64StrFromStream(stream);
}

void TRPCClient::addParamDateTime(DateTime value) { pendingCall().AddItemDateTime(value); }

void TRPCClient::setMethodName(std::string_view name) { pendingCall().SetObjectMethod(name); }

bool TRPCClient::Execute() {
  if (!pending_) {
    throw EXmlRpcError("No call to execute: set a method name or add a parameter first");
  }
  // The pending call goes in every case, so the next call starts empty.
  std::shared_ptr<TRpcFunction> call = std::move(pending_);
  pending_.reset();
  // If the caller raises, this assignment never happens and the previous result stays readable.
  lastResult_ = caller_->Execute(call);
  return lastResult_->IsError();
}

std::string TRPCClient::getErrorMessage() const {
  if (!lastResult_) throw EXmlRpcError("No call has returned a result yet");
  return lastResult_->GetErrorMsg();
}

RpcStructPtr TRPCClient::getResultAsStruct() const {
  if (!lastResult_) throw EXmlRpcError("No call has returned a result yet");
  return lastResult_->GetAsStruct();
}

RpcResultPtr TRPCClient::getResult() const {
  if (!lastResult_) throw EXmlRpcError("No call has returned a result yet");
  return lastResult_;
}

RpcResultPtr TRPCClient::takeResult() {
  if (!lastResult_) throw EXmlRpcError("No call has returned a result yet");
  // Moving leaves lastResult_ empty, so every getter raises until the next call returns a result.
  return std::move(lastResult_);
}

}  // namespace td
