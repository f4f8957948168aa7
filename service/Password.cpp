// BootloaderPassword in the desktop's secret store.
#include "Password.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("BK_M_V33");
const QString kKey = QStringLiteral("BootloaderPassword");

// Runs a keychain job to its end, or until the time-out; gives whether it ended, and
// its error. A job that outlives the wait deletes itself when it ends.
template <class Job, class Setup>
bool runJob(Setup &&setup, QKeychain::Error &error, QString *text = nullptr)
{
    // The job is on the heap and deletes itself when it ends, so it may outlive this call.
    auto *job = new Job(kService);
    job->setAutoDelete(true);
    job->setInsecureFallback(false); // never a plain-text file in place of the store
    job->setKey(kKey);
    setup(*job);
    QEventLoop loop;
    bool finished = false;
    // The handler writes into runJob's own locals (finished, error, text) by reference.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *) {
        finished = true;
        error = job->error();
        if constexpr (std::is_same_v<Job, QKeychain::ReadPasswordJob>)
            if (text && error == QKeychain::NoError)
                *text = job->textData();
        loop.quit();
    });
    // The timer belongs to the loop, so it can quit only this wait.
    QTimer::singleShot(StoreTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // A job that ended inside start() has already set finished, and then no loop runs.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // After a time-out the job is still running; cutting its connection keeps its later finish
    // from writing into locals that no longer exist.
    if (!finished)
        QObject::disconnect(job, nullptr, &loop, nullptr);
    return finished;
}

class KeychainStore final : public SecretStore {
public:
    Result read(QString &value) override
    {
        QKeychain::Error error = QKeychain::OtherError;
        QString text;
        if (!runJob<QKeychain::ReadPasswordJob>([](QKeychain::ReadPasswordJob &) {}, error, &text))
            return Result::Unavailable;
        if (error == QKeychain::NoError) {
            value = text;
            return Result::Found;
        }
        // Only a store that answered that it has no such entry counts as Missing; any other error,
        // like a time-out, is Unavailable.
        return error == QKeychain::EntryNotFound ? Result::Missing : Result::Unavailable;
    }

    bool write(const QString &value) override
    {
        QKeychain::Error error = QKeychain::OtherError;
        // True only when the job ended within the wait and reported no error.
        return runJob<QKeychain::WritePasswordJob>(
                   [&](QKeychain::WritePasswordJob &job) { job.setTextData(value); }, error)
            && error == QKeychain::NoError;
    }
};

std::shared_ptr<SecretStore> &storeOverride()
{
    static std::shared_ptr<SecretStore> store;
    return store;
}

SecretStore &store()
{
    // A store put in by SetSecretStore comes first; the desktop's store is made only on first use
    // without one and then kept.
    if (storeOverride())
        return *storeOverride();
    static const std::unique_ptr<SecretStore> desktop = DesktopSecretStore();
    return *desktop;
}

} // namespace

bool IsBootloaderPassword(const QString &text)
{
    static const QRegularExpression hex32(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return hex32.match(text).hasMatch();
}

QString BootloaderPassword()
{
    QString value;
    switch (store().read(value)) {
    case SecretStore::Result::Found:
        // A stored text that is not 32 hex digits yields the factory value, and the store is left
        // unchanged.
        return IsBootloaderPassword(value) ? value.toUpper() : FactoryBootloaderPassword;
    case SecretStore::Result::Missing: // nothing stored: the factory value, and nothing written
    case SecretStore::Result::Unavailable:
        break;
    }
    return FactoryBootloaderPassword;
}

bool SetBootloaderPassword(const QString &password)
{
    // The check comes first, so a text that is not a password never reaches the store.
    return IsBootloaderPassword(password) && store().write(password.toUpper());
}

std::unique_ptr<SecretStore> DesktopSecretStore() { return std::make_unique<KeychainStore>(); }

namespace passwordtesting {
void SetSecretStore(std::shared_ptr<SecretStore> store) { storeOverride() = std::move(store); }
} // namespace passwordtesting
