/*
 * Loads the crypto and TLS shared libraries at run time, looks up each entry point this program
 * calls into one SslApi table, and initialises the library. openLibrary picks the file, resolveAll
 * walks a table of name, library and destination rows, and load chains these with the
 * initialisation call. LoadSslLibrary wraps load in a once flag, so every caller in the process
 * shares one outcome: the filled table or null.
 */
#include "tls/ssl_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace td {
namespace {

// Which of the two opened handles a name is looked up in.
enum class From { Tls, Crypto };

// One row of the resolution table: the exported name, the handle to search, and the address of the
// SslApi member that receives the result.
struct EntryPoint {
  const char* name;
  From library;
  void** slot;
};

// A set, non-empty environment variable wins over the standard name. RTLD_NOW binds all of the
// library's own symbols at once, so a broken file fails here and not at a later call. RTLD_LOCAL
// keeps its symbols from being used to resolve libraries loaded later. Returns null when dlopen
// fails.
void* openLibrary(const char* variable, const char* standardName) {
  const char* chosen = std::getenv(variable);
  const char* file = chosen != nullptr && *chosen != '\0' ? chosen : standardName;
  return ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
}

// Accepts any function-pointer member. The cast lets one loop store dlsym's void* into members of
// differing pointer types.
template <typename Function>
EntryPoint entry(const char* name, From library, Function*& slot) {
  return EntryPoint{name, library, reinterpret_cast<void**>(&slot)};
}

// Fills the members in table order and returns false at the first name that cannot be found.
// Members after that row are left unset, and load then returns null instead of the table.
bool resolveAll(SslApi& api, void* tls, void* crypto) {
  const From t = From::Tls;
  const From c = From::Crypto;
  const EntryPoint entries[] = {
      entry("OPENSSL_init_ssl", t, api.OPENSSL_init_ssl),
      entry("TLS_client_method", t, api.TLS_client_method),
      entry("TLS_server_method", t, api.TLS_server_method),
      entry("TLS_method", t, api.TLS_method),
      entry("SSL_CTX_new", t, api.SSL_CTX_new),
      entry("SSL_CTX_free", t, api.SSL_CTX_free),
      entry("SSL_CTX_set_cipher_list", t, api.SSL_CTX_set_cipher_list),
      entry("SSL_CTX_set_verify", t, api.SSL_CTX_set_verify),
      entry("SSL_CTX_set_verify_depth", t, api.SSL_CTX_set_verify_depth),
      entry("SSL_CTX_set_default_verify_paths", t, api.SSL_CTX_set_default_verify_paths),
      entry("SSL_CTX_load_verify_locations", t, api.SSL_CTX_load_verify_locations),
      entry("SSL_load_client_CA_file", t, api.SSL_load_client_CA_file),
      entry("SSL_CTX_set_client_CA_list", t, api.SSL_CTX_set_client_CA_list),
      entry("SSL_CTX_use_certificate_file", t, api.SSL_CTX_use_certificate_file),
      entry("SSL_CTX_use_PrivateKey_file", t, api.SSL_CTX_use_PrivateKey_file),
      entry("SSL_CTX_check_private_key", t, api.SSL_CTX_check_private_key),
      entry("SSL_CTX_set_default_passwd_cb", t, api.SSL_CTX_set_default_passwd_cb),
      entry("SSL_CTX_set_default_passwd_cb_userdata", t,
            api.SSL_CTX_set_default_passwd_cb_userdata),
      entry("SSL_CTX_set_info_callback", t, api.SSL_CTX_set_info_callback),
      entry("SSL_CTX_set_cert_verify_callback", t, api.SSL_CTX_set_cert_verify_callback),
      entry("SSL_new", t, api.SSL_new),
      entry("SSL_free", t, api.SSL_free),
      entry("SSL_set_fd", t, api.SSL_set_fd),
      entry("SSL_connect", t, api.SSL_connect),
      entry("SSL_read", t, api.SSL_read),
      entry("SSL_peek", t, api.SSL_peek),
      entry("SSL_write", t, api.SSL_write),
      entry("SSL_get_error", t, api.SSL_get_error),
      entry("SSL_shutdown", t, api.SSL_shutdown),
      entry("SSL_pending", t, api.SSL_pending),
      entry("SSL_has_pending", t, api.SSL_has_pending),
      entry("SSL_set_ex_data", t, api.SSL_set_ex_data),
      entry("SSL_get_ex_data", t, api.SSL_get_ex_data),
      entry("SSL_get_ex_data_X509_STORE_CTX_idx", t, api.SSL_get_ex_data_X509_STORE_CTX_idx),
      entry("SSL_get_current_cipher", t, api.SSL_get_current_cipher),
      entry("SSL_CIPHER_get_name", t, api.SSL_CIPHER_get_name),
      entry("SSL_CIPHER_description", t, api.SSL_CIPHER_description),
      entry("SSL_CIPHER_get_bits", t, api.SSL_CIPHER_get_bits),
      entry("SSL_CIPHER_get_version", t, api.SSL_CIPHER_get_version),
      entry("SSL_state_string_long", t, api.SSL_state_string_long),
      entry("SSL_ctrl", t, api.SSL_ctrl),
      entry("SSL_set1_host", t, api.SSL_set1_host),
      entry("SSL_get0_param", t, api.SSL_get0_param),
      entry("SSL_get_verify_result", t, api.SSL_get_verify_result),
      entry("SSL_get1_session", t, api.SSL_get1_session),
      entry("SSL_set_session", t, api.SSL_set_session),
      entry("SSL_SESSION_free", t, api.SSL_SESSION_free),
      entry("SSL_SESSION_is_resumable", t, api.SSL_SESSION_is_resumable),
      entry("SSL_session_reused", t, api.SSL_session_reused),
      entry("ERR_get_error", c, api.ERR_get_error),
      entry("ERR_peek_error", c, api.ERR_peek_error),
      entry("ERR_clear_error", c, api.ERR_clear_error),
      entry("ERR_reason_error_string", c, api.ERR_reason_error_string),
      entry("X509_verify_cert_error_string", c, api.X509_verify_cert_error_string),
      entry("X509_STORE_CTX_get_current_cert", c, api.X509_STORE_CTX_get_current_cert),
      entry("X509_STORE_CTX_get_error", c, api.X509_STORE_CTX_get_error),
      entry("X509_STORE_CTX_get_error_depth", c, api.X509_STORE_CTX_get_error_depth),
      entry("X509_STORE_CTX_get_ex_data", c, api.X509_STORE_CTX_get_ex_data),
      entry("X509_get_subject_name", c, api.X509_get_subject_name),
      entry("X509_get_issuer_name", c, api.X509_get_issuer_name),
      entry("X509_NAME_oneline", c, api.X509_NAME_oneline),
      entry("X509_VERIFY_PARAM_set1_ip_asc", c, api.X509_VERIFY_PARAM_set1_ip_asc),
      entry("X509_verify_cert", c, api.X509_verify_cert),
  };
  // Each row names the handle to search, and a null result ends the walk.
  for (const EntryPoint& point : entries) {
    *point.slot = ::dlsym(point.library == From::Tls ? tls : crypto, point.name);
    if (*point.slot == nullptr) return false;
  }
  return true;
}

// Returns the filled table, or null when either library, any entry point or the initialisation
// fails.
const SslApi* load() {
  // The crypto library first: the TLS library depends on it.
  void* crypto = openLibrary(kCryptoLibraryVariable, "libcrypto.so.3");
  if (crypto == nullptr) return nullptr;
  void* tls = openLibrary(kSslLibraryVariable, "libssl.so.3");
  if (tls == nullptr) return nullptr;
  // The libraries stay loaded until the process ends: the library registers its own exit
  // handler, which must still find its code.
  static SslApi api{};
  if (!resolveAll(api, tls, crypto)) return nullptr;
  // Loads the reason strings of both libraries so that ERR_reason_error_string and the
  // verification messages have text. The library reports failure with a result of 0 or less.
  if (api.OPENSSL_init_ssl(kInitLoadSslStrings | kInitLoadCryptoStrings, nullptr) <= 0) {
    return nullptr;
  }
  return &api;
}

}  // namespace

// call_once runs load exactly once, even when several threads make the first call together. Every
// later caller gets the stored pointer, a null one included, so a failed load is never retried.
const SslApi* LoadSslLibrary() {
  static std::once_flag once;
  static const SslApi* loaded = nullptr;
  std::call_once(once, [] { loaded = load(); });
  return loaded;
}

}  // namespace td
