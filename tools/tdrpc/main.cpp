// tdrpc: calls one XML-RPC method and prints the result, for support staff and scripts.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>

#include "http/uri.h"
#include "tdrpc/tdrpc_arguments.h"
#include "tdrpc/tdrpc_hints.h"
#include "tdrpc/tdrpc_output.h"
#include "tdrpc/tdrpc_proxy.h"
#include "tdrpc/tdrpc_trace.h"
#include "xmlrpc/rpc_client.h"
#include "xmlrpc/rpc_error.h"

namespace {

// Process exit statuses as the help text gives them: a value, a fault or error result, a failure
// outside the call, and a call that may or may not have run on the server.
constexpr int kValue = 0;
constexpr int kFault = 1;
constexpr int kFailure = 2;
constexpr int kOutcomeUnknown = 3;

// Shown by --help as the program's description; users rely on it for the PARAM types, the proxy
// variables and the exit statuses, so it must change whenever those change.
constexpr const char* kDescription = R"(Calls one XML-RPC method and prints its result.

URL is http://host[:port][/path] or https://host[:port][/path] (port 80 or 443 when left
out, path "/"); an IPv6 host stands in brackets: http://[::1]:8080/RPC2. Each PARAM is
TYPE/VALUE:
  i/INT        int (32-bit)              s/TEXT      string
  b/t, b/f     boolean                   d/NUM       double
  t/YYYYMMDDTHH:MM:SS  dateTime.iso8601  6/BASE64    base64, already encoded
  j/JSON       array -> array, object -> struct (key order kept), integer -> int,
               number with fraction or exponent -> double, string, true/false,
               {"base64":"..."} -> base64, {"dateTime.iso8601":"..."} -> dateTime
Text is UTF-8: arguments, JSON and output alike. A host name in Unicode is converted to
its ASCII form (IDNA 2008). In the readable output, control characters other than line feed
and tab, and the bidirectional overrides, are shown escaped as \u001b.

Over https the server's certificate chain and name are checked against the system's trust
store, or against --cacert FILE alone; --insecure switches the check off (anyone in the middle
then reads the credentials) and cannot go with --cacert.

Passwords may come from TDRPC_PASSWORD and TDRPC_PROXY_PASSWORD instead of the command line.

Without --proxy the call goes through the proxy the environment names, as for other
command-line tools: for https URLs https_proxy, else HTTPS_PROXY, else all_proxy, else
ALL_PROXY; for http URLs http_proxy (lower case only), else all_proxy, else ALL_PROXY. The
first that is set and not empty counts. Its value is [http://][USER[:PASS]@]HOST[:PORT]
(port 80 when left out, user and password percent-encoded); another scheme, such as
socks5:// or https://, is refused. Hosts in no_proxy (else NO_PROXY) go direct: a
comma-separated list of names, each also matching the names below it (example.com and
.example.com match www.example.com), IP addresses, CIDR ranges (10.0.0.0/8, fd00::/8) and
"*" for all; ports are ignored and case does not matter. --noproxy LIST takes the place of
no_proxy and applies to --proxy too; --proxy "" switches every proxy off. --proxy-user,
--proxy-password and TDRPC_PROXY_PASSWORD win over the user and password in the variable.

--verbose writes the HTTP exchange to stderr: "> " before the request's head and XML, "< "
before the reply's, with the credentials of Authorization and Proxy-Authorization masked,
after a "* " line that names the proxy variable in use or the list that bypassed it.
--connect-timeout takes seconds (fractions allowed, default 10); so does --max-time, the
limit of the whole call from name lookup to the reply's last byte (default 120).

Output: the result in readable lines, or with --json as one JSON value (base64 and dates as
{"base64": ...} and {"dateTime.iso8601": ...}).
Exit status: 0 for a value; 1 for a fault or an error result (with --json printed as
{"faultCode": N, "faultString": "..."}); 2 for a usage, transport, HTTP or parse failure,
with its message on stderr and, where one helps, a hint; 3 when the request was sent but the
connection failed or the time ran out before the whole reply came: the server may or may not
have run the call, so check before you repeat it.)";

// Raw values as CLI11 stores them; the timeouts stay text until parseSeconds reads them. Whether
// an option was given is asked of the CLI::App with count(), because an empty string here cannot
// tell an absent option from one given empty.
struct Options {
  std::string user;
  std::string password;
  std::string proxy;
  std::string noProxy;
  std::string proxyUser;
  std::string proxyPassword;
  bool json = false;
  bool insecure = false;
  bool verbose = false;
  std::string connectTimeout;
  std::string maxTime;
  std::string caCertificate;
  std::string url;
  std::string method;
  std::vector<std::string> parameters;
};

// An unset variable and an empty one both come back as an empty string.
std::string fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// An absent option becomes nullopt, while a value given empty stays an empty string, which lets
// chooseProxy treat --proxy "" as switching every proxy off.
std::optional<std::string> given(const CLI::App& app, const char* option,
                                 const std::string& value) {
  if (app.count(option) == 0) return std::nullopt;
  return value;
}

// Where the proxy and its credentials came from, for the hints after a failure.
struct ProxyOrigin {
  std::string source;
  std::string userFrom;
  std::string passwordFrom;
  std::string bypassedBy;
};

// Sets the proxy that chooseProxy picks from the environment and from --proxy and --noproxy. The
// credentials start from the proxy value, and --proxy-user and --proxy-password override them.
// TDRPC_PROXY_PASSWORD stands in for the password option when that option is absent. Throws
// UsageError when proxy credentials are given but there is no proxy at all.
ProxyOrigin configureProxy(td::TRPCClient& client, const Options& options, const CLI::App& app,
                           const td::ServiceUrl& url) {
  using td::tdrpc::checkedUtf8;
  const td::tdrpc::ProxyChoice proxy =
      td::tdrpc::chooseProxy(td::processEnvironment(), url, given(app, "--proxy", options.proxy),
                             given(app, "--noproxy", options.noProxy));
  ProxyOrigin origin;
  origin.bypassedBy = proxy.bypassedBy;
  const bool credentialOptions = app.count("--proxy-user") > 0 || app.count("--proxy-password") > 0;
  if (proxy.host.empty()) {
    // Passed over by a bypass list, they are simply not needed for this host.
    if (credentialOptions && proxy.bypassedBy.empty()) {
      throw td::tdrpc::UsageError(
          "--proxy-user and --proxy-password need a proxy: --proxy HOST:PORT, or one of the "
          "proxy variables (see tdrpc --help)");
    }
    return origin;
  }
  client.setProxyName(proxy.host);
  client.setProxyPort(proxy.port);
  // From here on a proxy is in use, and its source names where it came from, for the verbose line
  // and the hints.
  origin.source = proxy.source;

  // Start from the user and password in the proxy variable or the --proxy value, and record that
  // source for each of them.
  std::optional<std::string> user = proxy.user;
  std::optional<std::string> password = proxy.password;
  if (user) origin.userFrom = proxy.source;
  if (password) origin.passwordFrom = proxy.source;
  if (app.count("--proxy-user") > 0) {
    user = checkedUtf8(options.proxyUser, "--proxy-user");
    origin.userFrom = "--proxy-user";
  }
  if (app.count("--proxy-password") > 0) {
    password = checkedUtf8(options.proxyPassword, "--proxy-password");
    origin.passwordFrom = "--proxy-password";
  } else if (const char* variable = std::getenv("TDRPC_PROXY_PASSWORD");
             variable != nullptr && *variable != '\0') {
    // Only a non-empty TDRPC_PROXY_PASSWORD counts, and only when --proxy-password is absent.
    password = checkedUtf8(variable, "TDRPC_PROXY_PASSWORD");
    origin.passwordFrom = "TDRPC_PROXY_PASSWORD";
  }
  // A password with no user is dropped: Basic authentication stays off, and the hints must not
  // report a password as used.
  if (!user) {
    origin.passwordFrom.clear();
    return origin;
  }
  client.setProxyBasicAuthEnabled(true);
  client.setProxyBasicAuthUserName(*user);
  // A user with no password sends an empty password.
  client.setProxyBasicAuthPassword(password.value_or(""));
  return origin;
}

// Turns the parsed options into client settings in a fixed order: the target URL and TLS, the
// timeouts, the server credentials, the proxy, and last the method and its parameters. Every
// problem is thrown, so main reports it before anything is sent; options.password may be replaced
// from the environment.
ProxyOrigin configure(td::TRPCClient& client, Options& options, CLI::App& app) {
  using td::tdrpc::UsageError;
  const td::ServiceUrl url = td::tdrpc::parseServiceUrl(options.url);
  client.setHostName(url.host);
  client.setHostPort(url.port);
  client.setEndPoint(url.endPoint);
  client.setSSLEnabled(url.https);
  if (url.https) client.setSSLMethod(td::sslvTLSv1);
  // Either would silently undo the other: roots to check against, or no check at all.
  if (app.count("--cacert") > 0 && options.insecure) {
    throw UsageError("--cacert and --insecure exclude each other");
  }
  client.setSSLVerifyServer(!options.insecure);
  client.setSSLRootCertFile(options.caCertificate);
  // Without the option the client keeps its own setting, which the help text gives as 10 seconds,
  // and 120 seconds for --max-time.
  if (app.count("--connect-timeout") > 0) {
    client.setConnectTimeout(td::tdrpc::parseSeconds(options.connectTimeout, "--connect-timeout"));
  }
  if (app.count("--max-time") > 0) {
    client.setCallTimeout(td::tdrpc::parseSeconds(options.maxTime, "--max-time"));
  }

  // TDRPC_PASSWORD fills in only when --password is absent, and it is silently ignored without
  // --user, whereas --password given alone is an error.
  if (app.count("--password") == 0) options.password = fromEnvironment("TDRPC_PASSWORD");
  if (app.count("--user") > 0) {
    client.setBasicAuthEnabled(true);
    client.setBasicAuthUserName(td::tdrpc::checkedUtf8(options.user, "--user"));
    client.setBasicAuthPassword(td::tdrpc::checkedUtf8(options.password, "--password"));
  } else if (app.count("--password") > 0) {
    throw UsageError("--password needs --user");
  }

  const ProxyOrigin proxyOrigin = configureProxy(client, options, app, url);

  // The name is checked after the URL, the credentials and the proxy, so usage errors in those are
  // reported first.
  if (!td::tdrpc::isValidMethodName(options.method)) {
    throw UsageError("\"" + options.method + "\" is not a valid XML-RPC method name");
  }
  // Parameters are added in command-line order, and addParameter parses each TYPE/VALUE.
  for (const std::string& parameter : options.parameters) {
    td::tdrpc::addParameter(client, parameter);
  }
  client.setMethodName(options.method);
  return proxyOrigin;
}

// A snapshot of where the call went, for failureHint; user records only whether --user was given,
// never its value.
td::tdrpc::CallTarget callTarget(const td::TRPCClient& client, const CLI::App& app,
                                 const ProxyOrigin& proxy) {
  td::tdrpc::CallTarget target;
  target.host = client.getHostName();
  target.port = client.getHostPort();
  target.endPoint = client.getEndPoint();
  target.proxyHost = client.getProxyName();
  target.proxyPort = client.getProxyPort();
  target.user = app.count("--user") > 0;
  target.proxySource = proxy.source;
  target.proxyUserFrom = proxy.userFrom;
  target.proxyPasswordFrom = proxy.passwordFrom;
  target.rootCertificateFile = client.getSSLRootCertFile();
  return target;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(kDescription, "tdrpc");
  Options options;
  app.add_option("--user", options.user,
                 "user name for the server (Basic or Digest authentication)");
  app.add_option("--password", options.password,
                 "password for the server (Basic or Digest authentication)");
  app.add_option("--proxy", options.proxy,
                 "HTTP proxy as HOST:PORT ([::1]:3128 for IPv6) or http://HOST[:PORT], "
                 "instead of the proxy variables; \"\" for none");
  app.add_option("--noproxy", options.noProxy,
                 "hosts to reach without the proxy, instead of no_proxy (\"*\" for all)");
  app.add_option("--proxy-user", options.proxyUser, "user name for the proxy");
  app.add_option("--proxy-password", options.proxyPassword, "password for the proxy");
  app.add_flag("--json", options.json, "print the result as JSON");
  app.add_option("--cacert", options.caCertificate,
                 "trust only this PEM root certificate file for https");
  app.add_flag("--insecure", options.insecure, "do not check the https server's certificate");
  app.add_option("--connect-timeout", options.connectTimeout,
                 "seconds to wait for the connection (default 10)");
  app.add_option("--max-time", options.maxTime, "seconds the whole call may take (default 120)");
  app.add_flag("--verbose", options.verbose, "write the HTTP exchange to stderr");
  // TD_VERSION must expand to a string literal, because it is joined to "tdrpc " by literal
  // concatenation.
  app.set_version_flag("--version", "tdrpc " TD_VERSION, "print the version and exit");
  app.add_option("URL", options.url, "service URL")->required();
  app.add_option("METHOD", options.method, "method name")->required();
  app.add_option("PARAM", options.parameters, "parameters as TYPE/VALUE");
  // After the first positional argument, every remaining argument is taken as positional, so
  // options have to come before URL.
  app.positionals_at_end();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 reports --help and --version as a ParseError with exit code 0; app.exit prints the
    // text and returns that code.
    if (error.get_exit_code() == 0) return app.exit(error);
    std::cerr << "tdrpc: " << error.what() << "\nRun tdrpc --help for the usage.\n";
    return kFailure;
  }

  td::TRPCClient client;
  ProxyOrigin proxyOrigin;
  // A configuration error ends with status 2 before any connection is made. A td::Exception also
  // gets the pointer to the usage, while any other exception gets only its message.
  try {
    proxyOrigin = configure(client, options, app);
  } catch (const td::Exception& error) {
    std::cerr << "tdrpc: " << error.what() << "\nRun tdrpc --help for the usage.\n";
    return kFailure;
  } catch (const std::exception& error) {
    std::cerr << "tdrpc: " << error.what() << "\n";
    return kFailure;
  }

  // The trace always exists so that every path after Execute can flush it, but it sees the
  // exchange only when it is attached under --verbose.
  td::tdrpc::ExchangeTrace trace(std::cerr);
  if (options.verbose) {
    client.setIntercept(&trace);
    // Where a proxy from the environment came from, or why it was passed over.
    if (!proxyOrigin.source.empty() && proxyOrigin.source != "--proxy") {
      // A proxy named by --proxy is not reported, since the user chose it; only proxies from the
      // environment are named here.
      std::cerr << "* proxy " << td::TIdURI::HostInUrl(client.getProxyName()) << ":"
                << client.getProxyPort() << " from " << proxyOrigin.source << "\n";
    } else if (!proxyOrigin.bypassedBy.empty()) {
      std::cerr << "* no proxy for " << td::TIdURI::HostInUrl(client.getHostName()) << ": it is in "
                << proxyOrigin.bypassedBy << "\n";
    }
  }

  try {
    // A true result means the server gave a fault or error result, which is printed and ends with
    // status 1.
    const bool failed = client.Execute();
    // Flushed before anything is written to stdout, so the verbose exchange comes before the
    // result.
    trace.flush();
    const td::RpcResultPtr result = client.getResult();
    if (failed) {
      const std::string& text = result->GetErrorMsg();
      if (options.json) {
        std::cout << "{\"faultCode\":" << result->GetErrorCode() << ",\"faultString\":";
        td::tdrpc::writeJsonString(std::cout, text);
        std::cout << "}\n";
      } else {
        std::cout << "Fault " << result->GetErrorCode() << ": ";
        td::tdrpc::writeReadable(std::cout, text);
        std::cout << "\n";
      }
      return kFault;
    }
    if (options.json) {
      td::tdrpc::writeJson(std::cout, *result);
      std::cout << "\n";
    } else {
      td::tdrpc::writeText(std::cout, *result);
    }
    std::cout.flush();
    return kValue;
  } catch (const std::bad_alloc&) {
    trace.flush();
    std::cerr << "tdrpc: out of memory: the reply does not fit in the memory this process may "
                 "use\n";
    return kFailure;
  } catch (const std::exception& error) {
    // Any other failure below: a message and status 2 (3 when the call may have run), never
    // an abort.
    trace.flush();
    std::cerr << "tdrpc: " << error.what() << "\n";
    // The hint is built from the client's settings as they stand after the failure, together with
    // where the proxy and its credentials came from.
    const std::string hint = td::tdrpc::failureHint(error, callTarget(client, app, proxyOrigin));
    if (!hint.empty()) std::cerr << "tdrpc: hint: " << hint << "\n";
    // Only EXmlRpcOutcomeUnknown maps to status 3, which tells the user to check the server before
    // repeating the call.
    return dynamic_cast<const td::EXmlRpcOutcomeUnknown*>(&error) != nullptr ? kOutcomeUnknown
                                                                             : kFailure;
  }
}
