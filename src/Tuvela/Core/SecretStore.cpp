#include "Tuvela/Core/SecretStore.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <future>
#include <mutex>

namespace tuvela {

namespace {

// QtKeychain's jobs run one after another on the thread that started the first of them, through
// that thread's event loop. They all run on one thread of ours, so a caller on any thread (the
// main thread too) can wait for its answer without a nested event loop.
class KeychainStore final : public SecretStore {
public:
    explicit KeychainStore(QString service) : service_(std::move(service)) {
        thread_.setObjectName(QStringLiteral("keychain"));
        thread_.start();
        context_ = new QObject;
        context_->moveToThread(&thread_);
    }

    ~KeychainStore() override {
        QMetaObject::invokeMethod(context_, [context = context_] { delete context; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    Answer read(const QString& account) override {
        return run([this, account](std::promise<Answer>& done) {
            auto* job = new QKeychain::ReadPasswordJob(service_, context_);
            prepare(job, account);
            QObject::connect(job, &QKeychain::Job::finished, context_, [job, &done] {
                Answer answer = outcome(job);
                if (answer.outcome == Outcome::ok)
                    answer.data = job->binaryData();
                done.set_value(answer);
            });
            job->start();
        });
    }

    Answer write(const QString& account, const QByteArray& data) override {
        return run([this, account, data](std::promise<Answer>& done) {
            auto* job = new QKeychain::WritePasswordJob(service_, context_);
            prepare(job, account);
            job->setTextData(QString::fromUtf8(data));
            QObject::connect(job, &QKeychain::Job::finished, context_,
                             [job, &done] { done.set_value(outcome(job)); });
            job->start();
        });
    }

    Answer remove(const QString& account) override {
        return run([this, account](std::promise<Answer>& done) {
            auto* job = new QKeychain::DeletePasswordJob(service_, context_);
            prepare(job, account);
            QObject::connect(job, &QKeychain::Job::finished, context_,
                             [job, &done] { done.set_value(outcome(job)); });
            job->start();
        });
    }

private:
    static void prepare(QKeychain::Job* job, const QString& account) {
        job->setKey(account);
        job->setAutoDelete(true);
        // Without a secret service the key is not saved at all, never written to a settings file.
        job->setInsecureFallback(false);
    }

    static Answer outcome(QKeychain::Job* job) {
        Answer answer;
        answer.error = job->errorString();
        switch (job->error()) {
        case QKeychain::NoError: answer.outcome = Outcome::ok; break;
        case QKeychain::EntryNotFound: answer.outcome = Outcome::missing; break;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented: answer.outcome = Outcome::unavailable; break;
        default: answer.outcome = Outcome::failed; break;
        }
        return answer;
    }

    template <typename Start>
    Answer run(Start start) {
        std::promise<Answer> done;
        std::future<Answer> answer = done.get_future();
        QMetaObject::invokeMethod(context_, [&] { start(done); }, Qt::QueuedConnection);
        return answer.get();
    }

    QString service_;
    QThread thread_;
    QObject* context_ = nullptr;
};

} // namespace

std::shared_ptr<SecretStore> SecretStore::system(const QString& service) {
    return std::make_shared<KeychainStore>(service);
}

} // namespace tuvela
