#pragma once

#include "Assistant/Effort.h"
#include "Assistant/JSONBrain.h"
#include "Assistant/Trouble.h"

namespace tuvela {

// The brain of the `claude` program in print mode with streamed JSON in and out. The program keeps
// the conversation; each turn is one user message line, the answer comes as stream events.
class ClaudeBrain final : public JSONBrain {
public:
    // `promptFile`: the private file here that holds the system prompt, removed with the brain;
    // with `remotePrompt`, the name of the file in the owner's work folder on the other computer
    // that `start` writes the prompt into first (the program there removes it when it ends).
    ClaudeBrain(Launch launch, std::shared_ptr<Clock> clock = Clock::system(), BrainTiming timing = {},
                QString promptFile = {}, QString remotePrompt = {});
    ~ClaudeBrain() override;

    // The program's arguments, the system prompt given as an argument.
    static QStringList arguments(const QString& model, Effort effort, const QString& system);
    // How the program is started, as the constructor takes it; a private file here is made now
    // and goes with the brain made from the plan.
    struct Plan {
        Launch launch;
        QString promptFile;
        QString remotePrompt;
    };
    static Plan plan(const QString& model, Effort effort, const QString& host, const QString& system);
    // The brain for `model` here or on `host`. One argument is limited to 128 KiB on Linux: a
    // longer system prompt goes to the program in a file (--system-prompt-file), a private one
    // here or one in the owner's own work folder there. Throws TuvelaError when the program is
    // not found here.
    static std::shared_ptr<ClaudeBrain> make(const QString& model, Effort effort, const QString& host,
                                             const QString& system, std::shared_ptr<Clock> clock = Clock::system(),
                                             BrainTiming timing = {});

    QCoro::Task<void> start() override;
    Chunks turn(const QString& text, const std::optional<QByteArray>& jpeg) override;
    void cancel() override;

    // The user message line of one turn.
    static Json userMessage(const QString& text, const std::optional<QByteArray>& jpeg);

protected:
    void received(const Json& object) override;
    bool answers(const Json& object) const override;

private:
    // Writes the program's interrupt of the turn under way.
    void interrupt();
    QCoro::Task<void> send(QString text, std::optional<QByteArray> jpeg);
    // The owner's sentence for a turn the program reports as failed.
    QString failure(const Json& result) const;
    AgentProgram program() const override;

    QString promptFile_;
    const QString remotePrompt_;

    std::mutex state_;
    // Turns written whose result has not come yet, the oldest of them first; the output belongs
    // to the oldest one.
    int pending_ = 0;
    int skip_ = 0;         // how many of the oldest pending turns were left: their output is dropped
    bool ended_ = false;   // the current turn's answer is complete (its result still to come)
    // The program has written its first line. Until then it reads no interrupt, so a turn it has
    // not begun is no turn under way: a new one need not wait for it.
    bool heard_ = false;
    bool interruptWanted_ = false; // to be written once the program has begun


    // Only on the reading thread.
    Tokens taken_;
    std::int64_t letters_ = 0;
};

} // namespace tuvela
