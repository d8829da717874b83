#include "app/key_service.h"

#include "xmlrpc/rpc_item.h"

namespace td {

void applyStartupSettings(TRPCClient& client) {
  client.setHostName(kDefaultServiceHost);
  client.setHostPort(80);
  client.setEndPoint(kServiceEndPoint);
  client.setBasicAuthEnabled(true);
  client.setBasicAuthUserName("T4k8Pwmre27gNbz6");
  client.setBasicAuthPassword("mxQ48K-7+2h$p91C3&");
  client.setSSLMethod(sslvTLSv1);
  client.setSSLEnabled(false);
  // Every method the program calls only reads: one the server may have run already is made
  // again when a kept connection fails under it.
  client.setRepeatableMethods({std::string(kDongleRecordMethod), std::string(kTryoutFeaturesMethod),
                               std::string(kNonTryoutFeaturesMethod)});
}

RpcStructPtr KeyService::getDongleRecord(std::uint16_t keyNumber) {
  client_.addParam(kAccessCode);
  client_.addParam(static_cast<std::int32_t>(keyNumber));
  return call(kDongleRecordMethod);
}

RpcStructPtr KeyService::getTryoutFeaturesList() {
  client_.addParam(kAccessCode);
  return call(kTryoutFeaturesMethod);
}

RpcStructPtr KeyService::getNonTryoutFeaturesList() {
  client_.addParam(kAccessCode);
  return call(kNonTryoutFeaturesMethod);
}

void KeyService::probe() {
  getTryoutFeaturesList();
}

RpcStructPtr KeyService::call(std::string_view method) {
  client_.setMethodName(method);
  const bool failed = client_.Execute();
  // Taken from the client, which keeps no reference: the struct leaves this thread with its
  // only owner.
  const RpcResultPtr result = client_.takeResult();
  if (failed) throw EKeyServiceError(result->GetErrorMsg());
  if (!result->IsStruct()) throw EKeyServiceError(std::string(kWrongFormatMessage));
  return result->GetAsStruct();
}

void KeyService::refuseErrorMember(const IRpcStruct& record) {
  if (record.KeyExists("Error")) throw EKeyServiceError(record.GetKeys("Error")->GetAsString());
}

}  // namespace td
