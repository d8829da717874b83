#pragma once

#include <QObject>

#include "app/proxy_memory.h"

namespace td {

// The desktop's secret store (the Secret Service, KWallet) through QtKeychain. Its fallback
// to a plain file is off: without a store the password is not kept at all.
class KeychainStore : public QObject, public ISecretStore {
  Q_OBJECT

 public:
  explicit KeychainStore(QObject* parent = nullptr) : QObject(parent) {}

  void readPassword(const QString& key, Done done) override;
  void writePassword(const QString& key, const QString& password, Done done) override;
  void deletePassword(const QString& key, Done done) override;

  static constexpr const char* kService = "tandrel-keys";
};

}  // namespace td
