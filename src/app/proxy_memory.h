#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "app/proxy_settings.h"

class QSettings;

namespace td {

// Where a remembered password is kept: the desktop's secret store, or a stand-in in tests.
// Each operation answers through its callback, possibly later (the store is asked over
// D-Bus), on the caller's thread.
class ISecretStore {
 public:
  struct Result {
    bool ok = false;
    bool notFound = false;  // reading or deleting an entry that is not there
    QString password;       // what a read found
    QString error;          // why it failed, in the store's words
  };
  using Done = std::function<void(const Result&)>;

  virtual ~ISecretStore() = default;
  virtual void readPassword(const QString& key, Done done) = 0;
  virtual void writePassword(const QString& key, const QString& password, Done done) = 0;
  virtual void deletePassword(const QString& key, Done done) = 0;
};

// Proxy settings kept between runs, by the user's choice: host, port and user name in the
// program's settings file, the password in the secret store and never in the file.
class ProxyMemory {
 public:
  // What a remember or forget ends with: whether all of it was done, and the note for the
  // user.
  using Done = std::function<void(bool complete, const QString& note)>;
  // What loading finds: the settings (nothing when none are remembered), and a note when the
  // password could not be read.
  using Loaded =
      std::function<void(const std::optional<ProxySettings>& settings, const QString& note)>;

  static constexpr const char* kPasswordKey = "proxy password";

  ProxyMemory(QSettings& file, ISecretStore& store) : file_(file), store_(store) {}

  // True when the settings file holds remembered proxy settings.
  bool remembered() const;
  // Keeps the settings; the password goes to the store, and an old one is removed from it
  // when there is none to keep. Without a secret store the rest is kept and the note says
  // the password is not; a file that cannot be written leaves the store alone.
  void remember(const ProxySettings& settings, Done done);
  // Removes the file's entries and the stored password.
  void forget(Done done);
  // Reads the remembered settings, with the password fetched from the store.
  void load(Loaded done);

 private:
  QSettings& file_;
  ISecretStore& store_;
};

// The program's settings file, $XDG_CONFIG_HOME/tandrel-keys/tandrel-keys.conf (by default
// under ~/.config). Opening it writes nothing.
std::unique_ptr<QSettings> openProgramSettings();

}  // namespace td
