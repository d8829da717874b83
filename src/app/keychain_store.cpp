/*
 * Reads, writes and deletes passwords in the desktop's secret store through QtKeychain jobs under
 * the service name kService. Each method creates its job with the store as parent and passes it to
 * run, which sets the key, turns the file fallback off and starts it. When the job finishes, its
 * callback fills a Result and hands it to done.
 */
#include "app/keychain_store.h"

#include <qt6keychain/keychain.h>

namespace td {
namespace {

// Starts the job; done hears how it ended. The job belongs to the store, so a store
// destroyed first takes its jobs with it and no callback outlives it.
template <typename JobType>
void run(JobType* job, const QString& key, ISecretStore::Done done,
         std::function<void(JobType&, ISecretStore::Result&)> read = {}) {
  job->setInsecureFallback(false);
  job->setAutoDelete(true);
  job->setKey(key);
  QObject::connect(job, &QKeychain::Job::finished, job, [job, done, read](QKeychain::Job*) {
    ISecretStore::Result result;
    result.ok = job->error() == QKeychain::NoError;
    // An entry that is not there sets notFound with ok false, so a caller can tell "nothing
    // stored" from a failure.
    result.notFound = job->error() == QKeychain::EntryNotFound;
    if (!result.ok) result.error = job->errorString();
    // Only a successful read copies the password into the result; on error it keeps its default.
    if (result.ok && read) read(*job, result);
    done(result);
  });
  job->start();
}

}  // namespace

void KeychainStore::readPassword(const QString& key, Done done) {
  auto* job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService), this);
  run<QKeychain::ReadPasswordJob>(job, key, std::move(done),
                                  [](QKeychain::ReadPasswordJob& finished, Result& result) {
                                    result.password = finished.textData();
                                  });
}

void KeychainStore::writePassword(const QString& key, const QString& password, Done done) {
  auto* job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService), this);
  job->setTextData(password);
  run<QKeychain::WritePasswordJob>(job, key, std::move(done));
}

void KeychainStore::deletePassword(const QString& key, Done done) {
  auto* job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kService), this);
  run<QKeychain::DeletePasswordJob>(job, key, std::move(done));
}

}  // namespace td
