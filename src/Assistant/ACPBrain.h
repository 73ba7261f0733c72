#pragma once

#include "Assistant/JSONBrain.h"
#include "Assistant/Trouble.h"

namespace tuvela {

// The brain of an agent program speaking the Agent Client Protocol (JSON-RPC 2.0 in lines): one
// session, one prompt per turn, the agent's message chunks streamed back. Of the agent's own
// requests it allows only reading and searching the web.
class ACPBrain final : public JSONBrain {
public:
    ACPBrain(Launch launch, QString model, QString system, std::shared_ptr<Clock> clock = Clock::system(),
             BrainTiming timing = {});

    static const QString coordinateNote;
    // The absolute work folder a remote `printf 'tuvela folder %s\n' "$PWD"` printed; empty when none.
    static QString remoteFolder(const QString& output);
    static const QString toolsNote;

    // Whether the agent `launch` runs opens a session (a signed-out agent refuses it); never
    // throws. The agent is stopped again.
    static QCoro::Task<bool> signedIn(Launch launch, std::shared_ptr<Clock> clock = Clock::system(),
                                      std::chrono::nanoseconds limit = std::chrono::seconds(20));

    QCoro::Task<void> start() override;
    Chunks turn(const QString& text, const std::optional<QByteArray>& jpeg) override;
    void cancel() override;
    bool thousandths() const override { return true; }

protected:
    void received(const Json& object) override;
    bool answers(const Json& object) const override;
    QString refusal(const Json& error) const override;

private:
    // Starts the agent and opens the session, each request within `limit`.
    QCoro::Task<void> open(std::chrono::nanoseconds limit);
    QCoro::Task<void> send(QString text, std::optional<QByteArray> jpeg);
    AgentProgram program() const override;
    Json reply(const Json& request) const;

    const QString model_;
    const QString system_;
    const Json v_ = {{"jsonrpc", "2.0"}};
    // Written by `start` and the turn body only, which never run together.
    QString session_;
    bool introduced_ = false;

    std::mutex state_;
    bool busy_ = false;
    bool skipping_ = false;
};

} // namespace tuvela
