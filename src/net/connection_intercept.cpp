/*
 * Passes connect, disconnect and byte streams through this intercept's handlers and then down an
 * optional chain of borrowed intercepts. The ordering differs by direction so that each layer
 * undoes, on receive, what it did on send.
 */
#include "net/connection_intercept.h"

namespace td {

void TIdConnectionIntercept::Connect(TIdTCPConnection* connection) {
  // Set before OnConnect so the handler already sees the connection; Disconnect clears it only
  // after OnDisconnect.
  attachedTo_ = connection;
  if (OnConnect) OnConnect(*this);
  ChainConnect(connection);
}

void TIdConnectionIntercept::Disconnect() {
  ChainDisconnect();
  if (OnDisconnect) OnDisconnect(*this);
  attachedTo_ = nullptr;
}

void TIdConnectionIntercept::Receive(Stream& stream) {
  ChainReceive(stream);
  if (OnReceive) OnReceive(*this, stream);
  // Rewound after the handler has run, whatever position it left, so the next reader starts at
  // byte 0.
  stream.setPosition(0);
}

void TIdConnectionIntercept::Send(Stream& stream) {
  if (OnSend) OnSend(*this, stream);
  stream.setPosition(0);
  ChainSend(stream);
}

void TIdConnectionIntercept::SetChained(TIdConnectionIntercept* chained) {
  if (chained_ == chained) return;
  if (chained_ != nullptr) RemoveFreeNotification(chained_);
  // Chaining an intercept to itself stores null, so calls cannot recurse into the same object.
  chained_ = chained == this ? nullptr : chained;
  if (chained_ != nullptr) FreeNotification(chained_);
}

void TIdConnectionIntercept::ChainConnect(TIdTCPConnection* connection) {
  if (chained_ != nullptr) chained_->Connect(connection);
}

void TIdConnectionIntercept::ChainDisconnect() {
  if (chained_ != nullptr) chained_->Disconnect();
}

void TIdConnectionIntercept::ChainReceive(Stream& stream) {
  if (chained_ != nullptr) chained_->Receive(stream);
}

void TIdConnectionIntercept::ChainSend(Stream& stream) {
  if (chained_ != nullptr) chained_->Send(stream);
}

void TIdConnectionIntercept::Notification(TIdBaseComponent* component, TIdOperation operation) {
  // Triggered by the free notification registered in SetChained, so a destroyed chained intercept
  // is never called.
  if (operation == TIdOperation::opRemove && component == chained_) chained_ = nullptr;
}

}  // namespace td
