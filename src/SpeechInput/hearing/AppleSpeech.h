#pragma once

#include "Kernel/Clock.h"
#include "SpeechInput/hearing/Recognizer.h"

#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace tuvela {

// The operating system's speech recogniser, behind an interface: Linux has none, so the
// `apple` kind reports itself unavailable here; a platform that has one adds a backend.
class SystemRecognition {
public:
    virtual ~SystemRecognition() = default;
    virtual void cancel() = 0;
};

class SystemRecognizer {
public:
    struct Result {
        QString text;
        bool final = false;
    };
    // Called on the recogniser's own thread, any number of times.
    using Handler = std::function<void(const std::optional<Result>&, std::exception_ptr)>;

    virtual ~SystemRecognizer() = default;
    virtual QCoro::Task<bool> authorize() = 0;
    virtual bool available() = 0;
    // One request, partial results off, all the audio appended and ended.
    virtual std::shared_ptr<SystemRecognition> recognize(const Samples& samples, Handler handler) = 0;
};

// Hands one outcome to one waiting caller, at most once, whoever comes first.
class Once {
public:
    using Outcome = std::variant<QString, std::exception_ptr>;
    explicit Once(std::function<void(Outcome)> waiting) : waiting_(std::move(waiting)) {}
    // True when this call resumed the caller.
    bool end(Outcome outcome);

private:
    std::mutex lock_;
    std::function<void(Outcome)> waiting_;
};

struct AppleSpeechTiming {
    Duration answer = std::chrono::seconds(10);
};

class AppleSpeech final : public Recognizer {
public:
    // Makes the system recogniser for a locale; none when the system has none.
    using Maker = std::function<std::unique_ptr<SystemRecognizer>(const QString& locale)>;

    explicit AppleSpeech(const QString& language, Maker make = {}, std::shared_ptr<Clock> clock = Clock::system(),
                         AppleSpeechTiming timing = {});

    bool isLive() const override { return false; }
    QCoro::Task<void> prepare() override;
    QCoro::Task<QString> text(Samples samples) override;

    static QString locale(const QString& language);
    // Whether this computer has a system recogniser at all (not on Linux).
    static bool availableHere();
    QString chosenLocale() const { return locale_; }

private:
    QString locale_;
    std::shared_ptr<SystemRecognizer> recognizer_;
    std::shared_ptr<Clock> clock_;
    AppleSpeechTiming timing_;
};

} // namespace tuvela
