#include "app/proxy_memory.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "app/fake_secret_store.h"

namespace td {
namespace {

struct Loaded {
  std::optional<ProxySettings> settings;
  QString note;
};

class ProxyMemoryTest : public testing::Test {
 protected:
  QString fileName() const { return folder_.filePath(QStringLiteral("tandrel-keys.conf")); }
  QByteArray fileBytes() const {
    QFile file(fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // A fresh settings object on the same file, as the next start of the program has.
  Loaded loadAfterRestart() {
    QSettings file(fileName(), QSettings::IniFormat);
    ProxyMemory memory(file, store_);
    Loaded loaded;
    memory.load([&](const std::optional<ProxySettings>& settings, const QString& note) {
      loaded = {settings, note};
    });
    return loaded;
  }

  std::pair<bool, QString> remember(const ProxySettings& settings) {
    QSettings file(fileName(), QSettings::IniFormat);
    ProxyMemory memory(file, store_);
    std::pair<bool, QString> outcome;
    memory.remember(settings, [&](bool complete, const QString& note) {
      outcome = {complete, note};
    });
    return outcome;
  }

  const ProxySettings typed_{true, "proxy.example", " 3128 ", true, "anna", "s3cret-pw", true};
  QTemporaryDir folder_;
  test::FakeSecretStore store_;
};

TEST_F(ProxyMemoryTest, PasswordGoesToTheStoreAndComesBackAfterARestart) {
  const auto [complete, note] = remember(typed_);
  EXPECT_TRUE(complete) << note.toStdString();
  EXPECT_TRUE(fileBytes().contains("proxy.example"));
  EXPECT_TRUE(fileBytes().contains("anna"));
  EXPECT_FALSE(fileBytes().contains("s3cret-pw"));

  const Loaded loaded = loadAfterRestart();
  ASSERT_TRUE(loaded.settings.has_value());
  EXPECT_TRUE(loaded.note.isEmpty());
  EXPECT_TRUE(loaded.settings->useProxy);
  EXPECT_EQ(loaded.settings->name, "proxy.example");
  EXPECT_EQ(loaded.settings->portText, "3128");
  EXPECT_EQ(loaded.settings->userName, "anna");
  EXPECT_EQ(loaded.settings->password, "s3cret-pw");
  EXPECT_TRUE(loaded.settings->remember);
}

TEST_F(ProxyMemoryTest, WithoutASecretStoreTheRestIsKeptAndTheNoteSaysSo) {
  store_.available = false;
  const auto [complete, note] = remember(typed_);
  EXPECT_FALSE(complete);
  EXPECT_TRUE(note.contains(QStringLiteral("not the password"))) << note.toStdString();
  EXPECT_FALSE(fileBytes().contains("s3cret-pw"));

  const Loaded loaded = loadAfterRestart();
  ASSERT_TRUE(loaded.settings.has_value());
  EXPECT_EQ(loaded.settings->name, "proxy.example");
  EXPECT_TRUE(loaded.settings->password.isEmpty());
  EXPECT_TRUE(loaded.note.contains(QStringLiteral("could not be read")))
      << loaded.note.toStdString();
}

TEST_F(ProxyMemoryTest, ForgetRemovesTheEntriesAndThePassword) {
  remember(typed_);
  QSettings file(fileName(), QSettings::IniFormat);
  ProxyMemory memory(file, store_);
  ASSERT_TRUE(memory.remembered());
  bool forgotten = false;
  memory.forget([&](bool complete, const QString&) { forgotten = complete; });
  EXPECT_TRUE(forgotten);
  EXPECT_FALSE(memory.remembered());
  EXPECT_TRUE(store_.secrets.isEmpty());
  EXPECT_FALSE(fileBytes().contains("proxy.example"));
  EXPECT_FALSE(loadAfterRestart().settings.has_value());
}

TEST_F(ProxyMemoryTest, SettingsWithoutAPasswordTakeTheOldOneAway) {
  remember(typed_);
  ProxySettings noAuthorization = typed_;
  noAuthorization.useAuthorization = false;
  EXPECT_TRUE(remember(noAuthorization).first);
  EXPECT_TRUE(store_.secrets.isEmpty());
  EXPECT_TRUE(loadAfterRestart().settings->password.isEmpty());
}

}  // namespace
}  // namespace td
