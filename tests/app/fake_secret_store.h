#pragma once

#include <QMap>
#include <QTimer>

#include "app/proxy_memory.h"

namespace td::test {

// A secret store in memory. Without a store (available false) every operation fails as
// QtKeychain's does when no secret service answers. Deferred answers come from the event
// loop, as D-Bus answers do.
class FakeSecretStore : public ISecretStore {
 public:
  void readPassword(const QString& key, Done done) override {
    Result result = outcome();
    if (result.ok && !secrets.contains(key))
      result = {false, true, {}, QStringLiteral("not found")};
    if (result.ok) result.password = secrets.value(key);
    answer(std::move(done), result);
  }
  void writePassword(const QString& key, const QString& password, Done done) override {
    const Result result = outcome();
    if (result.ok) secrets.insert(key, password);
    answer(std::move(done), result);
  }
  void deletePassword(const QString& key, Done done) override {
    Result result = outcome();
    if (result.ok && secrets.remove(key) == 0)
      result = {false, true, {}, QStringLiteral("not found")};
    answer(std::move(done), result);
  }

  QMap<QString, QString> secrets;
  bool available = true;
  bool deferred = false;

 private:
  Result outcome() const {
    if (available) return {true, false, {}, {}};
    return {false, false, {}, QStringLiteral("no secret service")};
  }
  void answer(Done done, const Result& result) {
    if (deferred) {
      QTimer::singleShot(0, [done, result] { done(result); });
    } else {
      done(result);
    }
  }
};

}  // namespace td::test
