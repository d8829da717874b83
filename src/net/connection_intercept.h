#pragma once

#include <functional>

#include "platform/base_component.h"
#include "platform/stream.h"

namespace td {

class TIdTCPConnection;
class TIdConnectionIntercept;

using TIdInterceptNotifyEvent = std::function<void(TIdConnectionIntercept& sender)>;
using TIdInterceptStreamEvent = std::function<void(TIdConnectionIntercept& sender, Stream& stream)>;

// Sees, and may change, every byte a connection sends or receives. Intercepts chain:
// outgoing bytes pass this one before the chained one, incoming bytes the chained one first.
class TIdConnectionIntercept : public TIdBaseComponent {
 public:
  virtual void Connect(TIdTCPConnection* connection);
  virtual void Disconnect();
  // The stream holds the bytes; the intercept may rewrite and resize it, and leaves it
  // rewound.
  virtual void Receive(Stream& stream);
  virtual void Send(Stream& stream);

  TIdTCPConnection* AttachedTo() const { return attachedTo_; }
  TIdConnectionIntercept* Chained() const { return chained_; }
  // Borrowed; forgotten when it is destroyed.
  void SetChained(TIdConnectionIntercept* chained);
  bool IsClient() const { return true; }

  TIdInterceptNotifyEvent OnConnect;
  TIdInterceptNotifyEvent OnDisconnect;
  TIdInterceptStreamEvent OnReceive;
  TIdInterceptStreamEvent OnSend;

 protected:
  void ChainConnect(TIdTCPConnection* connection);
  void ChainDisconnect();
  void ChainReceive(Stream& stream);
  void ChainSend(Stream& stream);
  void Notification(TIdBaseComponent* component, TIdOperation operation) override;

 private:
  TIdTCPConnection* attachedTo_ = nullptr;
  TIdConnectionIntercept* chained_ = nullptr;
};

}  // namespace td
