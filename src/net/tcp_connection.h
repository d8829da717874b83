#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/component.h"
#include "net/connection_intercept.h"
#include "net/io_handler.h"
#include "net/rfc_reply.h"
#include "net/simple_buffer.h"
#include "platform/stream.h"

namespace td {

class TIdIOHandlerSocket;

enum class TIdMaxLineAction { maException, maSplit };

using TIdNotifyEvent = std::function<void(TIdComponent& sender)>;

// A blocking, buffered connection over an I/O handler: line, block, stream and integer reads
// through an input buffer, writes with optional queueing, read timeouts and detection of the
// peer's close. Bytes the peer sent before closing stay readable; only once they are used up
// do reads raise EIdConnClosedGracefully. A failed read keeps everything received so far in
// the input buffer.
//
// Timeouts are in ms: -1 stands for ReadTimeout, -2 (and 0, and anything below -2) for no
// limit. A deadline, when set, bounds everything: every read, write, connect and wait raises
// EIdCallTimeout once it has passed, however the bytes keep coming.
class TIdTCPConnection : public TIdComponent {
 public:
  static constexpr int kDefaultMaxLineLength = 16384;
  static constexpr int kDefaultBufferSize = 32768;

  TIdTCPConnection();
  ~TIdTCPConnection() override;

  virtual void NotifyDisconnected();
  // Read progress counts bytes as they are consumed from the input buffer, so the buffer
  // reports them while a read pair is open (and only then: lines cost less without it).
  void WorkBegin(TWorkMode mode, std::int64_t workCountMax) override;
  void WorkEnd(TWorkMode mode) override;
  // Empties the input buffer and forgets a peer's close.
  virtual void ResetState();
  // Everything the peer sends until it closes.
  virtual std::string ReadAll();
  // Whether the connection is closed; closes the socket and fires OnDisconnected when the
  // peer was found closed. Raises EIdConnClosedGracefully when closed and raise is set and
  // the input buffer is empty (or ignoreBuffer is set).
  virtual bool CheckDisconnected(bool raise = true, bool ignoreBuffer = false);
  // Polls 1 ms for the peer's close without raising for a timeout.
  virtual void CheckPeerClosed(bool raise = true);
  // The code when allowed is empty or holds it; else raises EIdProtocolReplyError.
  virtual int CheckReplyCode(int code, const std::vector<int>& allowed);
  // May close a socket whose peer has closed.
  virtual bool IsConnected();
  virtual void Disconnect();
  // Closes the handler (and tells the intercept) without events.
  virtual void DropSocket();
  virtual int ReadReply(const std::vector<int>& allowed);
  [[noreturn]] virtual void RaiseReplyError();
  // Receives once into the input buffer and returns the byte count: 0 when the peer
  // closed, -1 when the wait timed out and raiseOnTimeout is clear. Raises EIdReadTimeout,
  // EIdNotConnected, EIdConnClosedGracefully, EIdSocketError.
  virtual std::int64_t FillInputBuffer(bool raiseIfDisconnected = true, int timeout = -1,
                                       bool raiseOnTimeout = true);
  // A line without its terminator (a CR before an LF terminator is dropped too). Default
  // terminator LF, timeout ReadTimeout, maximum MaxLineLength (0: no limit). With an
  // explicit timeout that expires: "" and LineTimedOut(); with the default one:
  // EIdReadTimeout. A longer line raises EIdReadLnMaxLineLengthExceeded (maException) or
  // comes in parts of the maximum with LineWasSplit() set (maSplit).
  std::string ReadLine(std::string_view terminator = "\n", int timeout = -1, int maximum = -1) {
    // Most lines end in LF and are already buffered whole and short: they are cut out here, in
    // the caller, and only the others take the waiting path. Reading many short lines costs
    // little more than the search for their ends.
    if (!incoming_.Empty() && (terminator.empty() || terminator == "\n")) {
      const char* data = incoming_.DataStart();
      const auto* found = static_cast<const char*>(std::memchr(data, '\n', incoming_.Length()));
      const int limit = maximum == -1 ? maxLineLength_ : maximum;
      if (found != nullptr) {
        const auto end = static_cast<std::size_t>(found - data);
        const std::size_t length = end > 0 && data[end - 1] == '\r' ? end - 1 : end;
        if (limit == 0 || (limit > 0 && length <= static_cast<std::size_t>(limit))) {
          lineWasSplit_ = false;
          lineTimedOut_ = false;
          return takeLine(length, end + 1);
        }
      }
    }
    return readLineWaiting(terminator, timeout, maximum);
  }
  virtual int SendCommand(const std::string& command, const std::vector<int>& allowed);
  virtual void Write(const std::string& text);
  virtual void WriteLine(const std::string& text);
  // Sends from the position (or the start) to position + size (size 0: to the end), never
  // past the end. With withCount the byte count goes first as a 4-byte big-endian integer.
  // Raises EIdNoDataToRead when the stream ends early.
  virtual void WriteStream(Stream& stream, bool fromStart = true, bool withCount = false,
                           std::int64_t size = 0);
  // Raises EIdFileNotFound. Returns the file's size.
  virtual std::int64_t WriteFile(const std::string& fileName, bool letSystemSend = false);

  // Nothing for count <= 0. Raises as FillInputBuffer, and EIdConnClosedGracefully when the
  // peer closes first.
  void ReadBytes(void* destination, std::int64_t count);
  std::int32_t ReadInt32(bool convert = true);
  // count -1 without untilClose: a 4-byte count is read first. untilClose reads until the
  // peer closes and returns normally then. The stream grows as bytes arrive (pre-sized to
  // at most 1 MiB), so a huge announced count allocates nothing in advance.
  void ReadStream(Stream& stream, std::int64_t count = -1, bool untilClose = false);
  std::string TakeBuffered();
  std::string ReadNonEmptyLine(int attempts);
  void WriteBytes(const void* source, std::int64_t count, bool now = false);
  void WriteInt32(std::int32_t value, bool convert = true);
  // Collects writes until FlushWrites/FinishWriteBuffer; a threshold above 0 flushes that
  // many bytes each time the queue reaches it.
  void StartWriteBuffer(int threshold = -1);
  void FlushWrites(std::int64_t count = -1);
  // Sends the queue and ends queueing, also when the send fails.
  void FinishWriteBuffer();
  void EmptyWriteBuffer();
  bool WriteBuffering() const { return writeQueue_ != nullptr; }

  bool ASCIIFilter() const { return asciiFilter_; }
  void SetASCIIFilter(bool filter) { asciiFilter_ = filter; }
  TIdConnectionIntercept* Intercept() const { return intercept_; }
  // Borrowed; forgotten when it is destroyed.
  void SetIntercept(TIdConnectionIntercept* intercept);
  TIdIOHandler* IOHandler() const { return ioHandler_; }
  // Borrowed; forgotten when it is destroyed. Frees a handler the connection made itself.
  void SetIOHandler(TIdIOHandler* handler);
  TIdIOHandlerSocket* Socket() const { return socketHandler_; }
  int MaxLineLength() const { return maxLineLength_; }
  void SetMaxLineLength(int length) { maxLineLength_ = length; }
  TIdMaxLineAction MaxLineAction() const { return maxLineAction_; }
  void SetMaxLineAction(TIdMaxLineAction action) { maxLineAction_ = action; }
  int ReadTimeout() const { return readTimeout_; }
  void SetReadTimeout(int milliseconds) {
    readTimeout_ = milliseconds;
    if (ioHandler_ != nullptr) ioHandler_->SetReadTimeout(milliseconds);
  }
  // The end of the call in progress; none by default. A call sets it at its start and
  // clears it at its end (the connection may outlive the call).
  const TIdDeadline& Deadline() const { return deadline_; }
  void SetDeadline(const TIdDeadline& deadline) {
    deadline_ = deadline;
    if (ioHandler_ != nullptr) ioHandler_->SetDeadline(deadline);
  }
  int RecvBufferSize() const { return recvBufferSize_; }
  void SetRecvBufferSize(int size) { recvBufferSize_ = size; }
  int SendBufferSize() const { return sendBufferSize_; }
  void SetSendBufferSize(int size) { sendBufferSize_ = size; }

  TIdManagedBuffer& InputBuffer() { return incoming_; }
  bool PeerClosed() const { return peerClosed_; }
  // Bytes received over the connection's life (after the intercept), whatever read them.
  std::int64_t BytesReceived() const { return bytesReceived_; }
  // Bytes the I/O handler has taken to send over the connection's life (after the
  // intercept): what has left, not what is still queued.
  std::int64_t BytesSent() const { return bytesSent_; }
  bool LineWasSplit() const { return lineWasSplit_; }
  bool LineTimedOut() const { return lineTimedOut_; }
  bool OwnsIOHandler() const { return ownsIOHandler_; }
  const TIdRFCReply& LastReply() const { return lastReply_; }

  TIdNotifyEvent OnDisconnected;

 protected:
  // Installs a handler the connection owns and frees on Disconnect.
  void InstallOwnedIOHandler(std::unique_ptr<TIdIOHandler> handler);
  void Notification(TIdBaseComponent* component, TIdOperation operation) override;

 private:
  void installHandler(TIdIOHandler* handler);
  void uninstallHandler();
  int resolveTimeout(int timeout) const;
  std::size_t receiveBlockSize() const;
  // ReadLine for a line that is not buffered whole yet, or not LF-ended, or too long.
  std::string readLineWaiting(std::string_view terminator, int timeout, int maximum);
  // The first length bytes of the input buffer as text, after which consumed bytes go. A
  // function of its own so that the line is built where ReadLine returns it.
  std::string takeLine(std::size_t length, std::size_t consumed) {
    std::string line(incoming_.DataStart(), length);
    incoming_.Discard(consumed);
    return line;
  }
  void sendNow(const char* bytes, std::size_t count);
  void checkDeadline() const;

  TIdIOHandler* ioHandler_ = nullptr;
  TIdIOHandlerSocket* socketHandler_ = nullptr;
  std::unique_ptr<TIdIOHandler> ownedIOHandler_;
  bool ownsIOHandler_ = false;
  TIdConnectionIntercept* intercept_ = nullptr;

  TIdManagedBuffer incoming_;
  TIdSimpleBuffer recvScratch_;
  std::unique_ptr<TIdSimpleBuffer> writeQueue_;
  int writeQueueThreshold_ = -1;
  bool peerClosed_ = false;
  std::int64_t bytesReceived_ = 0;
  std::int64_t bytesSent_ = 0;
  // Set by a send, so the next receive waits before it tries.
  bool awaitingAnswer_ = false;
  // While a stream is read: the receive block it may use beyond the buffer size.
  std::size_t bulkBlock_ = 0;
  bool lineWasSplit_ = false;
  bool lineTimedOut_ = false;

  bool asciiFilter_ = false;
  int maxLineLength_ = kDefaultMaxLineLength;
  TIdMaxLineAction maxLineAction_ = TIdMaxLineAction::maException;
  int readTimeout_ = 0;
  TIdDeadline deadline_;
  int recvBufferSize_ = kDefaultBufferSize;
  int sendBufferSize_ = kDefaultBufferSize;

  TIdRFCReply lastReply_;
};

}  // namespace td
