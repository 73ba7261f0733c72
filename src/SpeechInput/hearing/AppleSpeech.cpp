#include "SpeechInput/hearing/AppleSpeech.h"

#include "Kernel/Stream.h"
#include "SpeechInput/SpeechError.h"

namespace tuvela {

bool Once::end(Outcome outcome) {
    std::function<void(Outcome)> waiting;
    {
        std::lock_guard guard(lock_);
        waiting = std::exchange(waiting_, {});
    }
    if (!waiting)
        return false;
    waiting(std::move(outcome));
    return true;
}

QString AppleSpeech::locale(const QString& language) {
    if (language == QLatin1String("ru"))
        return QStringLiteral("ru-RU");
    if (language == QLatin1String("en"))
        return QStringLiteral("en-US");
    return QStringLiteral("uk-UA");
}

bool AppleSpeech::availableHere() { return false; }

AppleSpeech::AppleSpeech(const QString& language, Maker make, std::shared_ptr<Clock> clock, AppleSpeechTiming timing)
    : locale_(locale(language)), clock_(std::move(clock)), timing_(timing) {
    if (make)
        recognizer_ = make(locale_);
}

QCoro::Task<void> AppleSpeech::prepare() {
    // With no system recogniser there is nothing to ask; `text` says it is unavailable.
    if (!recognizer_)
        co_return;
    auto recognizer = recognizer_;
    const bool allowed = co_await recognizer->authorize();
    if (!allowed)
        throw SpeechError(SpeechError::Code::noRecognitionPermission);
}

namespace {

// Waits out the time-out; the task and the Once stay alive until it has run.
QCoro::Task<void> timeOut(std::shared_ptr<Clock> clock, Duration after, std::shared_ptr<Once> once,
                          std::shared_ptr<SystemRecognition> task) {
    co_await clock->sleep(after);
    Once::Outcome silent = std::make_exception_ptr(SpeechError(SpeechError::Code::systemRecognizerSilent));
    if (once->end(std::move(silent)) && task)
        task->cancel();
}

} // namespace

QCoro::Task<QString> AppleSpeech::text(Samples samples) {
    if (!recognizer_ || !recognizer_->available())
        throw SpeechError(SpeechError::Code::systemRecognizerUnavailable);
    auto [stream, feed] = Stream<Once::Outcome>::make();
    auto once = std::make_shared<Once>([feed = feed](Once::Outcome outcome) mutable {
        feed.yield(std::move(outcome));
        feed.finish();
    });
    auto handler = [once](const std::optional<SystemRecognizer::Result>& result, std::exception_ptr error) {
        if (result && result->final)
            once->end(result->text);
        else if (error)
            once->end(error);
    };
    std::shared_ptr<SystemRecognition> task = recognizer_->recognize(samples, handler);
    timeOut(clock_, timing_.answer, once, task);
    std::optional<Once::Outcome> outcome = co_await stream.next();
    if (!outcome)
        throw SpeechError(SpeechError::Code::systemRecognizerSilent);
    if (auto* error = std::get_if<std::exception_ptr>(&*outcome))
        std::rethrow_exception(*error);
    QString text = std::get<QString>(*outcome);
    co_return text;
}

} // namespace tuvela
