// The program's three start-up calls (the reachability probe and the two feature catalogues)
// through one TRPCClient against the key service over HTTPS, as the window makes them; prints
// the milliseconds they took together. startup_rtt.py runs it behind a relay that adds a
// round-trip time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "xmlrpc/rpc_client.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: startup_calls PORT ROOT_CERT_FILE keep|new\n");
    return 2;
  }
  td::TRPCClient client;
  client.setHostName("127.0.0.1");
  client.setHostPort(std::atoi(argv[1]));
  client.setEndPoint("/tdkeys/xmlserver.php");
  client.setBasicAuthEnabled(true);
  client.setBasicAuthUserName("T4k8Pwmre27gNbz6");
  client.setBasicAuthPassword("mxQ48K-7+2h$p91C3&");
  client.setSSLMethod(td::sslvTLSv1);
  client.setSSLEnabled(true);
  client.setSSLRootCertFile(argv[2]);
  client.setKeepConnection(std::strcmp(argv[3], "keep") == 0);
  const auto start = std::chrono::steady_clock::now();
  for (const char* method :
       {"td.getTryoutFeaturesList", "td.getTryoutFeaturesList", "td.getNonTryoutFeaturesList"}) {
    client.addParam("m37kd&8q2wz-4<t9bx");
    client.setMethodName(method);
    if (client.Execute()) {
      std::fprintf(stderr, "fault: %s\n", client.getErrorMessage().c_str());
      return 1;
    }
  }
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  std::printf("%.1f\n", elapsed.count());
  return 0;
}
