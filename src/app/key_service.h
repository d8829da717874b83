#pragma once

#include <cstdint>
#include <string_view>

#include "platform/exception.h"
#include "xmlrpc/rpc_client.h"
#include "xmlrpc/rpc_interfaces.h"

namespace td {

// A reply the application refuses: a fault, an error result, the wrong shape, or a record
// whose "Error" member says why the service has none.
class EKeyServiceError : public Exception {
 public:
  using Exception::Exception;
};

inline constexpr std::string_view kAccessCode = "m37kd&8q2wz-4<t9bx";
inline constexpr std::string_view kDongleRecordMethod = "td.getDongleRecord";
inline constexpr std::string_view kTryoutFeaturesMethod = "td.getTryoutFeaturesList";
inline constexpr std::string_view kNonTryoutFeaturesMethod = "td.getNonTryoutFeaturesList";
inline constexpr std::string_view kDefaultServiceHost = "keys.tandrel.example";
inline constexpr std::string_view kServiceEndPoint = "/tdkeys/xmlserver.php";
inline constexpr std::string_view kWrongFormatMessage = "Wrong returned data format";

// Gives the client the connection settings the program starts with, and declares the
// key service's methods repeatable (they only read).
void applyStartupSettings(TRPCClient& client);

// The remote methods of the key service. Every call sends the access code first, then its
// own parameters, and returns the reply's struct; it raises EKeyServiceError with the fault
// or error text, or "Wrong returned data format" for a reply that is not a struct, and lets
// transport and HTTP exceptions pass. Nothing here touches the screen, so a worker thread
// may run the calls while the window waits; the struct a call returns is handed over, and
// the client keeps no reference to it.
class KeyService {
 public:
  explicit KeyService(TRPCClient& client) : client_(client) {}

  RpcStructPtr getDongleRecord(std::uint16_t keyNumber);
  RpcStructPtr getTryoutFeaturesList();
  RpcStructPtr getNonTryoutFeaturesList();
  // The reachability probe: passes (returns) when the tryout catalogue comes back as a
  // struct, so any service that answers the three methods passes it.
  void probe();

  // Raises EKeyServiceError with the text of the record's "Error" member, in any letter
  // case; a record without one passes.
  static void refuseErrorMember(const IRpcStruct& record);

 private:
  RpcStructPtr call(std::string_view method);

  TRPCClient& client_;
};

}  // namespace td
