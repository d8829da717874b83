#include "app/libproxy_discovery.h"

// GLib names a struct member "signals", which Qt's headers define as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#include <proxy.h>

#include <QDir>
#include <QSettings>
#include <QString>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace td {
namespace {

std::string_view variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// libproxy reads GNOME's settings in a GNOME session, which it knows by these variables.
bool gnomeSession() {
  return !variable("GNOME_DESKTOP_SESSION_ID").empty() ||
         variable("DESKTOP_SESSION").starts_with("gnome");
}

bool kdeSession() {
  return variable("KDE_FULL_SESSION") == "true" ||
         QString::fromUtf8(variable("XDG_CURRENT_DESKTOP").data())
             .split(QLatin1Char(':'))
             .contains(QStringLiteral("KDE"));
}

DesktopProxyMode gnomeMode() {
  // Without the schema GSettings would abort the program.
  GSettingsSchemaSource* sources = g_settings_schema_source_get_default();
  if (sources == nullptr) return DesktopProxyMode::Unknown;
  GSettingsSchema* schema =
      g_settings_schema_source_lookup(sources, "org.gnome.system.proxy", TRUE);
  if (schema == nullptr) return DesktopProxyMode::Unknown;
  g_settings_schema_unref(schema);
  GSettings* settings = g_settings_new("org.gnome.system.proxy");
  gchar* mode = g_settings_get_string(settings, "mode");
  const std::string_view text = mode;
  const DesktopProxyMode result = text == "manual" ? DesktopProxyMode::Manual
                                  : text == "auto" ? DesktopProxyMode::Automatic
                                  : text == "none" ? DesktopProxyMode::None
                                                   : DesktopProxyMode::Unknown;
  g_free(mode);
  g_object_unref(settings);
  return result;
}

DesktopProxyMode kdeMode() {
  QString folder = QString::fromUtf8(variable("XDG_CONFIG_HOME").data());
  if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/.config");
  const QSettings file(folder + QStringLiteral("/kioslaverc"), QSettings::IniFormat);
  switch (file.value(QStringLiteral("Proxy Settings/ProxyType"), -1).toInt()) {
    case 0:
      return DesktopProxyMode::None;
    case 1:
      return DesktopProxyMode::Manual;
    case 2:  // a PAC file's address
    case 3:  // found on the network
      return DesktopProxyMode::Automatic;
    default:  // 4 is "the environment's"
      return DesktopProxyMode::Unknown;
  }
}

bool environmentProxyFor(std::string_view url) {
  const bool https = url.starts_with("https:");
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"}) {
    const std::string_view scheme = std::string_view(name).substr(0, 5);
    if ((scheme == "https" || scheme == "HTTPS") && !https) continue;
    if (!variable(name).empty()) return true;
  }
  return false;
}

// libproxy's answer, or none when it has none (a PAC file that fails to run).
std::optional<std::vector<std::string>> askLibproxy(const std::string& url) {
  // One factory for the program's life, never freed: freeing it unloads libproxy's modules,
  // and the PAC runner's per-thread data would then be destroyed, when its thread ends, by
  // code that is no longer there. The factory reads the settings afresh at every call, and
  // libproxy promises that several threads may call it at once.
  static pxProxyFactory* const factory = px_proxy_factory_new();
  if (factory == nullptr) return std::nullopt;
  char** proxies = px_proxy_factory_get_proxies(factory, url.c_str());
  if (proxies == nullptr) return std::nullopt;
  std::vector<std::string> answer;
  for (char** entry = proxies; *entry != nullptr; ++entry) answer.emplace_back(*entry);
  px_proxy_factory_free_proxies(proxies);
  return answer;
}

}  // namespace

struct LibproxyDiscovery::Waiting {
  std::mutex mutex;
  std::condition_variable changed;
  bool abandoned = false;
};

LibproxyDiscovery::LibproxyDiscovery(std::chrono::milliseconds limit)
    : limit_(limit), waiting_(std::make_shared<Waiting>()) {}

LibproxyDiscovery::~LibproxyDiscovery() = default;

ProxyLookup LibproxyDiscovery::lookUp(const std::string& url) {
  ProxyLookup lookup;
  lookup.desktopMode = gnomeSession() ? gnomeMode()
                       : kdeSession() ? kdeMode()
                                      : DesktopProxyMode::Unknown;
  lookup.environmentProxy = environmentProxyFor(url);

  struct Answer {
    bool arrived = false;
    std::optional<std::vector<std::string>> proxies;
  };
  const auto answer = std::make_shared<Answer>();
  std::unique_lock lock(waiting_->mutex);
  if (waiting_->abandoned) return lookup;
  std::thread asking([waiting = waiting_, answer, url] {
    std::optional<std::vector<std::string>> proxies = askLibproxy(url);
    const std::lock_guard guard(waiting->mutex);
    answer->proxies = std::move(proxies);
    answer->arrived = true;
    waiting->changed.notify_all();
  });
  waiting_->changed.wait_for(lock, limit_, [&] { return answer->arrived || waiting_->abandoned; });
  const bool arrived = answer->arrived;
  lock.unlock();
  // A thread that has answered is ended here, with what the PAC runner left in it; one that
  // has not is left to end alone.
  if (arrived) {
    asking.join();
  } else {
    asking.detach();
  }
  if (arrived && answer->proxies) {  // read after the join: the thread is gone
    lookup.answered = true;
    lookup.proxies = std::move(*answer->proxies);
  }
  return lookup;
}

void LibproxyDiscovery::abandon() {
  const std::lock_guard guard(waiting_->mutex);
  waiting_->abandoned = true;
  waiting_->changed.notify_all();
}

}  // namespace td
