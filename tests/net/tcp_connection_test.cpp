/*
 * Exercises the TCP client against a scripted loopback server: line reads with their terminators,
 * limits and timeouts; stream, integer and byte reads; buffered and streamed writes; intercept
 * chains; connects across address families; deadlines, aborts and the idle hook. Each test builds
 * a server from a Script of sends, expectations and an ending, connects a client through the
 * fixture or by hand, and then checks the returned data, the exception types and messages, and the
 * event callbacks. The fixture counts descriptors and threads before each test and again after
 * destroying the client, so every test also shows it released what it opened.
 */
#include "net/tcp_connection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/anti_freeze.h"
#include "net/call_abort.h"
#include "net/deadline.h"
#include "net/io_handler_socket.h"
#include "net/net_exception.h"
#include "net/tcp_client.h"
#include "platform/file_stream.h"
#include "platform/process_info.h"
#include "support/loopback_server.h"

namespace td {
namespace {

using Server = test::LoopbackServer;
using Script = test::LoopbackServer::Script;

// Every test connects one client to a scripted server and checks at the end that no
// descriptor or thread was left behind.
class ConnectionTest : public testing::Test {
 protected:
  // Takes the baseline counts before any server or client exists, so the resources a test opens
  // show up as differences.
  void SetUp() override {
    descriptors_ = test::openDescriptorCount();
    threads_ = test::threadCount();
  }
  // The client is destroyed first so its socket and any threads it owns are gone before counting.
  // Servers are locals of the test body and have already been destroyed by then.
  void TearDown() override {
    client_.reset();
    EXPECT_EQ(test::openDescriptorCount(), descriptors_) << "a descriptor leaked";
    EXPECT_EQ(test::threadCount(), threads_) << "a thread leaked";
  }

  // Builds a fresh client on IPv4 loopback and connects it. Assigning to client_ destroys any
  // earlier client, so a reference returned by an earlier call must not be used afterwards; later
  // steps in such a test go through client_.
  TIdTCPClient& connect(int port, int readTimeout = 5000) {
    client_ = std::make_unique<TIdTCPClient>();
    client_->SetHost("127.0.0.1");
    client_->SetPort(port);
    client_->SetReadTimeout(readTimeout);
    client_->Connect();
    return *client_;
  }

  // Owned by the fixture rather than the test body so TearDown can release it before it checks for
  // leaks.
  std::unique_ptr<TIdTCPClient> client_;

 private:
  int descriptors_ = 0;
  int threads_ = 0;
};

TEST_F(ConnectionTest, ReadLineTerminators) {
  // Every line below is carved from this one send, so the cases also show that each call consumes
  // only its own line and its terminator.
  Server server(Script().send("abc\r\nabc\ndef\r\r\n\nabc\r\naXYbXYZlast"));
  TIdTCPClient& client = connect(server.port());
  struct Case {
    const char* terminator;
    const char* line;
  };
  // Traced in order: "abc\r\n" with "\n" gives "abc" with the CR dropped; "abc\n" gives "abc"; the
  // default terminator turns "def\r\r\n" into "def\r", so only one CR is removed; a bare "\n"
  // gives the empty line; "abc\r\n" with "\r\n" gives "abc"; with "XYZ", "aXYbXYZ" gives "aXYb",
  // because the partial "XY" does not match. That leaves "last" buffered.
  const Case cases[] = {{"\n", "abc"}, {"\n", "abc"},   {"", "def\r"},
                        {"\n", ""},    {"\r\n", "abc"}, {"XYZ", "aXYb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(client.ReadLine(c.terminator), c.line);
    EXPECT_FALSE(client.LineWasSplit());
  }
  // No terminator before the close: the bytes stay buffered.
  EXPECT_THROW(client.ReadLine(), EIdConnClosedGracefully);
  // These 4 bytes are the unterminated "last".
  EXPECT_EQ(client.InputBuffer().Length(), 4u);
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(ConnectionTest, ATerminatorSplitAcrossReceivesIsFound) {
  // Each delayed send splits a terminator across receives: the CR of "\r\n" arrives apart from its
  // LF, and "END" is split both as "E"+"ND" and as "END" arriving whole after "ne".
  Server server(Script()
                    .send("abc\r")
                    .send("\ndef\r\n", 100)
                    .send("liE", 100)
                    .send("NDne", 100)
                    .send("END", 100));
  TIdTCPClient& client = connect(server.port());
  EXPECT_EQ(client.ReadLine("\r\n"), "abc");
  EXPECT_EQ(client.ReadLine("\r\n"), "def");
  EXPECT_EQ(client.ReadLine("END"), "li");
  EXPECT_EQ(client.ReadLine("END"), "ne");
}

// Both lines are measured against the 16384-byte line limit that the split below also uses.
TEST_F(ConnectionTest, MaxLineLengthRaisesOrSplits) {
  const std::string longLine(20000, 'x');
  const std::string exact(16384, 'y');
  // Hold keeps the connection open, so the error has to come from the length check and not from a
  // close.
  Server first(Script().send(longLine).end(Server::Ending::Hold));
  TIdTCPClient& client = connect(first.port());
  try {
    client.ReadLine();
    FAIL() << "no error";
  } catch (const EIdReadLnMaxLineLengthExceeded& error) {
    EXPECT_STREQ(error.what(), "Max line length exceeded.");
  }
  // The error does not close the connection, so it is closed here before a second server takes
  // over.
  client.Disconnect();

  Server second(Script().send(longLine + "\r\n" + exact + "\r\n"));
  connect(second.port());
  // client_ is used from here on because connect replaced the object that the reference `client`
  // pointed to.
  client_->SetMaxLineAction(TIdMaxLineAction::maSplit);
  // In split mode the first 16384 of the 20000 bytes come back flagged as split, and the remaining
  // 3616 come back as an ordinary line.
  EXPECT_EQ(client_->ReadLine(), longLine.substr(0, 16384));
  EXPECT_TRUE(client_->LineWasSplit());
  EXPECT_EQ(client_->ReadLine(), longLine.substr(16384));
  EXPECT_FALSE(client_->LineWasSplit());
  // A line of exactly the maximum is not too long because of its CR.
  EXPECT_EQ(client_->ReadLine(), exact);
  EXPECT_FALSE(client_->LineWasSplit());
}

TEST_F(ConnectionTest, NegativeMaximumsAndCountsReadNothing) {
  // Big-endian -5, then a line.
  Server server(Script().send(std::string("\xFF\xFF\xFF\xFB", 4) + "line\n"));
  TIdTCPClient& client = connect(server.port());
  MemoryStream stream;
  // With a count of -1 the count is taken from the four-byte prefix. Its negative value writes
  // nothing to the stream, but the prefix itself is consumed.
  client.ReadStream(stream, -1);
  EXPECT_EQ(stream.size(), 0);
  client.SetMaxLineAction(TIdMaxLineAction::maSplit);
  // A negative maximum in split mode yields an empty piece flagged as split and consumes none of
  // "line\n".
  EXPECT_EQ(client.ReadLine("\n", -1, -7), "");
  EXPECT_TRUE(client.LineWasSplit());
  char byte = 'z';
  // A negative count neither writes to the buffer nor consumes input, so the final ReadLine still
  // sees "line".
  client.ReadBytes(&byte, -3);
  EXPECT_EQ(byte, 'z');
  EXPECT_EQ(client.ReadLine(), "line");
}

TEST_F(ConnectionTest, ExplicitTimeoutReturnsEmptyDefaultTimeoutRaises) {
  Server server(Script().end(Server::Ending::Hold));
  // The 200 ms read timeout applies only to calls that pass no timeout of their own.
  TIdTCPClient& client = connect(server.port(), 200);
  // Each wait gives up only once its timeout has passed on the clock the connection's own
  // limits run on; a limit made before the call has passed by then.
  const TIdDeadline explicitLimit = TIdDeadline::After(150);
  // A timeout passed to the call makes expiry a soft result: an empty line plus the LineTimedOut
  // flag, and no exception.
  EXPECT_EQ(client.ReadLine("\n", 150), "");
  EXPECT_TRUE(client.LineTimedOut());
  EXPECT_TRUE(explicitLimit.Passed());

  const TIdDeadline defaultLimit = TIdDeadline::After(200);
  // Relying on the default read timeout makes expiry an EIdReadTimeout instead.
  try {
    client.ReadLine();
    FAIL() << "no error";
  } catch (const EIdReadTimeout& error) {
    EXPECT_STREQ(error.what(), "Read Timeout");
  }
  EXPECT_TRUE(defaultLimit.Passed());
  // A read timeout leaves the connection open, unlike a close by the peer.
  EXPECT_TRUE(client.IsConnected());
}

TEST_F(ConnectionTest, ReadTimeoutZeroWaitsForSlowData) {
  Server server(Script().send("late\n", 300));
  // A read timeout of 0 does not mean giving up at once: the read still waits out the server's 300
  // ms delay.
  TIdTCPClient& client = connect(server.port(), 0);
  EXPECT_EQ(client.ReadLine(), "late");
}

TEST_F(ConnectionTest, SignalsDuringAWaitAreNotTimeouts) {
  // The handler does nothing; its only job is to make SIGUSR1 interrupt the wait instead of using
  // the default action.
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: every signal interrupts poll()
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  Server server(Script().send("late\n", 400));
  TIdTCPClient& client = connect(server.port(), 2000);
  std::atomic<bool> done{false};
  const pthread_t reader = ::pthread_self();
  // Pesters the reading thread every 20 ms for as long as ReadLine runs, so a wait of about 400 ms
  // is interrupted about twenty times, and none of these may count as a timeout or an error.
  std::thread pester([&] {
    while (!done) {
      ::pthread_kill(reader, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::string line;
  EXPECT_NO_THROW(line = client.ReadLine());
  // The pester thread is stopped and joined before the old handler comes back; a SIGUSR1 that
  // arrived afterwards under the default action would end the test program.
  done = true;
  pester.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(line, "late");
}

TEST_F(ConnectionTest, GracefulCloseKeepsBufferedBytesReadable) {
  Server server(Script().send("line1\nrest"));
  TIdTCPClient& client = connect(server.port());
  int disconnects = 0;
  std::vector<std::string> statuses;
  // Both callbacks are counted so the test can show the disconnect is reported once, even though
  // two reads hit the close.
  client.OnDisconnected = [&](TIdComponent&) { ++disconnects; };
  client.OnStatus = [&](TIdComponent&, TIdStatus, const std::string& text) {
    statuses.push_back(text);
  };
  EXPECT_EQ(client.ReadLine(), "line1");
  EXPECT_THROW(client.ReadLine(), EIdConnClosedGracefully);
  // The unterminated tail stays in the input buffer after the close and can still be taken out.
  EXPECT_EQ(client.TakeBuffered(), "rest");
  EXPECT_FALSE(client.IsConnected());
  // A second read after the close raises again but fires no second OnDisconnected.
  EXPECT_THROW(client.ReadLine(), EIdConnClosedGracefully);
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(statuses, std::vector<std::string>{"Disconnected."});
}

TEST_F(ConnectionTest, ReadStreamByCountLeavesWhatFollows) {
  std::string payload;
  // A repeating pattern of 23 letters makes any misplaced or repeated chunk show up in the
  // comparison.
  for (int i = 0; i < 100000; ++i) payload += static_cast<char>('a' + i % 23);
  // The last part of the payload and "tail\n" arrive together 50 ms later, so the read has to stop
  // exactly at 100000 bytes inside that receive.
  Server server(Script().send(payload.substr(0, 70000)).send(payload.substr(70000) + "tail\n", 50));
  TIdTCPClient& client = connect(server.port());
  // A 4096-byte receive buffer forces the 100000 bytes through many receives, all under one work
  // begin/end pair.
  client.SetRecvBufferSize(4096);
  std::vector<std::string> events;
  std::int64_t progress = 0;
  client.OnWorkBegin = [&](TIdComponent&, TWorkMode mode, std::int64_t maximum) {
    if (mode == TWorkMode::wkRead) events.push_back("begin " + std::to_string(maximum));
  };
  client.OnWork = [&](TIdComponent&, TWorkMode, std::int64_t count) { progress = count; };
  client.OnWorkEnd = [&](TIdComponent&, TWorkMode) { events.push_back("end"); };

  MemoryStream stream("prefix");
  // The stream is positioned at its end, so the read appends after "prefix" instead of overwriting
  // it.
  stream.seek(0, SeekOrigin::End);
  client.ReadStream(stream, 100000);
  EXPECT_EQ(stream.bytes(), "prefix" + payload);
  EXPECT_EQ(events, (std::vector<std::string>{"begin 100000", "end"}));
  EXPECT_EQ(progress, 100000);
  EXPECT_EQ(client.ReadLine(), "tail");
}

TEST_F(ConnectionTest, ReadStreamUntilCloseAndWithAnEarlyClose) {
  const std::string payload(300000, 'p');
  Server untilClose(Script().send(payload.substr(0, 100000)).send(payload.substr(100000), 30));
  TIdTCPClient& client = connect(untilClose.port());
  MemoryStream all;
  // With the third argument true the read runs until the peer closes, across a 30 ms gap between
  // sends, and ends without an error.
  client.ReadStream(all, -1, true);
  EXPECT_EQ(all.bytes(), payload);

  Server early(Script().send(std::string(500, 'e')));
  connect(early.port());
  MemoryStream partial;
  // Only 500 of the 1000 asked-for bytes arrive before the close. The stream keeps exactly those
  // bytes even though the read raises.
  EXPECT_THROW(client_->ReadStream(partial, 1000), EIdConnClosedGracefully);
  EXPECT_EQ(partial.bytes(), std::string(500, 'e')) << "no pre-sized tail is left behind";
}

// Records the largest size a reader ever asked for.
class SizeWatchingStream : public MemoryStream {
 public:
  void setSize(std::int64_t size) override {
    largest = std::max(largest, size);
    MemoryStream::setSize(size);
  }
  std::int64_t largest = 0;
};

TEST_F(ConnectionTest, AnAnnouncedHugeCountAllocatesNothingInAdvance) {
  // The prefix announces far more than the 10 bytes that follow before the server closes.
  Server server(Script().send(std::string("\x7F\xFF\xFF\xFF", 4) + "0123456789"));
  TIdTCPClient& client = connect(server.port());
  SizeWatchingStream stream;
  EXPECT_THROW(client.ReadStream(stream), EIdConnClosedGracefully);
  // Space is allowed to grow only with the bytes actually received, never to the announced size; 1
  // << 20 is the tolerated upper bound.
  EXPECT_LE(stream.largest, 1 << 20);
  EXPECT_EQ(stream.bytes(), "0123456789");
}

TEST_F(ConnectionTest, ReadInt32AndBytes) {
  Server server(Script().send(std::string("\x00\x00\x01\x02\x02\x01\x00\x00xyz", 11)));
  TIdTCPClient& client = connect(server.port());
  // Each ReadInt32 consumes four bytes, so the two calls use the first eight bytes and leave "xyz"
  // for ReadBytes.
  EXPECT_EQ(client.ReadInt32(), 258);
  EXPECT_EQ(client.ReadInt32(false), 258);
  char bytes[3];
  client.ReadBytes(bytes, 3);
  EXPECT_EQ(std::string(bytes, 3), "xyz");
  // Nothing remains after "xyz" and the server has closed, so even a single byte cannot be read.
  EXPECT_THROW(client.ReadBytes(bytes, 1), EIdConnClosedGracefully);
}

TEST_F(ConnectionTest, AsciiFilterClearsBit7OfEveryReceive) {
  Server server(Script()
                    .send("\xC8"
                          "A")
                    .send("\xC8\xFF", 100));
  TIdTCPClient& client = connect(server.port());
  client.SetASCIIFilter(true);
  char bytes[4];
  // Each byte loses its top bit, including the bytes of the second receive: 0xC8 becomes 0x48 and
  // 0xFF becomes 0x7F, while 'A' is unchanged.
  client.ReadBytes(bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), std::string("\x48"
                                               "A"
                                               "\x48\x7F"));
}

TEST_F(ConnectionTest, TinyReceiveBufferStillMakesProgress) {
  Server server(Script().send("one\ntwo\n"));
  TIdTCPClient& client = connect(server.port());
  // A requested size of 0 still lets every receive take at least some bytes, so both lines come
  // through.
  client.SetRecvBufferSize(0);
  EXPECT_EQ(client.ReadLine(), "one");
  EXPECT_EQ(client.ReadLine(), "two");
}

TEST_F(ConnectionTest, WriteQueueHoldsBytesUntilFlushed) {
  // HalfClose makes the server keep collecting until the client closes, so received() below waits
  // for everything.
  Server server(Script().end(Server::Ending::HalfClose));
  TIdTCPClient& client = connect(server.port());
  std::int64_t written = 0;
  client.OnWork = [&](TIdComponent&, TWorkMode mode, std::int64_t count) {
    if (mode == TWorkMode::wkWrite) written = count;
  };
  // Writes are queued until the queue holds at least 4 bytes.
  client.StartWriteBuffer(4);
  client.Write("abc");
  // The 50 ms pause gives three unflushed bytes time to reach the server if the threshold were
  // ignored.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(server.receivedSoFar(), "");
  // The "e" stays queued after the flush.
  client.Write("de");  // reaches the threshold: the first 4 bytes go
  // Polls for up to a second because the flushed bytes reach the server asynchronously.
  for (int i = 0; i < 100 && server.receivedSoFar().size() < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(server.receivedSoFar(), "abcd");
  // WriteLine appends CRLF. FinishWriteBuffer then sends the queued "ef\r\n" and ends queueing, so
  // WriteBytes goes out directly.
  client.WriteLine("f");
  client.FinishWriteBuffer();
  EXPECT_FALSE(client.WriteBuffering());
  client.WriteBytes("g", 1);
  client.Disconnect();
  EXPECT_EQ(server.received(), "abcdef\r\ng");

  // After Disconnect the client refuses writes instead of queueing them.
  EXPECT_THROW(client.Write("late"), EIdNotConnected);
}

TEST_F(ConnectionTest, WriteStreamSendsExactlyTheAskedRange) {
  Server server(Script().end(Server::Ending::HalfClose));
  TIdTCPClient& client = connect(server.port());
  // A 3-byte send buffer forces each stream write into several sends, so the ranges must still
  // come out exact.
  client.SetSendBufferSize(3);
  StringStream source("0123456789");
  source.setPosition(2);
  // From position 2 with a count prefix: this sends the four-byte count 4 followed by "2345", and
  // leaves the stream at 6. The second call, with true first, sends all ten bytes from the start
  // without a prefix.
  client.WriteStream(source, false, true, 4);
  EXPECT_EQ(source.position(), 6);
  client.WriteStream(source, true);

  std::vector<std::string> events;
  client.OnWorkEnd = [&](TIdComponent&, TWorkMode) { events.push_back("end"); };
  StringStream shortSource("xy");
  try {
    // Asking for 5 bytes from a 2-byte stream sends the "xy" that exist and then raises; OnWorkEnd
    // still fires once.
    client.WriteStream(shortSource, true, false, 5);
    FAIL() << "no error";
  } catch (const EIdNoDataToRead& error) {
    EXPECT_STREQ(error.what(), "No data to read.");
  }
  EXPECT_EQ(events, std::vector<std::string>{"end"});

  const std::string path = TemporaryDirectory() + "td_write_file_" + std::to_string(::getpid());
  {
    FileStream file(path, FileStream::Mode::Create);
    file.writeBuffer("file!", 5);
  }
  // WriteFile returns the number of bytes it sent.
  EXPECT_EQ(client.WriteFile(path), 5);
  ::unlink(path.c_str());
  try {
    // The file was unlinked just before, so the same path now raises EIdFileNotFound, with the
    // path in its message.
    client.WriteFile(path);
    FAIL() << "no error";
  } catch (const EIdFileNotFound& error) {
    EXPECT_EQ(error.message(), "File \"" + path + "\" not found");
  }
  client.Disconnect();
  // The count prefix is present only in front of the first range; every other write sends its
  // bytes bare.
  EXPECT_EQ(server.received(),
            std::string("\0\0\0\x04", 4) + "2345" + "0123456789" + "xy" + "file!");
}

TEST_F(ConnectionTest, InterceptsSeeEveryByteInChainOrder) {
  Server server(Script().expect("!").send("reply\n"));
  TIdConnectionIntercept outer;
  TIdConnectionIntercept inner;
  // outer is the one attached to the client; inner sees traffic only through the chain.
  outer.SetChained(&inner);
  std::string order;
  // Reads the whole stream, replaces one character, and writes the bytes back over the same range
  // from position 0. The stream is expected to come in positioned at its start.
  auto rewrite = [](Stream& stream, char from, char to) {
    std::string bytes(static_cast<std::size_t>(stream.size()), '\0');
    stream.readBuffer(bytes.data(), bytes.size());
    for (char& c : bytes) {
      if (c == from) c = to;
    }
    stream.setPosition(0);
    stream.writeBuffer(bytes.data(), bytes.size());
  };
  outer.OnSend = [&](TIdConnectionIntercept&, Stream& s) {
    order += "outer-send ";
    rewrite(s, 'a', 'b');
  };
  inner.OnSend = [&](TIdConnectionIntercept&, Stream& s) {
    order += "inner-send ";
    rewrite(s, 'b', 'c');
  };
  outer.OnReceive = [&](TIdConnectionIntercept&, Stream&) { order += "outer-receive "; };
  inner.OnReceive = [&](TIdConnectionIntercept&, Stream& s) {
    order += "inner-receive ";
    rewrite(s, 'r', 'R');
  };
  // Only outer has a connect handler, so "connect" in the order shows that the attached intercept
  // hears about the connect.
  outer.OnConnect = [&](TIdConnectionIntercept&) { order += "connect "; };

  client_ = std::make_unique<TIdTCPClient>();
  client_->SetHost("127.0.0.1");
  client_->SetPort(server.port());
  client_->SetReadTimeout(5000);
  client_->SetIntercept(&outer);
  client_->Connect();
  EXPECT_EQ(outer.AttachedTo(), client_.get());
  client_->Write("a!");
  // Sending runs outer then inner, so 'a' becomes 'b' and then 'c', and the server gets "c!".
  // Receiving runs inner first, so "reply" reaches the client as "Reply".
  EXPECT_EQ(client_->ReadLine(), "Reply");
  EXPECT_EQ(server.received(), "c!");
  EXPECT_EQ(order, "connect outer-send inner-send inner-receive outer-receive ");
  client_->Disconnect();
  // The attachment lasts only while connected.
  EXPECT_EQ(outer.AttachedTo(), nullptr);
}

TEST_F(ConnectionTest, ConnectReportsItsStepsAndRefusesASecondConnect) {
  Server server(Script().end(Server::Ending::Hold));
  client_ = std::make_unique<TIdTCPClient>();
  std::vector<std::string> statuses;
  client_->OnStatus = [&](TIdComponent&, TIdStatus, const std::string& text) {
    statuses.push_back(text);
  };
  int connected = 0;
  client_->OnConnected = [&](TIdComponent&) { ++connected; };
  // A name rather than an address, so the status list includes a resolving step before the
  // connect.
  client_->SetHost("localhost");
  client_->SetPort(server.port());
  client_->SetReadTimeout(5000);
  client_->Connect();
  EXPECT_EQ(connected, 1);
  // The binding reports the peer's port once connected.
  EXPECT_EQ(client_->Socket()->Binding()->PeerPort(), server.port());
  try {
    // A second Connect on an open connection raises instead of reconnecting.
    client_->Connect();
    FAIL() << "no error";
  } catch (const EIdAlreadyConnected& error) {
    EXPECT_STREQ(error.what(), "Already connected.");
  }
  client_->Disconnect();
  EXPECT_EQ(client_->IOHandler(), nullptr) << "the handler the client made goes with Disconnect";
  EXPECT_EQ(statuses,
            (std::vector<std::string>{"Resolving hostname localhost.", "Connecting to 127.0.0.1.",
                                      "Connected.", "Disconnecting.", "Disconnected."}));
}

TEST_F(ConnectionTest, NothingConnectedRaisesNotConnected) {
  // No Connect is ever called, so the client has no handler at all.
  client_ = std::make_unique<TIdTCPClient>();
  client_->SetReadTimeout(100);
  try {
    client_->ReadLine();
    FAIL() << "no error";
  } catch (const EIdNotConnected& error) {
    EXPECT_STREQ(error.what(), "Not Connected");
  }
  EXPECT_THROW(client_->Write("x"), EIdNotConnected);
  EXPECT_FALSE(client_->IsConnected());
}

TEST_F(ConnectionTest, ConnectRefused) {
  test::HeldPort closed(0, false);  // bound, not listening: connects are refused
  client_ = std::make_unique<TIdTCPClient>();
  client_->SetHost("127.0.0.1");
  client_->SetPort(closed.port());
  client_->SetReadTimeout(1000);
  // The refusal is raised through Connect with a timeout of -1 and with one of 2000 ms, each time
  // with the same code and message.
  for (const int timeout : {-1, 2000}) {
    SCOPED_TRACE(timeout);
    try {
      client_->Connect(timeout);
      FAIL() << "no error";
    } catch (const EIdSocketError& error) {
      EXPECT_EQ(error.LastError(), 10061);
      EXPECT_STREQ(error.what(), "Socket Error # 10061\r\nConnection refused.");
    }
    EXPECT_FALSE(client_->IsConnected());
  }
}

// A socket of the peer's family: both connect paths reach ::1 and report the bindings.
TEST_F(ConnectionTest, ConnectsToAnIPv6Peer) {
  // Skips where the machine has no IPv6 loopback, because no server could listen on ::1.
  if (!test::ipv6LoopbackAvailable()) GTEST_SKIP() << "this machine has no IPv6 loopback (::1)";
  for (const int timeout : {-1, 2000}) {
    SCOPED_TRACE(timeout);
    Server server(Script().expect("ping\r\n").send("pong\r\n"), test::Loopback::IPv6);
    client_ = std::make_unique<TIdTCPClient>();
    client_->SetHost("::1");
    client_->SetPort(server.port());
    client_->SetReadTimeout(5000);
    client_->Connect(timeout);
    const TIdSocketHandle& binding = *client_->Socket()->Binding();
    EXPECT_EQ(binding.PeerIP(), "::1");
    EXPECT_EQ(binding.PeerPort(), server.port());
    EXPECT_EQ(binding.IP(), "::1");
    // The local side is also ::1, on a port the system assigned.
    EXPECT_GT(binding.Port(), 0);
    client_->WriteLine("ping");
    EXPECT_EQ(client_->ReadLine(), "pong");
    client_->Disconnect();
    EXPECT_EQ(server.received(), "ping\r\n");
  }
  // A bound port on ::1 that does not listen, so the refusal is checked over IPv6 as well.
  test::HeldPort closed(0, false, 16, test::Loopback::IPv6);
  client_ = std::make_unique<TIdTCPClient>();
  client_->SetHost("::1");
  client_->SetPort(closed.port());
  try {
    client_->Connect();
    FAIL() << "no error";
  } catch (const EIdSocketError& error) {
    EXPECT_EQ(error.LastError(), 10061);
  }
}

// A name with several addresses whose server listens on one family only: an address that
// refuses (or that this machine cannot reach) passes to the next, in the lookup's order, on
// both connect paths; once every address has refused, the refusal is the error. The names
// resolve through the test's own table, whatever the machine's hosts file says.
TEST_F(ConnectionTest, EachAddressOfANameIsTriedInTurn) {
  Server v4(Script().expect("ping\r\n").send("pong\r\n"));
  // Bound but not listening on IPv4, and nothing listens on that port over IPv6, so every address
  // of the name refuses.
  test::HeldPort closed(0, false);
  std::unique_ptr<Server> v6;
  // The IPv6 server, and the case that needs it, exist only where ::1 is usable.
  if (test::ipv6LoopbackAvailable()) {
    v6 = std::make_unique<Server>(Script().expect("ping\r\n").send("pong\r\n"),
                                  test::Loopback::IPv6);
  }
  // These names hold while lookups is alive, that is, for the rest of the test.
  const TIdLookupOverride lookups(
      {{"six-then-four.test", {"::1", "127.0.0.1"}}, {"four-then-six.test", {"127.0.0.1", "::1"}}});
  struct Case {
    const char* host;
    int port;
    const char* peer;  // null: refused
  };
  // For six-then-four, ::1 comes first and nothing listens there on the IPv4 server's port, so the
  // connect must fall through to 127.0.0.1.
  std::vector<Case> cases = {{"six-then-four.test", v4.port(), "127.0.0.1"},
                             {"six-then-four.test", closed.port(), nullptr}};
  if (v6) cases.push_back({"four-then-six.test", v6->port(), "::1"});
  for (const Case& c : cases) {
    for (const int timeout : {-1, 2000}) {
      SCOPED_TRACE(std::string(c.host) + " timeout " + std::to_string(timeout));
      client_ = std::make_unique<TIdTCPClient>();
      client_->SetHost(c.host);
      client_->SetPort(c.port);
      client_->SetReadTimeout(5000);
      if (c.peer == nullptr) {
        try {
          client_->Connect(timeout);
          FAIL() << "no error";
        } catch (const EIdSocketError& error) {
          EXPECT_EQ(error.LastError(), 10061);
        }
        EXPECT_FALSE(client_->IsConnected());
        // A refused case has no connection to check or close.
        continue;
      }
      client_->Connect(timeout);
      EXPECT_EQ(client_->Socket()->Binding()->PeerIP(), c.peer);
      client_->Disconnect();
    }
  }
}

TEST_F(ConnectionTest, ConnectTimeoutIsHonoured) {
  // UnansweredPort fills the listen backlog so that further connects hang instead of being
  // refused.
  test::UnansweredPort unanswered;
  // Where the backlog cannot be filled a connect would succeed or be refused, so the timeout
  // cannot be shown.
  if (!unanswered.pending()) GTEST_SKIP() << "the loopback backlog did not fill";
  client_ = std::make_unique<TIdTCPClient>();
  client_->SetHost("127.0.0.1");
  client_->SetPort(unanswered.port());
  client_->SetReadTimeout(1000);
  // Made before the call, so Passed() afterwards shows the connect waited at least its 300 ms.
  const TIdDeadline limit = TIdDeadline::After(300);
  try {
    client_->Connect(300);
    FAIL() << "no error";
  } catch (const EIdConnectTimeout& error) {
    EXPECT_STREQ(error.what(), "Connect timed out.");
  }
  EXPECT_TRUE(limit.Passed()) << "gave up before its timeout";
  EXPECT_FALSE(client_->IsConnected());
}

// Keeps nothing of what is written to it but its length.
class CountingStream : public Stream {
 public:
  // Reads yield nothing; the stream serves only as a sink.
  std::size_t read(void*, std::size_t) override { return 0; }
  // Advances the position by the count and extends the size when the position passes it, so after
  // writing 10 bytes and seeking to 4, writing 2 leaves the size at 10.
  std::size_t write(const void*, std::size_t count) override {
    position_ += static_cast<std::int64_t>(count);
    size_ = std::max(size_, position_);
    return count;
  }
  // The offset is added to the origin's base: after 10 bytes, seek(-2, End) gives 8.
  std::int64_t seek(std::int64_t offset, SeekOrigin origin) override {
    position_ = (origin == SeekOrigin::Begin ? 0
                 : origin == SeekOrigin::End ? size_
                                             : position_) +
                offset;
    return position_;
  }
  std::int64_t size() override { return size_; }
  void setSize(std::int64_t size) override { size_ = size; }

 private:
  std::int64_t position_ = 0;
  std::int64_t size_ = 0;
};

// The deadline bounds what no single timeout does: bytes that never stop coming, a peer that
// takes nothing, a connect that is never answered. Each ends with the call's timeout error.
TEST_F(ConnectionTest, TheDeadlineEndsEveryKindOfWait) {
  {
    SCOPED_TRACE("an endless stream");
    // 64 KiB chunks sent without end, so only the deadline can stop a read that runs until close.
    Server server(Script().sendForever(std::string(64 << 10, 'x')));
    TIdTCPClient& client = connect(server.port());
    client.SetDeadline(TIdDeadline::After(300));
    CountingStream sink;
    try {
      client.ReadStream(sink, -1, true);
      ADD_FAILURE() << "no error";
    } catch (const EIdCallTimeout& error) {
      // The message gives the 300 ms deadline in seconds.
      EXPECT_STREQ(error.what(), "The call took longer than 0.3 seconds.");
    }
    // Bytes arrived before the deadline, so it was the deadline that ended the read, not a lack of
    // data.
    EXPECT_GT(sink.size(), 0);
    client.Disconnect();
    // The server sees the client leave while it is still sending.
    EXPECT_TRUE(server.clientLeftEarly());
  }
  {
    SCOPED_TRACE("a peer that reads nothing");
    // This listener never reads what it accepts, so the socket buffers fill and a write eventually
    // blocks.
    const test::HeldPort listener(0, true);
    TIdTCPClient& client = connect(listener.port());
    client.SetDeadline(TIdDeadline::After(300));
    const std::string block(1 << 20, 'w');
    // Up to 1024 writes of 1 MiB each, far more than the buffers hold, so a write waits until the
    // 300 ms deadline ends it.
    EXPECT_THROW(
        {
          for (int i = 0; i < 1024; ++i) client.Write(block);
        },
        EIdCallTimeout);
    client.Disconnect();
  }
  test::UnansweredPort unanswered;
  if (!unanswered.pending()) GTEST_SKIP() << "the loopback backlog did not fill";
  SCOPED_TRACE("a connect nobody answers");
  client_ = std::make_unique<TIdTCPClient>();
  client_->SetHost("127.0.0.1");
  client_->SetPort(unanswered.port());
  client_->SetDeadline(TIdDeadline::After(300));
  // Even a connect that would wait forever ends when the deadline is reached.
  EXPECT_THROW(client_->Connect(kWaitForever), EIdCallTimeout);
  EXPECT_FALSE(client_->IsConnected());
}

TEST_F(ConnectionTest, APeerResetIsASocketErrorNeverASignal) {
  // The server takes "ping" and then resets the connection.
  Server server(Script().expect("ping").end(Server::Ending::Reset));
  TIdTCPClient& client = connect(server.port());
  // With the default action (restored after the stack was set up) a SIGPIPE would end the
  // test program: every send must ask for none.
  const auto previous = ::signal(SIGPIPE, SIG_DFL);
  client.Write("ping");
  try {
    client.ReadLine();
    FAIL() << "no error";
  } catch (const EIdSocketError& error) {
    EXPECT_EQ(error.LastError(), 10054);
    EXPECT_STREQ(error.what(), "Socket Error # 10054\r\nConnection reset by peer.");
  }
  bool raised = false;
  // Once the reset is known, a write must fail too. Up to 50 writes of 64 KiB are tried, because
  // the failure may surface only after some bytes are accepted.
  for (int i = 0; i < 50 && !raised; ++i) {
    try {
      client.Write(std::string(65536, 'w'));
    } catch (const EIdException&) {
      raised = true;
    }
  }
  EXPECT_TRUE(raised);
  // A reset leaves the client disconnected.
  EXPECT_FALSE(client.IsConnected());
  ::signal(SIGPIPE, previous);
}

TEST_F(ConnectionTest, SocketsAboveDescriptor1024AreWaitedOnSafely) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit saved = limit;
  // Raises the soft descriptor limit only as far as the hard limit allows.
  if (limit.rlim_cur < 1200) {
    limit.rlim_cur = std::min<rlim_t>(1200, limit.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur < 1200) GTEST_SKIP() << "cannot open 1200 descriptors";
  std::vector<int> fillers;
  // Descriptors are handed out lowest free first, so filling up to 1100 makes the next socket land
  // above 1024, past the usual 1024-descriptor size of a select() set.
  while (fillers.empty() || fillers.back() < 1100) {
    fillers.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_GE(fillers.back(), 0);
  }
  {
    Server server(Script().send("high\n", 100));
    TIdTCPClient& client = connect(server.port());
    EXPECT_GT(client.Socket()->Binding()->Handle(), 1024);
    // The read has to wait the server's 100 ms on that high descriptor and still return the line.
    EXPECT_EQ(client.ReadLine("\n", 2000), "high");
    // The client is released inside the block so its socket closes before the server and the
    // fillers go.
    client_.reset();
  }
  for (const int fd : fillers) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(ConnectionTest, ConnectAndReadAllAndPeerCloseDetection) {
  Server whole(Script().send("part one ").send("part two", 50));
  client_ = std::make_unique<TIdTCPClient>();
  client_->SetHost("127.0.0.1");
  client_->SetPort(whole.port());
  client_->SetReadTimeout(5000);
  // Connects, reads until the peer closes across both sends, and leaves the client disconnected.
  EXPECT_EQ(client_->ConnectAndReadAll(), "part one part two");
  EXPECT_FALSE(client_->IsConnected());

  // An empty script: the server closes right after accepting, without sending anything.
  Server quiet(Script{});
  TIdTCPClient& client = connect(quiet.port());
  // Polls for up to about one second for the check to notice the close and drop the connection.
  for (int i = 0; i < 200 && client.IsConnected(); ++i) {
    client.CheckPeerClosed(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(ConnectionTest, CommandRepliesCollectContinuationLines) {
  Server server(Script()
                    .expect("NOOP\r\n")
                    .send("250-first\r\n\r\n250-second\r\n250 last\r\n")
                    .end(Server::Ending::Hold));
  TIdTCPClient& client = connect(server.port());
  // The command succeeds because its code 250 is among the allowed codes.
  EXPECT_EQ(client.SendCommand("NOOP", {250}), 250);
  EXPECT_EQ(client.LastReply().Text(), (std::vector<std::string>{"first", "second", "last"}));
  try {
    // With 250 not among the allowed codes, the error carries the code and the reply lines joined
    // by CRLF.
    client.CheckReplyCode(250, {200});
    FAIL() << "no error";
  } catch (const EIdProtocolReplyError& error) {
    EXPECT_EQ(error.ReplyErrorCode(), 250);
    EXPECT_EQ(error.message(), "first\r\nsecond\r\nlast");
  }
}

// Counts how often the idle hook runs and, when onCall is set, passes it the running count.
class CountingAntiFreeze : public TIdAntiFreezeBase {
 public:
  void ProcessEvents() override {
    ++calls;
    if (onCall) onCall(calls);
  }
  int calls = 0;
  std::function<void(int calls)> onCall;
};

// Waits are cut into slices of IdleTimeOut, each ending in the hook. Shown by events, not by
// the clock: the server answers only once the hook has run four times, and a long connect
// ends only because the hook aborts it on its third run.
TEST_F(ConnectionTest, TheAntiFreezeHookRunsWhileWaiting) {
  CountingAntiFreeze antiFreeze;
  // Waits are cut into 40 ms slices, each of which ends by calling the hook.
  antiFreeze.SetIdleTimeOut(40);
  Server server(Script().expect("go").send("late\n"));
  // A 30 s read timeout would make the test slow if the hook did not make the server answer early.
  TIdTCPClient& client = connect(server.port(), 30000);
  antiFreeze.onCall = [&client](int calls) {
    // Writes straight to the socket's handle instead of through the client, because the client is
    // in the middle of its own read.
    if (calls == 4) ::send(client.Socket()->Binding()->Handle(), "go", 2, MSG_NOSIGNAL);
  };
  EXPECT_EQ(client.ReadLine("\n", -2), "late");
  EXPECT_GE(antiFreeze.calls, 4);

  test::UnansweredPort unanswered;
  // This part needs a hanging connect. Returning instead of skipping keeps the passed read checks
  // counted.
  if (!unanswered.pending()) return;
  client.Disconnect();
  client.SetPort(unanswered.port());
  TIdCallAbort abort;
  // Ties abort to the calls made while scope is alive, so the Connect below can be aborted.
  TIdCallAbortScope scope(abort);
  // Reset so that the third call is counted from this connect onward.
  antiFreeze.calls = 0;
  antiFreeze.onCall = [&abort](int calls) {
    if (calls == 3) abort.Abort();
  };
  // A 60 s connect ends only because the hook aborts it on its third run.
  EXPECT_THROW(client.Connect(60000), EIdCallAborted);
  EXPECT_GE(antiFreeze.calls, 3);
}

}  // namespace
}  // namespace td
