/*
 * Wraps one TLS client connection, and the cipher it negotiated, around the dynamically loaded
 * library table. Each step method clears the error queue and errno, makes one library call and,
 * unless that call succeeds outright, passes its result to classify. classify turns the library's
 * error code into an Outcome for the caller to wait on, or marks the socket failed and raises with
 * text that reason builds from the error queue, the certificate verdict and errno. Attach must
 * precede ConnectStep. The connected_ and failed_ flags decide whether Shutdown and
 * ResumableSession touch the connection.
 */
#include "tls/ssl_socket.h"

#include <cerrno>
#include <cstring>

#include "net/stack.h"
#include "tls/ssl_context.h"
#include "tls/ssl_exception.h"

namespace td {
namespace {

// The description the library writes fits in well under this.
constexpr int kDescriptionSize = 1024;
// Library number of the TLS library in an error code, and the masks to take it apart.
constexpr unsigned long kErrorLibraryTls = 20;
// A code with this bit set carries a system error number instead of a library and a reason.
constexpr unsigned long kErrorSystemFlag = 0x80000000UL;

// A system error yields 2, which never equals kErrorLibraryTls. Otherwise the library is bits 23
// to 30: for example, (20 << 23) | 294 yields 20.
unsigned long errorLibrary(unsigned long code) {
  return (code & kErrorSystemFlag) != 0 ? 2 : (code >> 23) & 0xFFUL;
}

// The reason is the low 23 bits, or 0 for a system error. The same code, (20 << 23) | 294, yields
// 294, which is kSslReasonUnexpectedEof.
unsigned long errorReason(unsigned long code) {
  return (code & kErrorSystemFlag) != 0 ? 0 : code & 0x7FFFFFUL;
}

}  // namespace

// With a null ssl, every accessor returns empty text or 0.
TIdSSLCipher::TIdSSLCipher(const SslApi& api, const SslHandle* ssl)
    : api_(api), cipher_(ssl != nullptr ? api.SSL_get_current_cipher(ssl) : nullptr) {}

std::string TIdSSLCipher::Name() const {
  const char* name = cipher_ != nullptr ? api_.SSL_CIPHER_get_name(cipher_) : nullptr;
  return name != nullptr ? name : "";
}

std::string TIdSSLCipher::Description() const {
  if (cipher_ == nullptr) return {};
  char buffer[kDescriptionSize] = {};
  const char* text = api_.SSL_CIPHER_description(cipher_, buffer, sizeof buffer);
  std::string description = text != nullptr ? text : "";
  // Trims the trailing newline and padding so that the text ends at its last word.
  while (!description.empty() && (description.back() == '\n' || description.back() == ' ')) {
    description.pop_back();
  }
  return description;
}

int TIdSSLCipher::Bits() const {
  // A null second argument skips the algorithm bits; the result is the secret bits.
  return cipher_ != nullptr ? api_.SSL_CIPHER_get_bits(cipher_, nullptr) : 0;
}

std::string TIdSSLCipher::Version() const {
  const char* version = cipher_ != nullptr ? api_.SSL_CIPHER_get_version(cipher_) : nullptr;
  return version != nullptr ? version : "";
}

// A context without a handle and a failed SSL_new end in the same exception. The queue is cleared
// first so that no stale entry reaches a later step on this thread.
TIdSSLSocket::TIdSSLSocket(TIdSSLEvents* events, TIdSSLContext& context)
    : api_(context.Api()), events_(events), context_(context) {
  if (context.Handle() != nullptr) ssl_ = api_.SSL_new(context.Handle());
  if (ssl_ == nullptr) {
    api_.ERR_clear_error();
    throw EIdOSSLConnectError("The library could not make a connection object.");
  }
}

// Clearing the queue after the free keeps anything it left from being read as the reason for
// another connection's failure.
TIdSSLSocket::~TIdSSLSocket() {
  api_.SSL_free(ssl_);
  api_.ERR_clear_error();
}

void TIdSSLSocket::Attach(int descriptor, const std::string& serverName, bool checkName) {
  api_.ERR_clear_error();
  // Index 0 stores this object with the library's connection, so code that holds only the library
  // handle can get back to it.
  if (api_.SSL_set_ex_data(ssl_, 0, this) <= 0) throw EIdOSSLDataBindingError();
  if (api_.SSL_set_fd(ssl_, descriptor) <= 0) {
    throw EIdOSSLConnectError(reason(kSslErrorSsl, 0));
  }
  // Verification counts as on when the options ask for peer verification or for the server check.
  // reason relies on this flag to decide whether the verify verdict explains a failure.
  verifying_ = (context_.Options().VerifyMode & sslvrfPeer) != 0 || context_.Options().VerifyServer;
  const bool isAddress = TIdStack::IsIP(serverName);
  // Server name indication carries host names only, never addresses.
  if (!serverName.empty() && !isAddress &&
      api_.SSL_ctrl(ssl_, kSslCtrlSetTlsextHostname, kTlsextNametypeHostName,
                    const_cast<char*>(serverName.c_str())) <= 0) {
    throw EIdOSSLConnectError(reason(kSslErrorSsl, 0));
  }
  // Without checkName, the name is only sent as SNI, and the certificate may carry any name.
  if (!checkName) return;
  if (serverName.empty()) throw EIdOSSLConnectError("There is no server name to verify.");
  // IsIP chooses between them: an address is matched against the certificate's IP entries, and a
  // host name against its names.
  const int named =
      isAddress ? api_.X509_VERIFY_PARAM_set1_ip_asc(api_.SSL_get0_param(ssl_), serverName.c_str())
                : api_.SSL_set1_host(ssl_, serverName.c_str());
  if (named <= 0) {
    throw EIdOSSLConnectError("The server name \"" + serverName + "\" cannot be verified.");
  }
}

// SSL_connect returns 1 once the handshake is complete. Any other result goes to classify, which
// returns what the library waits for, so the caller can wait and call again.
TIdSSLSocket::Outcome TIdSSLSocket::ConnectStep() {
  api_.ERR_clear_error();
  // Zeroing errno lets classify tell a failed socket call from an end of stream that set no error.
  errno = 0;
  const int result = api_.SSL_connect(ssl_);
  if (result == 1) {
    connected_ = true;
    return Outcome::Done;
  }
  return classify(result, Step::Handshake);
}

// A positive count is the number of bytes delivered. count keeps the library's raw result even
// when classify handles it.
TIdSSLSocket::Outcome TIdSSLSocket::Read(void* buffer, int length, int& count) {
  api_.ERR_clear_error();
  errno = 0;
  count = api_.SSL_read(ssl_, buffer, length);
  return count > 0 ? Outcome::Done : classify(count, Step::Read);
}

// Like Read, but the data stays with the library for the next Read.
TIdSSLSocket::Outcome TIdSSLSocket::Peek(void* buffer, int length, int& count) {
  api_.ERR_clear_error();
  errno = 0;
  count = api_.SSL_peek(ssl_, buffer, length);
  return count > 0 ? Outcome::Done : classify(count, Step::Read);
}

TIdSSLSocket::Outcome TIdSSLSocket::Write(const void* buffer, int length, int& count) {
  api_.ERR_clear_error();
  errno = 0;
  count = api_.SSL_write(ssl_, buffer, length);
  return count > 0 ? Outcome::Done : classify(count, Step::Write);
}

// Does nothing before the handshake has finished or after a fatal failure. Clearing connected_
// keeps a second call from sending close_notify again.
void TIdSSLSocket::Shutdown() {
  if (!connected_ || failed_) return;
  api_.ERR_clear_error();
  api_.SSL_shutdown(ssl_);
  api_.ERR_clear_error();
  connected_ = false;
}

void TIdSSLSocket::OfferSession(SslSessionHandle* session) {
  // A null session is ignored, so the handshake is a full one.
  if (session != nullptr) api_.SSL_set_session(ssl_, session);
  api_.ERR_clear_error();
}

bool TIdSSLSocket::Resumed() const {
  return api_.SSL_session_reused(ssl_) == 1;
}

// SSL_get1_session adds a reference. A session the library calls unresumable is released here, so
// the caller is handed only one it can offer.
SslSessionHandle* TIdSSLSocket::ResumableSession() const {
  if (!connected_ || failed_) return nullptr;
  SslSessionHandle* session = api_.SSL_get1_session(ssl_);
  if (session != nullptr && api_.SSL_SESSION_is_resumable(session) != 1) {
    api_.SSL_SESSION_free(session);
    session = nullptr;
  }
  return session;
}

int TIdSSLSocket::Pending() const {
  return api_.SSL_pending(ssl_);
}

TIdSSLCipher TIdSSLSocket::Cipher() const {
  return TIdSSLCipher(api_, ssl_);
}

// errno is saved first because the library calls below may change it.
TIdSSLSocket::Outcome TIdSSLSocket::classify(int result, Step step) {
  const int savedErrno = errno;
  const int sslError = api_.SSL_get_error(ssl_, result);
  switch (sslError) {
    case kSslErrorWantRead:
      return Outcome::WantRead;
    case kSslErrorWantWrite:
      return Outcome::WantWrite;
    case kSslErrorZeroReturn:
      // close_notify during the handshake falls through to the failure below.
      if (step == Step::Handshake) break;
      return Outcome::Closed;
    case kSslErrorSyscall:
      // A queued library error, or the handshake step, makes this a failure below. Otherwise the
      // socket itself failed or the stream ended.
      if (api_.ERR_peek_error() != 0 || step == Step::Handshake) break;
      failed_ = true;
      if (savedErrno != 0) {
        systemError_ = savedErrno;
        return Outcome::SystemFailure;
      }
      // An end of stream that the library did not name: no record was cut, but no
      // close_notify came either.
      if (step == Step::Read && api_.SSL_has_pending(ssl_) == 0) {
        return Outcome::EndedWithoutNotify;
      }
      break;
    case kSslErrorSsl: {
      // A stream that ends without close_notify but between records may be a close; one that
      // ends inside a record has lost data and is an error.
      const unsigned long code = api_.ERR_peek_error();
      // For example, with code (20 << 23) | 294 on a read and no pending bytes, this returns
      // EndedWithoutNotify. The entry is cleared so that it is not reported later.
      if (step == Step::Read && errorLibrary(code) == kErrorLibraryTls &&
          errorReason(code) == static_cast<unsigned long>(kSslReasonUnexpectedEof) &&
          api_.SSL_has_pending(ssl_) == 0) {
        api_.ERR_clear_error();
        failed_ = true;
        return Outcome::EndedWithoutNotify;
      }
      break;
    }
    default:
      break;
  }
  // Every other case is fatal, and failed_ stops Shutdown and ResumableSession from using the
  // connection.
  failed_ = true;
  const std::string why = reason(sslError, savedErrno);
  if (step == Step::Handshake) throw EIdOSSLConnectError(why);
  throw EIdOpenSSLError(
      std::string(step == Step::Read ? "Error reading with SSL." : "Error writing with SSL.") +
      "\n" + why);
}

// Uses the reason string of the first queued code, or "error" and its number when that code has no
// string, and then adds the verify verdict. Without either, a syscall failure gives strerror of
// the saved errno, and anything else gives the closed-peer text.
std::string TIdSSLSocket::reason(int sslError, int savedErrno) {
  std::string text;
  const unsigned long code = api_.ERR_get_error();
  if (code != 0) {
    const char* library = api_.ERR_reason_error_string(code);
    text = library != nullptr ? library : "error " + std::to_string(code);
  }
  // Drains the rest of the queue so that entries from this failure never become the reason for a
  // later step.
  while (api_.ERR_get_error() != 0) {
  }
  // Without verification the library still records its verdict; it explains nothing then.
  const long verifyResult = verifying_ ? api_.SSL_get_verify_result(ssl_) : kX509VerifyOk;
  if (verifyResult != kX509VerifyOk) {
    const char* detail = api_.X509_verify_cert_error_string(verifyResult);
    // The verdict follows a library reason in parentheses, or stands alone when there is none.
    if (detail != nullptr) text += text.empty() ? detail : std::string(" (") + detail + ")";
  }
  if (!text.empty()) return text;
  if (sslError == kSslErrorSyscall && savedErrno != 0) return std::strerror(savedErrno);
  return "the peer closed the connection";
}

}  // namespace td
