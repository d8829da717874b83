/*
 * Carries bytes over an installed IO handler. Reads fill the incoming buffer through
 * FillInputBuffer, which can pass them through an intercept and an ASCII filter; the line, reply,
 * integer and stream readers then consume the buffer. Writes go out through sendNow, optionally
 * through the intercept, or collect first in a write queue. Disconnects are found lazily: a
 * receive or send of 0 bytes sets peerClosed_, and CheckDisconnected turns that into closing the
 * socket, reporting status and raising closed-gracefully once nothing buffered remains. A
 * completed send makes the next fill wait before receiving. The handler and the intercept are
 * watched through free notifications, so a destroyed one is forgotten.
 */
#include "net/tcp_connection.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "net/anti_freeze.h"
#include "net/io_handler_socket.h"
#include "net/net_exception.h"
#include "net/stack.h"
#include "platform/ascii.h"
#include "platform/errors.h"
#include "platform/file_stream.h"
#include "platform/scope_exit.h"

namespace td {
namespace {

// A peer's announced count is not trusted with memory before its bytes arrive.
constexpr std::int64_t kMaxPresize = 1 << 20;
// The receive block of a long stream read.
constexpr std::int64_t kBulkReceiveBlock = 256 * 1024;
// Blank lines skipped before a command reply, and lines one reply may have.
constexpr int kMaxReplyBlankLines = 100;
constexpr std::size_t kMaxReplyLines = 1000;

// 1-based position of terminator in data[from, size), 0 when absent.
std::size_t findTerminator(const char* data, std::size_t from, std::size_t size,
                           std::string_view terminator) {
  // Returns a 1-based index so that 0 can mean absent; "ab" followed by CRLF, with CRLF as the
  // terminator, gives 3.
  const std::size_t length = terminator.size();
  const char* cursor = data + from;
  const char* end = data + size;
  if (length == 1) {
    // A single-byte terminator needs just one memchr over the rest.
    const auto* found = static_cast<const char*>(std::memchr(cursor, terminator[0], size - from));
    return found == nullptr ? 0 : static_cast<std::size_t>(found - data) + 1;
  }
  while (static_cast<std::size_t>(end - cursor) >= length) {
    const auto* found = static_cast<const char*>(
        std::memchr(cursor, terminator[0], static_cast<std::size_t>(end - cursor) - length + 1));
    if (found == nullptr) return 0;
    if (std::memcmp(found, terminator.data(), length) == 0) {
      return static_cast<std::size_t>(found - data) + 1;
    }
    // Resumes just after a first-byte match that failed the full comparison.
    cursor = found + 1;
  }
  return 0;
}

void clearBit7(char* bytes, std::size_t count) {
  // Masks every byte to 7 bits; for example, 0xC3 becomes 0x43.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(bytes[i] & 0x7F);
}

}  // namespace

TIdTCPConnection::TIdTCPConnection() = default;

void TIdTCPConnection::WorkBegin(TWorkMode mode, std::int64_t workCountMax) {
  TIdComponent::WorkBegin(mode, workCountMax);
  // The consume hook is attached only when none is set, so progress is reported as bytes leave the
  // buffer rather than as they arrive.
  if (mode == TWorkMode::wkRead && Working(mode) && !incoming_.OnConsumed) {
    incoming_.OnConsumed = [this](TIdSimpleBuffer&, std::int64_t count) {
      if (Working(TWorkMode::wkRead)) WorkProgress(TWorkMode::wkRead, count);
    };
  }
}

void TIdTCPConnection::WorkEnd(TWorkMode mode) {
  TIdComponent::WorkEnd(mode);
  // Removed only once Working reports no read-mode work, so nested begin/end pairs keep it.
  if (mode == TWorkMode::wkRead && !Working(mode)) incoming_.OnConsumed = nullptr;
}

TIdTCPConnection::~TIdTCPConnection() {
  try {
    // The socket closes before the intercept and handler are detached, so the intercept still gets
    // its Disconnect call.
    DropSocket();
  } catch (...) {
    // An intercept failing while the connection goes away has nobody left to tell.
  }
  SetIntercept(nullptr);
  uninstallHandler();
}

void TIdTCPConnection::NotifyDisconnected() {
  if (OnDisconnected) OnDisconnected(*this);
}

void TIdTCPConnection::ResetState() {
  // Bytes from an earlier connection must not be read as part of the next one.
  incoming_.Clear();
  peerClosed_ = false;
}

std::string TIdTCPConnection::ReadAll() {
  std::string all;
  WorkBegin(TWorkMode::wkRead, 0);
  try {
    while (IsConnected()) all += TakeBuffered();
  } catch (...) {
    WorkEnd(TWorkMode::wkRead);
    throw;
  }
  WorkEnd(TWorkMode::wkRead);
  return all;
}

bool TIdTCPConnection::CheckDisconnected(bool raise, bool ignoreBuffer) {
  // Without a handler there is nothing to check, and nothing is raised.
  if (ioHandler_ == nullptr) return false;
  bool disconnected = false;
  // After a 0-byte receive or send, the socket is closed and reported once; later calls just see
  // it as disconnected.
  if (peerClosed_) {
    if (ioHandler_->IsConnected()) {
      DropSocket();
      ReportStatus(TIdStatus::stDisconnected);
      NotifyDisconnected();
    }
    disconnected = true;
  } else {
    disconnected = !ioHandler_->IsConnected();
  }
  // Raises only once nothing is left to read, unless ignoreBuffer is set, so buffered bytes can
  // still be consumed after the peer closed.
  if (disconnected && raise && (incoming_.Empty() || ignoreBuffer)) {
    throw EIdConnClosedGracefully();
  }
  return disconnected;
}

void TIdTCPConnection::CheckPeerClosed(bool raise) {
  // Waits at most 1 ms and does not raise on that timeout, so a pending close is noticed without
  // blocking.
  FillInputBuffer(raise, 1, false);
}

int TIdTCPConnection::CheckReplyCode(int code, const std::vector<int>& allowed) {
  // An empty allowed list accepts every code.
  if (allowed.empty() || std::find(allowed.begin(), allowed.end(), code) != allowed.end()) {
    return code;
  }
  RaiseReplyError();
  return code;  // an override that does not raise accepts the code
}

bool TIdTCPConnection::IsConnected() {
  // Runs the disconnect check first, so a close seen earlier shuts the socket before the answer is
  // given.
  CheckDisconnected(false, false);
  return ioHandler_ != nullptr && ioHandler_->IsConnected();
}

void TIdTCPConnection::Disconnect() {
  // IsConnected may itself close a peer-closed socket and send its notifications; was is then
  // false, and Disconnect sends none of its own.
  const bool was = IsConnected();
  if (was) {
    ReportStatus(TIdStatus::stDisconnecting);
    DropSocket();
  }
  // An owned handler is freed on every Disconnect; a handler set through SetIOHandler stays
  // installed.
  if (ownsIOHandler_) uninstallHandler();
  if (was) {
    NotifyDisconnected();
    ReportStatus(TIdStatus::stDisconnected);
  }
}

void TIdTCPConnection::DropSocket() {
  if (ioHandler_ == nullptr) return;
  // The intercept is told first, while the socket is still open.
  if (intercept_ != nullptr) intercept_->Disconnect();
  ioHandler_->Close();
}

int TIdTCPConnection::ReadReply(const std::vector<int>& allowed) {
  // Up to kMaxReplyBlankLines blank lines are skipped; if all of them are blank, the reply is one
  // empty line.
  std::vector<std::string> lines{ReadNonEmptyLine(kMaxReplyBlankLines)};
  const std::string& first = lines.front();
  // A dash after a three-character code, as in "250-first", starts a multi-line reply. It ends at
  // a line starting "250 " (case ignored) or at any line shorter than four characters.
  if (first.size() > 3 && first[3] == '-') {
    const std::string last = first.substr(0, 3) + " ";
    while (true) {
      // Caps how many lines, and so how much memory, one reply can take.
      if (lines.size() >= kMaxReplyLines) {
        throw EIdProtocolReplyError(
            0, "The reply has more than " + std::to_string(kMaxReplyLines) + " lines.");
      }
      lines.push_back(ReadNonEmptyLine(kMaxReplyBlankLines));
      const std::string& line = lines.back();
      const std::string_view code = std::string_view(line).substr(0, 4);
      if (line.size() < 4 || ascii::equalsIgnoringCase(code, last)) break;
    }
  }
  lastReply_.SetReply(lines);
  return CheckReplyCode(lastReply_.NumericCode(), allowed);
}

void TIdTCPConnection::RaiseReplyError() {
  throw EIdProtocolReplyError(lastReply_.NumericCode(), lastReply_.TextAsString());
}

int TIdTCPConnection::resolveTimeout(int timeout) const {
  // -1 takes the connection's read timeout. After that, 0 and anything below kWaitForever both
  // become kWaitForever.
  if (timeout == -1) timeout = readTimeout_;
  if (timeout == 0 || timeout < kWaitForever) timeout = kWaitForever;
  return timeout;
}

std::size_t TIdTCPConnection::receiveBlockSize() const {
  // A size of 0 or less would receive nothing and spin.
  return std::max(static_cast<std::size_t>(std::max(recvBufferSize_, 1)), bulkBlock_);
}

void TIdTCPConnection::checkDeadline() const {
  if (deadline_.Passed()) throw EIdCallTimeout(deadline_.LimitMs());
}

std::int64_t TIdTCPConnection::FillInputBuffer(bool raiseIfDisconnected, int timeout,
                                               bool raiseOnTimeout) {
  timeout = resolveTimeout(timeout);
  // Also when bytes keep arriving without a wait: an endless stream ends here.
  checkDeadline();
  // Raises closed-gracefully only when asked to and when no input is buffered.
  CheckDisconnected(raiseIfDisconnected);
  if (!IsConnected()) {
    if (raiseIfDisconnected) throw EIdNotConnected();
    return 0;
  }
  TIdStack& stack = *GStack();
  std::int64_t received = 0;
  do {
    const std::size_t block = receiveBlockSize();
    // Without an intercept the bytes land straight at the end of the input buffer.
    char* target = nullptr;
    if (intercept_ != nullptr) {
      recvScratch_.setSize(static_cast<std::int64_t>(block));
      target = recvScratch_.DataStart();
    } else {
      // Reserve gives writable space after the buffered bytes; only the part committed later
      // becomes data.
      target = incoming_.Reserve(block);
    }
    // Bytes that are already there need no wait (and no extra system call) first; right
    // after a request has gone out nothing is there yet, and the wait comes first.
    received = awaitingAnswer_ ? TIdIOHandler::kNothingYet : ioHandler_->TryReceive(target, block);
    awaitingAnswer_ = false;
    if (received == TIdIOHandler::kNothingYet) {
      // On a timeout the buffer is unchanged, and the call either raises or returns -1.
      if (!ioHandler_->Readable(timeout)) {
        if (raiseOnTimeout) throw EIdReadTimeout();
        return -1;
      }
      received = ioHandler_->Receive(target, block);
    } else {
      // Bytes taken without a wait still give the idle hook a turn.
      TIdAntiFreezeBase::IdleHook(false);
    }
    // A receive of 0 is the peer's close; the check at the end of the loop acts on it.
    peerClosed_ = received == 0;
    // The listed shutdown and abort codes close the socket here and raise only if nothing is
    // buffered, so bytes already received can still be read.
    if (received != 0 && stack.CheckForSocketError(
                             received, {kSocketErrorShutdown, kSocketErrorConnectionAborted})) {
      const int code = stack.LastError();
      received = 0;
      DropSocket();
      if (incoming_.Empty()) stack.RaiseSocketError(code);
    }
    if (received > 0) {
      auto count = static_cast<std::size_t>(received);
      if (intercept_ != nullptr) {
        // The intercept works on the scratch stream and may change its length; the length
        // afterwards is what gets buffered and counted.
        recvScratch_.setSize(received);
        recvScratch_.setPosition(0);
        intercept_->Receive(recvScratch_);
        count = recvScratch_.Length();
        received = static_cast<std::int64_t>(count);
        target = recvScratch_.DataStart();
      }
      // Counts bytes after the intercept, not bytes off the wire.
      bytesReceived_ += static_cast<std::int64_t>(count);
      if (asciiFilter_) clearBit7(target, count);
      if (intercept_ != nullptr) {
        // Intercepted bytes are copied in; direct bytes were written in place and only need
        // committing.
        incoming_.Append(target, count);
      } else {
        incoming_.Commit(count);
      }
    }
    CheckDisconnected(raiseIfDisconnected);
  } while (received == 0 && IsConnected());
  return received;
}

std::string TIdTCPConnection::readLineWaiting(std::string_view terminatorText, int timeout,
                                              int maximum) {
  // -1 takes the connection's maximum line length; 0 means no limit.
  if (maximum == -1) maximum = maxLineLength_;
  const std::string_view terminator = terminatorText.empty() ? "\n" : terminatorText;
  // With a bare LF terminator, a CR before it is also stripped, so CRLF and LF lines both work.
  const bool dropCarriageReturn = terminator.size() == 1 && terminator[0] == '\n';
  lineWasSplit_ = false;
  lineTimedOut_ = false;
  std::size_t searched = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t size = incoming_.Length();
    if (size > 0 && at == 0) {
      // Step back so a terminator split across two receives is still found.
      const std::size_t from =
          searched >= terminator.size() - 1 ? searched - (terminator.size() - 1) : 0;
      at = findTerminator(incoming_.DataStart(), from, size, terminator);
      searched = size;
    }
    bool tooLong = false;
    if (at != 0) {
      std::size_t length = at - 1;
      if (dropCarriageReturn && length > 0 && incoming_.DataStart()[length - 1] == '\r') {
        --length;
      }
      // The length leaves out the terminator and any stripped CR; with a maximum of 5, "abcdef"
      // followed by CRLF is too long. With no terminator yet, a maximum of 5 and an LF terminator,
      // 7 buffered bytes cannot fit.
      tooLong = maximum != 0 && static_cast<std::int64_t>(length) > maximum;
    } else if (maximum != 0 && static_cast<std::int64_t>(searched) >
                                   static_cast<std::int64_t>(maximum) +
                                       static_cast<std::int64_t>(terminator.size())) {
      // Even if the terminator (and a CR before it) began at the end, the line is too long.
      tooLong = true;
    }
    if (tooLong) {
      // maException raises. Any other action returns the first maximum bytes as a split line and
      // leaves the rest, terminator included, for the next read.
      if (maxLineAction_ == TIdMaxLineAction::maException) throw EIdReadLnMaxLineLengthExceeded();
      lineWasSplit_ = true;
      return incoming_.TakeString(static_cast<std::size_t>(std::max(maximum, 0)));
    }
    if (at != 0) break;
    // Raises closed-gracefully even when an unterminated partial line is still buffered.
    CheckDisconnected(true, true);
    // A -1 timeout means the read timeout and raises when it runs out. An explicit timeout instead
    // returns an empty line and sets lineTimedOut_.
    const std::int64_t result = FillInputBuffer(true, timeout, timeout == -1);
    lineTimedOut_ = result == -1;
    if (lineTimedOut_) return {};
  }
  std::size_t length = at - 1;
  if (dropCarriageReturn && length > 0 && incoming_.DataStart()[length - 1] == '\r') --length;
  std::string line(incoming_.DataStart(), length);
  // Removes the line, any stripped CR and the terminator.
  incoming_.Discard(at - 1 + terminator.size());
  return line;
}

int TIdTCPConnection::SendCommand(const std::string& command, const std::vector<int>& allowed) {
  // WriteLine appends CRLF; the reply is read only once the command has gone out.
  WriteLine(command);
  return ReadReply(allowed);
}

void TIdTCPConnection::Write(const std::string& text) {
  if (!text.empty()) WriteBytes(text.data(), static_cast<std::int64_t>(text.size()));
}

void TIdTCPConnection::WriteLine(const std::string& text) {
  Write(text + "\r\n");
}

void TIdTCPConnection::WriteStream(Stream& stream, bool fromStart, bool withCount,
                                   std::int64_t size) {
  if (fromStart) stream.setPosition(0);
  std::int64_t position = stream.position();
  // A size of 0 means up to the stream's end; position 100 with size 50 sends bytes 100 to 149.
  const std::int64_t end = size != 0 ? position + size : stream.size();
  const std::int64_t total = std::max<std::int64_t>(end - position, 0);
  if (withCount) {
    // The count prefix is 32-bit, so larger streams are refused before anything is sent.
    if (total > INT32_MAX) throw SizeOverflowError("a stream count of " + std::to_string(total));
    WriteInt32(static_cast<std::int32_t>(total));
  }
  WorkBegin(TWorkMode::wkWrite, total);
  try {
    // The block is the send buffer size capped at the total, and at least 1 byte; a 65536 buffer
    // with a 10-byte total uses 10.
    const auto blockSize = static_cast<std::size_t>(
        std::min<std::int64_t>(std::max(sendBufferSize_, 1), std::max<std::int64_t>(total, 1)));
    std::vector<char> block(blockSize);
    while (position < end) {
      // Never read past the end that was asked for.
      const auto wanted =
          static_cast<std::size_t>(std::min<std::int64_t>(block.size(), end - position));
      const std::size_t got = stream.read(block.data(), wanted);
      // A stream that ends before the requested end raises instead of looping.
      if (got == 0) throw EIdNoDataToRead();
      WriteBytes(block.data(), static_cast<std::int64_t>(got));
      position += static_cast<std::int64_t>(got);
    }
  } catch (...) {
    WorkEnd(TWorkMode::wkWrite);
    throw;
  }
  WorkEnd(TWorkMode::wkWrite);
}

std::int64_t TIdTCPConnection::WriteFile(const std::string& fileName, bool) {
  if (::access(fileName.c_str(), F_OK) != 0) throw EIdFileNotFound(fileName);
  FileStream file(fileName, FileStream::Mode::OpenRead);
  WriteStream(file, true, false, 0);
  // Returns the whole file size, which is what was sent from position 0.
  return file.size();
}

void TIdTCPConnection::ReadBytes(void* destination, std::int64_t count) {
  // Zero, negative or null requests read nothing.
  if (count <= 0 || destination == nullptr) return;
  // FillInputBuffer raises on a timeout. CheckDisconnected raises closed-gracefully even when part
  // of the count is already buffered.
  while (static_cast<std::int64_t>(incoming_.Length()) < count) {
    FillInputBuffer(true, -1, true);
    CheckDisconnected(true, true);
  }
  std::memcpy(destination, incoming_.DataStart(), static_cast<std::size_t>(count));
  incoming_.Discard(static_cast<std::size_t>(count));
}

std::int32_t TIdTCPConnection::ReadInt32(bool convert) {
  std::uint32_t value = 0;
  ReadBytes(&value, sizeof value);
  // With convert, the wire value is taken as network byte order.
  if (convert) value = ntohl(value);
  return static_cast<std::int32_t>(value);
}

void TIdTCPConnection::ReadStream(Stream& stream, std::int64_t count, bool untilClose) {
  // A count of -1 without untilClose reads a 32-bit network-order count prefix first.
  if (count == -1 && !untilClose) count = ReadInt32(true);
  // A negative count reads nothing.
  std::int64_t remaining = untilClose ? INT64_MAX : std::max<std::int64_t>(count, 0);
  const std::int64_t originalSize = stream.size();
  if (!untilClose && remaining > 0) {
    const std::int64_t start = stream.position();
    // Capped at kMaxPresize, so an announced count never reserves more than 1,048,576 bytes up
    // front; position 0 with a count of 5,000,000 presizes to 1,048,576.
    const std::int64_t presized = start + std::min(remaining, kMaxPresize);
    if (presized > originalSize) {
      stream.setSize(presized);
      stream.setPosition(start);
    }
  }
  // Cut back only what pre-sizing added; bytes the stream already held after its position
  // stay.
  auto trimPresize = [&] {
    // Keeps everything written and everything the stream held before the read.
    const std::int64_t keep = std::max(stream.position(), originalSize);
    if (stream.size() > keep) stream.setSize(keep);
  };

  WorkBegin(TWorkMode::wkRead, untilClose ? 0 : remaining);
  // A long stream is received in larger blocks: fewer system calls for the same bytes. A
  // receive size set below the default is kept as it is.
  if (recvBufferSize_ >= kDefaultBufferSize) {
    // 10 MB remaining gives 256 KiB blocks and 1000 remaining gives 1000; receiveBlockSize never
    // goes below recvBufferSize_.
    bulkBlock_ = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kBulkReceiveBlock));
  }
  // Reset on every exit, so later short reads use the normal block size.
  const ScopeExit endBulk([this] { bulkBlock_ = 0; });
  try {
    while (remaining > 0) {
      if (incoming_.Empty()) {
        // In until-close mode, the end of the connection ends the read normally.
        if (untilClose && !IsConnected()) break;
        FillInputBuffer(true, -1, true);
        continue;
      }
      const auto n =
          static_cast<std::size_t>(std::min<std::int64_t>(incoming_.Length(), remaining));
      stream.writeBuffer(incoming_.DataStart(), n);
      incoming_.Discard(n);
      remaining -= static_cast<std::int64_t>(n);
    }
  } catch (const EIdConnClosedGracefully&) {
    // A close ends an until-close read normally and falls through to the common cleanup; for a
    // counted read it is an error.
    if (!untilClose) {
      WorkEnd(TWorkMode::wkRead);
      trimPresize();
      throw;
    }
  } catch (...) {
    WorkEnd(TWorkMode::wkRead);
    trimPresize();
    throw;
  }
  WorkEnd(TWorkMode::wkRead);
  trimPresize();
}

std::string TIdTCPConnection::TakeBuffered() {
  // Waits up to the read timeout and does not raise on a disconnect; returns whatever is buffered,
  // possibly nothing.
  if (IsConnected()) FillInputBuffer(false, -1, true);
  return incoming_.TakeString(incoming_.Length());
}

std::string TIdTCPConnection::ReadNonEmptyLine(int attempts) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    // Lines are trimmed, so lines of only whitespace count as blank too.
    std::string line(ascii::trim(ReadLine()));
    if (!line.empty()) return line;
  }
  return {};
}

void TIdTCPConnection::WriteBytes(const void* source, std::int64_t count, bool now) {
  if (count <= 0 || source == nullptr) return;
  // Raises closed-gracefully even when unread input remains, since the peer has closed.
  CheckDisconnected(true, true);
  if (!IsConnected()) throw EIdNotConnected();
  const auto* bytes = static_cast<const char*>(source);
  const auto length = static_cast<std::size_t>(count);
  // Queued bytes skip the intercept for now; they pass through it when flushed with now set.
  if (!now && writeQueue_ != nullptr) {
    writeQueue_->Append(bytes, length);
    // Reaching the threshold sends exactly threshold bytes and leaves any excess queued.
    if (writeQueueThreshold_ > 0 &&
        writeQueue_->Length() >= static_cast<std::size_t>(writeQueueThreshold_)) {
      FlushWrites(writeQueueThreshold_);
    }
    return;
  }
  if (intercept_ == nullptr) {
    sendNow(bytes, length);
    return;
  }
  // The intercept may change the bytes, so it gets a copy.
  TIdSimpleBuffer outgoing;
  outgoing.Append(bytes, length);
  intercept_->Send(outgoing);
  sendNow(outgoing.DataStart(), outgoing.Length());
}

void TIdTCPConnection::sendNow(const char* bytes, std::size_t count) {
  TIdStack& stack = *GStack();
  std::size_t position = 0;
  while (position < count) {
    // Checked before each send, so a slow peer cannot hold a write past the deadline.
    checkDeadline();
    const std::int64_t sent = ioHandler_->Send(bytes + position, count - position);
    // 0 bytes sent counts as the peer closing; CheckDisconnected then raises if no input is
    // buffered.
    peerClosed_ = sent == 0;
    CheckDisconnected(true, false);
    // Shutdown, abort and reset codes close the socket before raising.
    if (stack.CheckForSocketError(sent, {kSocketErrorShutdown, kSocketErrorConnectionAborted,
                                         kSocketErrorConnectionReset})) {
      const int code = stack.LastError();
      DropSocket();
      stack.RaiseSocketError(code);
    }
    bytesSent_ += sent;
    TIdAntiFreezeBase::IdleHook(false);
    WorkProgress(TWorkMode::wkWrite, sent);
    position += static_cast<std::size_t>(sent);
  }
  // The next FillInputBuffer waits before receiving, since a reply cannot be there yet.
  awaitingAnswer_ = true;
}

void TIdTCPConnection::WriteInt32(std::int32_t value, bool convert) {
  std::uint32_t wire = static_cast<std::uint32_t>(value);
  if (convert) wire = htonl(wire);
  WriteBytes(&wire, sizeof wire);
}

void TIdTCPConnection::StartWriteBuffer(int threshold) {
  // Replaces any existing queue along with its unsent bytes; a threshold of 0 or less never
  // flushes on its own.
  writeQueue_ = std::make_unique<TIdSimpleBuffer>();
  writeQueueThreshold_ = threshold;
}

void TIdTCPConnection::FlushWrites(std::int64_t count) {
  if (writeQueue_ == nullptr || writeQueue_->Empty()) return;
  const auto length = static_cast<std::int64_t>(writeQueue_->Length());
  // A negative count, or one larger than the queue, sends everything; otherwise only count bytes
  // go out and the rest stays queued.
  if (count < 0 || length < count) {
    // now=true bypasses the queue, so the bytes are not queued again before Clear.
    WriteBytes(writeQueue_->DataStart(), length, true);
    writeQueue_->Clear();
  } else {
    WriteBytes(writeQueue_->DataStart(), count, true);
    writeQueue_->Discard(static_cast<std::size_t>(count));
  }
}

void TIdTCPConnection::FinishWriteBuffer() {
  try {
    // The queue is removed even when the flush fails, so later writes go out directly.
    FlushWrites(-1);
  } catch (...) {
    writeQueue_.reset();
    throw;
  }
  writeQueue_.reset();
}

void TIdTCPConnection::EmptyWriteBuffer() {
  if (writeQueue_ != nullptr) writeQueue_->Clear();
}

void TIdTCPConnection::SetIntercept(TIdConnectionIntercept* intercept) {
  if (intercept_ == intercept) return;
  // Free notifications tell this connection, through Notification, when the intercept is
  // destroyed.
  if (intercept_ != nullptr) RemoveFreeNotification(intercept_);
  intercept_ = intercept;
  if (intercept_ != nullptr) FreeNotification(intercept_);
}

void TIdTCPConnection::SetIOHandler(TIdIOHandler* handler) {
  if (handler == ioHandler_) return;
  uninstallHandler();
  installHandler(handler);
  // A borrowed handler is watched for destruction; an owned one is not, since the connection frees
  // it itself.
  if (handler != nullptr) FreeNotification(handler);
}

void TIdTCPConnection::InstallOwnedIOHandler(std::unique_ptr<TIdIOHandler> handler) {
  uninstallHandler();
  installHandler(handler.get());
  ownedIOHandler_ = std::move(handler);
  ownsIOHandler_ = true;
}

void TIdTCPConnection::installHandler(TIdIOHandler* handler) {
  ioHandler_ = handler;
  // Null for handlers that are not socket handlers.
  socketHandler_ = dynamic_cast<TIdIOHandlerSocket*>(handler);
  if (handler != nullptr) {
    // The new handler takes over the connection's read timeout and deadline.
    handler->SetReadTimeout(readTimeout_);
    handler->SetDeadline(deadline_);
  }
}

void TIdTCPConnection::uninstallHandler() {
  if (ioHandler_ != nullptr && !ownsIOHandler_) RemoveFreeNotification(ioHandler_);
  ioHandler_ = nullptr;
  socketHandler_ = nullptr;
  // Frees the handler only when owned; for a borrowed one, just the pointers are cleared.
  ownedIOHandler_.reset();
  ownsIOHandler_ = false;
}

void TIdTCPConnection::Notification(TIdBaseComponent* component, TIdOperation operation) {
  if (operation != TIdOperation::opRemove) return;
  // Only the pointers are cleared here; ownedIOHandler_ is left untouched.
  if (component == ioHandler_) {
    ioHandler_ = nullptr;
    socketHandler_ = nullptr;
  }
  if (component == intercept_) intercept_ = nullptr;
}

}  // namespace td
