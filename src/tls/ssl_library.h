/*
 * Declares the opaque handle types, callback signatures and numeric constants of the TLS and
 * crypto libraries, and SslApi, the table of function pointers through which every call into them
 * goes. Nothing here links against the libraries: LoadSslLibrary fills the table by name at run
 * time. The signatures and constant values must therefore match what the loaded libraries expect,
 * and no compiler check sits between them.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace td {

// The TLS library's own types; only pointers to them pass through this program.
struct SslMethod;
// Each handle is a distinct type, so passing a connection where a context is expected fails to
// compile even though none of them is defined.
struct SslContextHandle;
struct SslHandle;
// A session handle obtained through SSL_get1_session is owned by whoever got it and is released
// with SSL_SESSION_free.
struct SslSessionHandle;
struct SslCipherHandle;
struct X509Handle;
struct X509NameHandle;
struct X509StoreContextHandle;
struct X509VerifyParamHandle;
// The list of names that SSL_load_client_CA_file returns and SSL_CTX_set_client_CA_list takes.
struct X509NameStack;

using SslPasswordCallback = int (*)(char* buffer, int size, int rwflag, void* userData);
using SslVerifyCallback = int (*)(int preverifyOk, X509StoreContextHandle* store);
using SslInfoCallback = void (*)(const SslHandle* ssl, int where, int value);
using SslCertVerifyCallback = int (*)(X509StoreContextHandle* store, void* argument);

// Library constants this program passes or compares.
inline constexpr int kSslFiletypePem = 1;
// Modes for SSL_CTX_set_verify. kSslVerifyPeer has the same value as sslvrfPeer in the options'
// verify mode set.
inline constexpr int kSslVerifyNone = 0;
inline constexpr int kSslVerifyPeer = 1;
// Results of SSL_get_error. classify in ssl_socket.cpp switches on these to pick an Outcome or to
// raise.
inline constexpr int kSslErrorNone = 0;
inline constexpr int kSslErrorSsl = 1;
inline constexpr int kSslErrorWantRead = 2;
inline constexpr int kSslErrorWantWrite = 3;
// The socket call under the library failed, or the stream ended. classify checks errno and the
// error queue to tell which.
inline constexpr int kSslErrorSyscall = 5;
// The peer sent close_notify. After a read this becomes Outcome::Closed; during the handshake it
// is a failure.
inline constexpr int kSslErrorZeroReturn = 6;
// The SSL_ctrl command and name type that set the server name indication. Attach passes them
// together, with the host name as the pointer.
inline constexpr int kSslCtrlSetTlsextHostname = 55;
inline constexpr int kTlsextNametypeHostName = 0;
// Flags for OPENSSL_init_ssl, which load ORs together so that the reason strings of both libraries
// are available.
inline constexpr std::uint64_t kInitLoadSslStrings = 0x00200000;
inline constexpr std::uint64_t kInitLoadCryptoStrings = 0x00000002;
// The verdict SSL_get_verify_result gives when the chain and name checks passed, or when nothing
// was checked.
inline constexpr long kX509VerifyOk = 0;
// The reason code of a stream that ended without close_notify.
inline constexpr int kSslReasonUnexpectedEof = 294;

// The entry points of the TLS and crypto libraries this program calls, resolved by name.
struct SslApi {
  // TLS library
  int (*OPENSSL_init_ssl)(std::uint64_t options, const void* settings);
  // The version-flexible methods for the client role, the server role, and either role.
  const SslMethod* (*TLS_client_method)();
  const SslMethod* (*TLS_server_method)();
  const SslMethod* (*TLS_method)();
  SslContextHandle* (*SSL_CTX_new)(const SslMethod* method);
  void (*SSL_CTX_free)(SslContextHandle* context);
  int (*SSL_CTX_set_cipher_list)(SslContextHandle* context, const char* list);
  void (*SSL_CTX_set_verify)(SslContextHandle* context, int mode, SslVerifyCallback callback);
  void (*SSL_CTX_set_verify_depth)(SslContextHandle* context, int depth);
  int (*SSL_CTX_set_default_verify_paths)(SslContextHandle* context);
  int (*SSL_CTX_load_verify_locations)(SslContextHandle* context, const char* file,
                                       const char* directory);
  X509NameStack* (*SSL_load_client_CA_file)(const char* file);
  void (*SSL_CTX_set_client_CA_list)(SslContextHandle* context, X509NameStack* names);
  int (*SSL_CTX_use_certificate_file)(SslContextHandle* context, const char* file, int type);
  int (*SSL_CTX_use_PrivateKey_file)(SslContextHandle* context, const char* file, int type);
  int (*SSL_CTX_check_private_key)(const SslContextHandle* context);
  // Called when a key file is encrypted, to fill in its passphrase.
  void (*SSL_CTX_set_default_passwd_cb)(SslContextHandle* context, SslPasswordCallback callback);
  void (*SSL_CTX_set_default_passwd_cb_userdata)(SslContextHandle* context, void* userData);
  void (*SSL_CTX_set_info_callback)(SslContextHandle* context, SslInfoCallback callback);
  void (*SSL_CTX_set_cert_verify_callback)(SslContextHandle* context,
                                           SslCertVerifyCallback callback, void* argument);
  SslHandle* (*SSL_new)(SslContextHandle* context);
  void (*SSL_free)(SslHandle* ssl);
  int (*SSL_set_fd)(SslHandle* ssl, int descriptor);
  int (*SSL_connect)(SslHandle* ssl);
  // Read, peek and write lengths are int. A result of 0 or less is passed to SSL_get_error to
  // learn why.
  int (*SSL_read)(SslHandle* ssl, void* buffer, int length);
  int (*SSL_peek)(SslHandle* ssl, void* buffer, int length);
  int (*SSL_write)(SslHandle* ssl, const void* buffer, int length);
  int (*SSL_get_error)(const SslHandle* ssl, int result);
  int (*SSL_shutdown)(SslHandle* ssl);
  int (*SSL_pending)(const SslHandle* ssl);
  // Unlike SSL_pending, also true for received bytes of a record that is not yet complete or
  // decrypted. classify uses it to tell a cut record from an end between records.
  int (*SSL_has_pending)(const SslHandle* ssl);
  int (*SSL_set_ex_data)(SslHandle* ssl, int index, void* data);
  void* (*SSL_get_ex_data)(const SslHandle* ssl, int index);
  int (*SSL_get_ex_data_X509_STORE_CTX_idx)();
  const SslCipherHandle* (*SSL_get_current_cipher)(const SslHandle* ssl);
  const char* (*SSL_CIPHER_get_name)(const SslCipherHandle* cipher);
  char* (*SSL_CIPHER_description)(const SslCipherHandle* cipher, char* buffer, int size);
  int (*SSL_CIPHER_get_bits)(const SslCipherHandle* cipher, int* algorithmBits);
  const char* (*SSL_CIPHER_get_version)(const SslCipherHandle* cipher);
  const char* (*SSL_state_string_long)(const SslHandle* ssl);
  // The generic control call, used here only with kSslCtrlSetTlsextHostname.
  long (*SSL_ctrl)(SslHandle* ssl, int command, long argument, void* pointer);
  int (*SSL_set1_host)(SslHandle* ssl, const char* hostName);
  X509VerifyParamHandle* (*SSL_get0_param)(SslHandle* ssl);
  long (*SSL_get_verify_result)(const SslHandle* ssl);
  // Adds a reference, so the caller owns the result and must release it with SSL_SESSION_free.
  SslSessionHandle* (*SSL_get1_session)(SslHandle* ssl);
  int (*SSL_set_session)(SslHandle* ssl, SslSessionHandle* session);
  void (*SSL_SESSION_free)(SslSessionHandle* session);
  int (*SSL_SESSION_is_resumable)(const SslSessionHandle* session);
  int (*SSL_session_reused)(const SslHandle* ssl);

  // Crypto library
  unsigned long (*ERR_get_error)();
  // Reads the oldest queued code without removing it. ERR_get_error above pops it.
  unsigned long (*ERR_peek_error)();
  void (*ERR_clear_error)();
  const char* (*ERR_reason_error_string)(unsigned long error);
  const char* (*X509_verify_cert_error_string)(long result);
  X509Handle* (*X509_STORE_CTX_get_current_cert)(const X509StoreContextHandle* store);
  int (*X509_STORE_CTX_get_error)(const X509StoreContextHandle* store);
  int (*X509_STORE_CTX_get_error_depth)(const X509StoreContextHandle* store);
  void* (*X509_STORE_CTX_get_ex_data)(const X509StoreContextHandle* store, int index);
  X509NameHandle* (*X509_get_subject_name)(const X509Handle* certificate);
  X509NameHandle* (*X509_get_issuer_name)(const X509Handle* certificate);
  char* (*X509_NAME_oneline)(const X509NameHandle* name, char* buffer, int size);
  // Sets the IP address, in text form, that the certificate must carry. Attach uses it instead of
  // SSL_set1_host when the server is given as an address.
  int (*X509_VERIFY_PARAM_set1_ip_asc)(X509VerifyParamHandle* parameters, const char* ip);
  int (*X509_verify_cert)(X509StoreContextHandle* store);
};

// Environment variables that name other files to load in place of libssl.so.3 and
// libcrypto.so.3 (a test uses them to show what happens when the library is missing).
inline constexpr const char* kSslLibraryVariable = "TD_SSL_LIBRARY";
inline constexpr const char* kCryptoLibraryVariable = "TD_CRYPTO_LIBRARY";

// Loads both libraries, resolves every entry point and initialises the library, once per
// process; later calls return the first outcome. Null when a library or an entry point is
// missing or the initialisation failed. Thread-safe.
const SslApi* LoadSslLibrary();

}  // namespace td
