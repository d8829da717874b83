/*
 * Saves and restores the proxy settings: the fields that are not secret go to QSettings under the
 * proxy group, and the password goes to an ISecretStore. remembered() checks for the use-proxy
 * entry, which remember writes and forget removes along with the whole group. Each operation
 * reports through its callback once the store has answered, or at once when the store is not
 * asked. A caller must not assume the work is finished when the call returns.
 */
#include "app/proxy_memory.h"

#include <QSettings>

namespace td {
namespace {

// Removing this group removes every key below, since they all start with "proxy/".
const QString kGroup = QStringLiteral("proxy");
const QString kUseProxy = QStringLiteral("proxy/use-proxy");
const QString kHost = QStringLiteral("proxy/host");
const QString kPort = QStringLiteral("proxy/port");
const QString kUseAuthorization = QStringLiteral("proxy/use-authorization");
const QString kUserName = QStringLiteral("proxy/user-name");

QString passwordKey() {
  return QString::fromLatin1(ProxyMemory::kPasswordKey);
}

}  // namespace

std::unique_ptr<QSettings> openProgramSettings() {
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                     QStringLiteral("tandrel-keys"),
                                     QStringLiteral("tandrel-keys"));
}

bool ProxyMemory::remembered() const {
  return file_.contains(kUseProxy);
}

void ProxyMemory::remember(const ProxySettings& settings, Done done) {
  file_.setValue(kUseProxy, settings.useProxy);
  file_.setValue(kHost, settings.name);
  // The port is kept trimmed, so " 8080 " is remembered as "8080".
  file_.setValue(kPort, settings.portText.trimmed());
  file_.setValue(kUseAuthorization, settings.useAuthorization);
  file_.setValue(kUserName, settings.userName);
  // sync writes now, so status() shows a failed write before the store is touched.
  file_.sync();
  if (file_.status() != QSettings::NoError) {
    return done(false,
                QStringLiteral("The settings could not be written to %1.").arg(file_.fileName()));
  }
  if (!settings.useAuthorization || settings.password.isEmpty()) {
    // A password kept earlier would otherwise come back with settings that have none.
    store_.deletePassword(passwordKey(), [done](const ISecretStore::Result&) {
      done(true, QStringLiteral("These settings are remembered."));
    });
    return;
  }
  store_.writePassword(
      passwordKey(), settings.password, [done](const ISecretStore::Result& result) {
        if (result.ok) {
          return done(true, QStringLiteral("These settings are remembered, the password in the "
                                           "desktop's secret store."));
        }
        done(false, QStringLiteral("These settings are remembered, but not the password: the "
                                   "desktop's secret store is not available (%1).")
                        .arg(result.error));
      });
}

void ProxyMemory::forget(Done done) {
  // The file is cleared whatever the store does later; a failure there only changes the note about
  // the password.
  file_.remove(kGroup);
  file_.sync();
  store_.deletePassword(passwordKey(), [done](const ISecretStore::Result& result) {
    // A password that was never stored is no failure: notFound counts as forgotten.
    if (result.ok || result.notFound) {
      return done(true, QStringLiteral("The remembered settings are forgotten."));
    }
    done(false, QStringLiteral("The remembered settings are forgotten, but the password could "
                               "not be removed from the desktop's secret store (%1).")
                    .arg(result.error));
  });
}

void ProxyMemory::load(Loaded done) {
  // With nothing remembered the callback gets no settings and an empty note.
  if (!remembered()) return done(std::nullopt, QString());
  ProxySettings settings;
  settings.useProxy = file_.value(kUseProxy).toBool();
  settings.name = file_.value(kHost).toString();
  settings.portText = file_.value(kPort).toString();
  settings.useAuthorization = file_.value(kUseAuthorization).toBool();
  settings.userName = file_.value(kUserName).toString();
  // Loaded settings come back with "Remember" ticked.
  settings.remember = true;
  // Without authorization the store is not asked, and the callback runs at once.
  if (!settings.useAuthorization) return done(settings, QString());
  // The settings are copied into a mutable lambda so the password can be filled in when the store
  // answers.
  store_.readPassword(passwordKey(), [done, settings](const ISecretStore::Result& result) mutable {
    if (result.ok) settings.password = result.password;
    // A password that is not found is left empty, with no note.
    if (result.ok || result.notFound) return done(settings, QString());
    done(settings, QStringLiteral("The remembered password could not be read from the desktop's "
                                  "secret store (%1).")
                       .arg(result.error));
  });
}

}  // namespace td
