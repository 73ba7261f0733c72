#pragma once

#include "Assistant/Effort.h"
#include "Assistant/JSONBrain.h"
#include "Assistant/Trouble.h"

#include <QSet>

namespace tuvela {

// The brain of the `codex` program run as an app server: one thread on the server, one turn of it
// at a time, the agent's message text streamed back.
class CodexBrain final : public JSONBrain {
public:
    CodexBrain(QString model, Effort effort, QString system, Launch launch,
               std::shared_ptr<Clock> clock = Clock::system(), BrainTiming timing = {});

    // The app-server arguments of the program.
    static QStringList arguments();

    QCoro::Task<void> start() override;
    Chunks turn(const QString& text, const std::optional<QByteArray>& jpeg) override;
    void cancel() override;

    // The owner's sentence for a turn that ended with `error`.
    QString failure(const Json& error) const;

protected:
    void received(const Json& object) override;
    bool answers(const Json& object) const override;

private:
    QCoro::Task<void> send(QString text, std::optional<QByteArray> jpeg, Current current);
    AgentProgram program() const override;
    static QCoro::Task<void> interrupt(std::shared_ptr<CodexBrain> self, QString thread, QString turn);

    const QString model_;
    const Effort effort_;
    const QString system_;

    std::mutex state_;
    QString thread_;
    QString activeTurn_;
    QSet<QString> ignored_;
};

} // namespace tuvela
