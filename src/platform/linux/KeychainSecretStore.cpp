#include "platform/linux/KeychainSecretStore.h"
#include "platform/linux/SystemServices.h"

#include <qt6keychain/keychain.h>

namespace corvane {

namespace {

QString qText(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Jobs run one after another in QtKeychain's own queue, so completions keep the start order.
template <typename JobT>
JobT* makeJob(const std::string& service, const std::string& account)
{
    auto* job = new JobT(qText(service));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(qText(account));
    return job;
}

} // namespace

KeychainSecretStore::KeychainSecretStore() = default;
KeychainSecretStore::~KeychainSecretStore() = default;

void KeychainSecretStore::read(const std::string& service, const std::string& account,
                               std::function<void(Lookup)> done)
{
    auto* job = makeJob<QKeychain::ReadPasswordJob>(service, account);
    QObject::connect(job, &QKeychain::Job::finished, &context_, [job, done = std::move(done)] {
        Lookup result;
        switch (job->error()) {
        case QKeychain::NoError: {
            result.outcome = Outcome::found;
            QByteArray utf8 = job->textData().toUtf8();
            result.secret.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
            break;
        }
        case QKeychain::EntryNotFound:
            result.outcome = Outcome::notFound;
            break;
        default:
            result.outcome = Outcome::failed;
            break;
        }
        if (done)
            done(std::move(result));
    });
    job->start();
}

void KeychainSecretStore::write(const std::string& service, const std::string& account, const std::string& secret,
                                std::function<void(bool ok)> done)
{
    auto* job = makeJob<QKeychain::WritePasswordJob>(service, account);
    job->setTextData(qText(secret));
    QObject::connect(job, &QKeychain::Job::finished, &context_, [job, done = std::move(done)] {
        if (done)
            done(job->error() == QKeychain::NoError);
    });
    job->start();
}

void KeychainSecretStore::remove(const std::string& service, const std::string& account,
                                 std::function<void(bool ok)> done)
{
    auto* job = makeJob<QKeychain::DeletePasswordJob>(service, account);
    QObject::connect(job, &QKeychain::Job::finished, &context_, [job, done = std::move(done)] {
        if (done)
            done(job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound);
    });
    job->start();
}

std::unique_ptr<SecretStore> makeSystemSecretStore()
{
    return std::make_unique<KeychainSecretStore>();
}

} // namespace corvane
