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
#include <cstdlib>
#include <memory>
#include <string_view>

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

struct FactoryDeleter {
  void operator()(pxProxyFactory* factory) const { px_proxy_factory_free(factory); }
};

}  // namespace

ProxyLookup LibproxyDiscovery::lookUp(const std::string& url) {
  ProxyLookup lookup;
  lookup.desktopMode = gnomeSession() ? gnomeMode()
                       : kdeSession() ? kdeMode()
                                      : DesktopProxyMode::Unknown;
  lookup.environmentProxy = environmentProxyFor(url);
  // A factory per lookup: it reads the settings afresh, and no two threads share one.
  const std::unique_ptr<pxProxyFactory, FactoryDeleter> factory(px_proxy_factory_new());
  if (!factory) return lookup;
  char** proxies = px_proxy_factory_get_proxies(factory.get(), url.c_str());
  if (proxies == nullptr) return lookup;
  lookup.answered = true;
  for (char** entry = proxies; *entry != nullptr; ++entry) lookup.proxies.emplace_back(*entry);
  px_proxy_factory_free_proxies(proxies);
  return lookup;
}

}  // namespace td
