/*
 * Runs a request as a loop of turns: the brain gets the request or the last results together with
 * the current state and picture, its streamed answer is cut into lines, and handle carries out
 * each line as it completes. What handle notes in an Answer decides, once the stream is over,
 * whether the run closes with an event or looks again and takes another turn. The cancel token is
 * checked between the steps, and a cancelled run returns without a closing event.
 */
#include "Assistant/Agent.h"

#include "Assistant/CommandParser.h"
#include "Assistant/LineSplitter.h"
#include "Kernel/Text.h"
#include "Kernel/TuvelaError.h"

namespace tuvela {

const QString Agent::reminder = QStringLiteral("no command received; write commands, one per line, and `done` at the end");
const QString Agent::tooManySteps = QStringLiteral("забагато кроків, зупинився");
const QString Agent::noAction = QStringLiteral("модель не дала жодної дії");

// What the lines of one turn add up to; each turn starts a fresh one, and only `results` is
// carried into the next. `commanded` means that at least one line parsed as a command, `skipping`
// that the rest of the answer is to be dropped.
struct Agent::Answer {
    QStringList results;
    QStringList prose;
    std::optional<QString> done;
    std::optional<QString> question;
    bool commanded = false;
    bool more = false;
    bool skipping = false;
};

// The default hook does nothing, so handle can await it without checking for an empty function.
Agent::Agent(std::shared_ptr<Brain> brain, std::shared_ptr<Body> body, EventSink onEvent)
    : beforeActing([](const Command&) -> QCoro::Task<void> { co_return; }),
      brain_(std::move(brain)),
      body_(std::move(body)),
      onEvent_(std::move(onEvent)) {}

QCoro::Task<void> Agent::run(QString request, std::optional<Observation> first, Cancel cancel) {
    QStringList results;
    bool reminded = false;
    // (no co_await inside ?: — GCC 12 miscompiles it)
    Observation observation;
    if (first) {
        observation = std::move(*first);
    } else {
        if (cancel.cancelled())
            co_return;
        // A body that gives up the look (the run is stopped) ends the run quietly.
        std::optional<Observation> seen;
        try {
            Observation looked = co_await body_->observe(false, cancel);
            seen = std::move(looked);
        } catch (const Cancelled&) {
        }
        if (!seen)
            co_return;
        observation = std::move(*seen);
    }

    // Without this the loop would not be entered and the run would end with no event at all.
    if (maxTurns <= 0) {
        {
            AgentEvent event = AgentEvent::Failed{tooManySteps};
            co_await onEvent_(event);
        }
        co_return;
    }

    for (int turn = 0; turn < maxTurns; ++turn) {
        if (cancel.cancelled())
            co_return;
        {
            AgentEvent event = AgentEvent::Thinking{};
            co_await onEvent_(event);
        }

        // Only the first turn carries the request; later ones bring just results and state, so the
        // brain has to keep the conversation itself.
        QString text = turn == 0 ? QStringLiteral("[request] ") + request
                                 : QStringLiteral("[results]\n") + results.join(u'\n');
        text += u'\n' + observation.state;
        Chunks stream = brain_->turn(text, observation.jpeg);

        Answer answer;
        LineSplitter splitter;
        std::exception_ptr failure;
        bool ended = false; // the stream ended by itself, not dropped by skipping
        try {
            while (true) {
                auto chunk = co_await stream.next(cancel);
                if (!chunk) {
                    // The wait can also end without a chunk because of a cancel, and that is not a
                    // finished answer.
                    ended = !cancel.cancelled();
                    break;
                }
                const QStringList lines = splitter.feed(*chunk);
                for (const QString& line : lines) {
                    // One chunk can hold several lines: when `done` is followed by another command
                    // in it, that command is not carried out.
                    if (answer.skipping)
                        continue;
                    co_await handle(line, answer, observation, cancel);
                }
                if (answer.skipping || cancel.cancelled())
                    break;
            }
        } catch (...) {
            // C++ forbids co_await inside a handler, so the exception is kept and reported after
            // the stream is dropped.
            failure = std::current_exception();
        }
        stream.drop();

        if (failure) {
            if (!cancel.cancelled())
                {
                    AgentEvent event = AgentEvent::Failed{describe(failure)};
                    co_await onEvent_(event);
                }
            co_return;
        }
        if (ended) {
            // The last line may lack its newline. It is run only if the stream ended by itself;
            // after a cut-off it could be half a command.
            auto rest = splitter.flush();
            if (rest && !cancel.cancelled())
                co_await handle(*rest, answer, observation, cancel);
        }
        results = std::move(answer.results);

        if (cancel.cancelled())
            co_return;
        // At most one closing event is sent: more comes before a question, and a question before
        // done.
        if (answer.more) {
            {
                AgentEvent event = AgentEvent::More{};
                co_await onEvent_(event);
            }
            co_return;
        }
        if (answer.question) {
            {
                AgentEvent event = AgentEvent::Asked{*answer.question};
                co_await onEvent_(event);
            }
            co_return;
        }
        if (answer.done) {
            {
                AgentEvent event = AgentEvent::Finished{*answer.done};
                co_await onEvent_(event);
            }
            co_return;
        }
        // With no command in the answer, its prose becomes the closing text. An answer with
        // neither gets one reminder per run; a second such answer fails, even if turns with
        // commands lay between.
        if (!answer.commanded) {
            if (!answer.prose.isEmpty()) {
                {
                    AgentEvent event = AgentEvent::Finished{answer.prose.join(u' ')};
                    co_await onEvent_(event);
                }
                co_return;
            }
            if (reminded) {
                {
                    AgentEvent event = AgentEvent::Failed{noAction};
                    co_await onEvent_(event);
                }
                co_return;
            }
            results << reminder;
            reminded = true;
        }
        std::optional<Observation> next;
        try {
            Observation looked = co_await body_->observe(true, cancel);
            next = std::move(looked);
        } catch (const Cancelled&) {
        }
        if (!next)
            co_return;
        observation = std::move(*next);
        // Tested after the look, so the effects of the last turn are still observed. With a limit
        // of 40 the run fails here at turn 39, counted from 0, and the brain is not asked again.
        if (turn + 1 == maxTurns) {
            {
                AgentEvent event = AgentEvent::Failed{tooManySteps};
                co_await onEvent_(event);
            }
            co_return;
        }
    }
}

// Carries out one line and notes the outcome in `answer`. The caller awaits it before the next
// line, so commands run in the order written.
QCoro::Task<void> Agent::handle(const QString& line, Answer& answer, const Observation& observation, Cancel cancel) {
    if (cancel.cancelled())
        co_return;
    auto parsed = CommandParser::parse(line);
    if (!parsed) {
        QString trimmed = trimHorizontal(line);
        // Blank lines and code fences are not prose; an answer made up of these alone still counts
        // as no action.
        if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1String("```")))
            answer.prose << trimmed;
        co_return;
    }
    answer.commanded = true;
    Command command = *parsed;
    // From thousandths to pixels: on a screenshot 2000 wide the factor is 2, so x 500 becomes
    // 1000. Without a known size the command stays as written.
    if (brain_->thousandths() && observation.size)
        command = command.scaled(observation.size->width / 1000, observation.size->height / 1000);

    std::optional<QString> result;
    if (auto say = command.as<Command::Say>()) {
        {
            AgentEvent event = AgentEvent::Say{say->text};
            co_await onEvent_(event);
        }
        answer.results << QStringLiteral("said");
    } else if (auto ask = command.as<Command::Ask>()) {
        if (cancel.cancelled())
            co_return;
        // The question is also given to the body as a note, whose result is ignored; the Asked
        // event follows after the stream.
        Command note = Command::Note{ask->text, std::nullopt};
        (void)co_await body_->perform(note, cancel);
        answer.question = ask->text;
    } else if (auto done = command.as<Command::Done>()) {
        answer.done = done->text;
    } else if (command.is<Command::Look>()) {
        // Nothing to perform: a further turn begins with a new observation anyway.
        answer.results << QStringLiteral("looked again");
    } else if (command.is<Command::More>()) {
        answer.more = true;
    } else {
        co_await beforeActing(command);
        // The hook and the event sink can both take time, so the token is checked after each; a
        // run stopped meanwhile does not act.
        if (cancel.cancelled())
            co_return;
        {
            AgentEvent event = AgentEvent::Acting{command};
            co_await onEvent_(event);
        }
        if (cancel.cancelled())
            co_return;
        result = co_await body_->perform(command, cancel);
        {
            AgentEvent event = AgentEvent::Result{command, *result};
            co_await onEvent_(event);
        }
        // Quotes the line as the model wrote it, so with its own unscaled numbers, cut to 120
        // characters.
        answer.results << firstCharacters(line, 120) + QStringLiteral(" -> ") + *result;
    }

    if (command.endsTurn())
        answer.skipping = true;
    // The commands after a failed one were written on the assumption that it worked. They are
    // dropped, and the model sees the failure in the next results.
    if (result && (result->startsWith(QLatin1String("failed")) || result->startsWith(QLatin1String("not confirmed"))))
        answer.skipping = true;
}

} // namespace tuvela
