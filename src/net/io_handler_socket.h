#pragma once

#include <memory>

#include "net/io_handler.h"
#include "net/socket_handle.h"
#include "net/socks_info.h"

namespace td {

// The byte transport over one TCP socket.
class TIdIOHandlerSocket : public TIdIOHandler {
 public:
  TIdIOHandlerSocket();
  ~TIdIOHandlerSocket() override;

  // Creates the socket handle, or closes and resets the one it has.
  void Open() override;
  void Close() override;
  // Resolves, then opens a socket of the address's family, binds, connects; when the name has
  // several addresses, one that refuses or cannot be reached passes to the next. Timeout: neither
  // -1 nor 0 waits at most that long (-2 and below: no limit) and raises EIdConnectTimeout;
  // otherwise a plain blocking connect, or one limited to 120 s while the anti-freeze hook is in
  // use. Under a deadline the lookup and the connect end by it. Raises EIdSocketError (10061 when
  // refused), the bind errors of TIdSocketHandle, EIdSocksError, EIdCallTimeout.
  void ConnectTo(const std::string& host, int port, const std::string& boundIp, int boundPort,
                 int boundPortFrom, int boundPortTo, int timeout) override;
  bool IsConnected() override;
  // The waits of this transport: false when ms pass first; EIdCallTimeout when the deadline
  // does.
  bool Readable(int ms) override;
  bool Writable(int ms);
  // Raise EIdClosedSocket when not connected.
  std::int64_t Receive(void* buffer, std::size_t length) override;
  std::int64_t TryReceive(void* buffer, std::size_t length) override;
  // Under a deadline it waits for room only until then; without one it blocks until the
  // kernel takes the bytes.
  std::int64_t Send(const void* buffer, std::size_t length) override;

  // Null until Open.
  TIdSocketHandle* Binding() { return binding_.get(); }
  // While on, the kernel holds back partial segments so that writes made one after another
  // (a request head, then its body) leave as full segments; turning it off sends what waits.
  void SetCoalesceWrites(bool coalesce);
  bool UseNagle() const { return useNagle_; }
  // Applies at once when connected.
  void SetUseNagle(bool useNagle);
  TIdSocksInfo& SocksInfo() { return socksInfo_; }
  void SetSocksInfo(const TIdSocksInfo& info) { socksInfo_ = info; }

 private:
  // Opens a socket of the address's family, binds and connects it to one address.
  void connectOnce(const std::string& peer, int port, const std::string& boundIp, int boundPort,
                   int boundPortFrom, int boundPortTo, int timeout);
  void applyNagle();
  bool wait(bool forWrite, int ms);

  std::unique_ptr<TIdSocketHandle> binding_;
  bool useNagle_ = true;
  TIdSocksInfo socksInfo_;
};

}  // namespace td
