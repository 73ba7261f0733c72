#pragma once

#include "Kernel/Stream.h"
#include "Kernel/Tokens.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tuvela {

using Chunks = Stream<QString>;
using TokenSink = std::function<void(const Tokens&)>;
using NoticeSink = std::function<void(const QString&)>;
using LogSink = std::function<void(const QString&)>;

// One conversation with a language model. Shared by reference (std::shared_ptr) between the
// conductor, which owns its life, and the agent, which takes turns.
class Brain {
public:
    virtual ~Brain() = default;

    virtual bool isAlive() const = 0;
    // Brings the back-end up; throws TuvelaError.
    virtual QCoro::Task<void> start() = 0;
    // Returns at once; the stream yields the answer's text in chunks and ends when the answer is
    // complete, or with an error.
    virtual Chunks turn(const QString& text, const std::optional<QByteArray>& jpeg) = 0;
    // Interrupts the answer being streamed.
    virtual void cancel() = 0;
    // Ends the back-end.
    virtual void stop() = 0;

    // The brain writes coordinates in thousandths of the screenshot instead of pixels.
    virtual bool thousandths() const { return false; }
    // Receives the token counts of each answer; a brain that reports none ignores it.
    virtual TokenSink onTokens() const { return [](const Tokens&) {}; }
    virtual void setOnTokens(TokenSink) {}
    // Receives, on any thread, what the owner should know while an answer is under way (its
    // program retrying to reach its service); a brain that tells nothing ignores it.
    virtual void setOnNotice(NoticeSink) {}
    // Receives, on any thread, what helps the log but not the owner: the program's or service's
    // own words behind a failure that the owner was told in a sentence of ours.
    virtual void setOnLog(LogSink) {}
};

} // namespace tuvela
