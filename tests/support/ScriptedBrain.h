#pragma once

#include "AssistantContracts/Brain.h"
#include "Kernel/TuvelaError.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <optional>

namespace tuvela::test {

// A brain whose answers the test writes. A queued answer is streamed at once, chunk by chunk;
// with nothing queued the turn's feed is kept in `live` for the test to drive by hand.
class ScriptedBrain final : public Brain {
public:
    struct Answer {
        QStringList chunks;
        std::optional<QString> error; // the stream then fails with this TuvelaError
    };

    std::deque<Answer> answers;
    QStringList texts;                          // every turn's text, in order
    QList<std::optional<QByteArray>> jpegs;     // every turn's picture
    std::optional<Feed<QString>> live;          // the feed of a turn nobody scripted
    bool writesThousandths = false;
    int dropped = 0;                            // answers whose reader stopped before the end
    NoticeSink notice;                          // what the owner of the brain set

    void say(QStringList chunks) { answers.push_back({std::move(chunks), std::nullopt}); }
    void fail(QStringList chunks, QString error) { answers.push_back({std::move(chunks), std::move(error)}); }

    bool isAlive() const override { return true; }
    QCoro::Task<void> start() override { co_return; }
    Chunks turn(const QString& text, const std::optional<QByteArray>& jpeg) override {
        texts << text;
        jpegs << jpeg;
        auto [stream, feed] = Chunks::make();
        feed.onTerminated([this](Termination why) {
            if (why == Termination::dropped)
                ++dropped;
        });
        if (answers.empty()) {
            live = feed;
            return std::move(stream);
        }
        Answer answer = std::move(answers.front());
        answers.pop_front();
        for (const auto& chunk : answer.chunks)
            feed.yield(chunk);
        if (answer.error)
            feed.fail(std::make_exception_ptr(TuvelaError(*answer.error)));
        else
            feed.finish();
        return std::move(stream);
    }
    void cancel() override {}
    void stop() override {}
    bool thousandths() const override { return writesThousandths; }
    void setOnNotice(NoticeSink sink) override { notice = std::move(sink); }
};

} // namespace tuvela::test
