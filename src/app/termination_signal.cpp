/*
 * Turns SIGTERM into a Qt signal. The handler writes one byte to one end of a socket pair, and a
 * QSocketNotifier on the other end wakes the event loop. The loop then reads all the waiting bytes
 * and emits terminationRequested once.
 */
#include "app/termination_signal.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#include <stdexcept>

namespace td {
namespace {

// Kept at file scope because the handler gets no object; -1 means no socket is set.
int writeEnd = -1;
struct sigaction previousAction {};

void onTerminate(int) {
  const char byte = 1;
  // The socket is non-blocking, so when the buffer is full the byte is dropped instead of blocking
  // the handler; one waiting byte is enough.
  [[maybe_unused]] const auto written = ::write(writeEnd, &byte, 1);
}

}  // namespace

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets_) != 0) {
    throw std::runtime_error("cannot create the socket pair for SIGTERM");
  }
  writeEnd = sockets_[0];
  notifier_ = std::make_unique<QSocketNotifier>(sockets_[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignal::readSignal);
  struct sigaction action {};
  action.sa_handler = onTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // The old action is saved so the destructor can put it back.
  sigaction(SIGTERM, &action, &previousAction);
}

TerminationSignal::~TerminationSignal() {
  // The handler is restored before the sockets are closed, so a late signal does not write to a
  // closed descriptor.
  sigaction(SIGTERM, &previousAction, nullptr);
  notifier_.reset();
  writeEnd = -1;
  ::close(sockets_[0]);
  ::close(sockets_[1]);
}

void TerminationSignal::readSignal() {
  char bytes[16];
  // Reads until nothing is left, so several signals that arrive together give one emission.
  while (::read(sockets_[1], bytes, sizeof bytes) > 0) {
  }
  emit terminationRequested();
}

}  // namespace td
