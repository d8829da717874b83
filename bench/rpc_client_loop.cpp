// The C++ side of the round-trip benchmark: record calls through TRPCClient for a fixed time
// against a server on 127.0.0.1, then prints the calls per second.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "xmlrpc/rpc_client.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rpc_client_loop PORT SECONDS\n");
    return 2;
  }
  td::TRPCClient client;
  client.setHostName("127.0.0.1");
  client.setHostPort(std::atoi(argv[1]));
  client.setEndPoint("/tdkeys/xmlserver.php");
  client.setBasicAuthEnabled(true);
  client.setBasicAuthUserName("T4k8Pwmre27gNbz6");
  client.setBasicAuthPassword("mxQ48K-7+2h$p91C3&");
  const auto limit = std::chrono::duration<double>(std::atof(argv[2]));
  const auto start = std::chrono::steady_clock::now();
  long calls = 0;
  std::chrono::duration<double> elapsed{};
  do {
    client.addParam("m37kd&8q2wz-4<t9bx");
    client.addParam(1);
    client.setMethodName("td.getDongleRecord");
    if (client.Execute()) {
      std::fprintf(stderr, "fault: %s\n", client.getErrorMessage().c_str());
      return 1;
    }
    ++calls;
    elapsed = std::chrono::steady_clock::now() - start;
  } while (elapsed < limit);
  std::printf("%.1f\n", static_cast<double>(calls) / elapsed.count());
  return 0;
}
