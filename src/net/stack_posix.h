#pragma once

#include "net/stack.h"

namespace td {

// The socket layer on the C library's BSD sockets. Sockets are opened close-on-exec; errno
// values are mapped to the transport's codes right after the failing call.
class TIdStackPosix : public TIdStack {
 public:
  TIdStackPosix();

  TIdStackSocketHandle NewSocket(int family, int type, int protocol) override;
  int Bind(TIdStackSocketHandle socket, const std::string& ip, int port) override;
  int Connect(TIdStackSocketHandle socket, const std::string& ip, int port) override;
  std::int64_t Send(TIdStackSocketHandle socket, const void* buffer, std::size_t length,
                    int flags) override;
  std::int64_t Receive(TIdStackSocketHandle socket, void* buffer, std::size_t length,
                       int flags) override;
  int Shutdown(TIdStackSocketHandle socket, int how) override;
  int Close(TIdStackSocketHandle socket) override;
  int SetSocketOption(TIdStackSocketHandle socket, int level, int name, const void* value,
                      int length) override;
  int GetSocketOption(TIdStackSocketHandle socket, int level, int name, void* value,
                      int& length) override;
  int LocalAddress(TIdStackSocketHandle socket, std::string& ip, int& port) override;
  int PeerAddress(TIdStackSocketHandle socket, std::string& ip, int& port) override;
  int SetBlocking(TIdStackSocketHandle socket, bool blocking) override;
  int PendingError(TIdStackSocketHandle socket) override;
  int WaitForSocket(TIdStackSocketHandle socket, bool forWrite, int timeout) override;
  int Select(std::vector<TIdStackSocketHandle>* readList,
             std::vector<TIdStackSocketHandle>* writeList,
             std::vector<TIdStackSocketHandle>* errorList, int timeout) override;
  std::string HostByName(const std::string& host, const TIdDeadline& deadline) override;
  std::vector<std::string> HostAddresses(const std::string& host,
                                         const TIdDeadline& deadline) override;
  int WSGetLastError() override;
  void WSSetLastError(int code) override;

  // The transport's code for an errno value; values without one keep their own number.
  static int MapErrno(int error);
  // The transport's code for a getaddrinfo() result (systemErrno is errno after the call).
  static int MapLookupError(int result, int systemErrno);
};

}  // namespace td
