/*
 * Drives one long-lived claude process that takes one JSON line per turn and streams its answer
 * back. plan decides how the system prompt travels, start writes a remote prompt file before
 * launching, and turn hands send to openTurn. received matches output to turns by order alone:
 * pending_ counts the results still owed and skip_ how many of the oldest were left, so skip_
 * stays between 0 and pending_. state_ guards these counters and the flags, and is released before
 * text is emitted or a line is written.
 */
#include "Assistant/ClaudeBrain.h"

#include "Kernel/Places.h"
#include "Kernel/Text.h"
#include "Kernel/TuvelaError.h"

#include <QFile>
#include <QUuid>

#include <cstdlib>
#include <unistd.h>

namespace tuvela {

namespace {

constexpr int previousTurnLooks = 60;
// One command-line argument may hold at most 128 KiB with its terminating zero.
constexpr qsizetype argumentLimit = 128 * 1024 - 1;

std::int64_t count(const Json& object, const char* key) { return json::integer(object, key).value_or(0); }

// Writes the prompt into a new private file; empty when that fails.
QString writePromptFile(const QString& system) {
    auto folder = privateTemp();
    if (!folder)
        return {};
    QByteArray pattern = QFile::encodeName(*folder + QStringLiteral("/system-prompt-XXXXXX"));
    // mkstemp fills in the X's inside pattern and creates the file for its owner alone, so the
    // final name is known only from pattern afterwards.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return {};
    QByteArray bytes = system.toUtf8();
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    // write may take only part of the bytes, so the loop moves on by what was taken; a signal's
    // EINTR is retried, and another failure or a zero count gives up.
    while (left > 0) {
        ssize_t put = ::write(fd, at, size_t(left));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            ok = false;
            break;
        }
        at += put;
        left -= put;
    }
    ::close(fd);
    QString path = QFile::decodeName(pattern);
    // Half a prompt would change what the model is told, so a file not written whole is deleted
    // rather than handed on.
    if (!ok) {
        QFile::remove(path);
        return {};
    }
    return path;
}

} // namespace

ClaudeBrain::ClaudeBrain(Launch launch, std::shared_ptr<Clock> clock, BrainTiming timing, QString promptFile,
                         QString remotePrompt)
    : JSONBrain(std::move(launch), std::move(clock), timing), promptFile_(std::move(promptFile)),
      remotePrompt_(std::move(remotePrompt)) {}

ClaudeBrain::~ClaudeBrain() {
    // A file there is named relative to the folder there: nothing here to remove.
    if (!promptFile_.isEmpty() && remotePrompt_.isEmpty())
        QFile::remove(promptFile_);
}

// plan relies on the order here: the last two entries must be the prompt flag and its text, as it
// overwrites them by position. An option added after them would be overwritten instead.
QStringList ClaudeBrain::arguments(const QString& model, Effort effort, const QString& system) {
    return {QStringLiteral("-p"),
            QStringLiteral("--model"), model,
            QStringLiteral("--effort"), text(effort),
            QStringLiteral("--input-format"), QStringLiteral("stream-json"),
            QStringLiteral("--output-format"), QStringLiteral("stream-json"),
            QStringLiteral("--include-partial-messages"),
            QStringLiteral("--verbose"),
            QStringLiteral("--tools"), QStringLiteral("WebSearch,WebFetch"),
            QStringLiteral("--allowedTools"), QStringLiteral("WebSearch,WebFetch"),
            QStringLiteral("--strict-mcp-config"),
            QStringLiteral("--setting-sources"), QString(),
            QStringLiteral("--no-session-persistence"),
            QStringLiteral("--system-prompt"), system};
}

// Chooses the prompt's route by size in UTF-8 bytes, not letters: a Ukrainian letter takes two, so
// 65,535 of them (131,070 bytes) still fit the limit of 131,071 and 65,536 do not. When a host
// needs a file, the plan's second field is a bare file name and the third the prompt itself; for a
// file here the second is a path and the third is empty.
ClaudeBrain::Plan ClaudeBrain::plan(const QString& model, Effort effort, const QString& host, const QString& system) {
    QStringList args = arguments(model, effort, system);
    const QMap<QString, QString> variables{{QStringLiteral("CLAUDE_CODE_CLASSIFIER_SUMMARY"), QStringLiteral("0")}};
    const auto fromFile = [&args](const QString& file) {
        args[args.size() - 2] = QStringLiteral("--system-prompt-file");
        args.back() = file;
    };
    if (!host.isEmpty()) {
        // Built with the prompt inside first, since the finished command holds the other arguments
        // too and only its full size can be tested.
        Launch launch = Launch::cli(QStringLiteral("claude"), args, host, variables);
        // The whole command there is one argument of ssh here, and of the shell there.
        if (launch.arguments.back().toUtf8().size() <= argumentLimit)
            return {std::move(launch), {}, {}};
        // A fresh id keeps brains that share the work folder from overwriting each other's prompt.
        const QString name = QStringLiteral("system-prompt-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        fromFile(name);
        return {Launch::cli(QStringLiteral("claude"), args, host, variables, {name}), name, system};
    }
    QString promptFile;
    if (system.toUtf8().size() > argumentLimit) {
        promptFile = writePromptFile(system);
        if (promptFile.isEmpty())
            throw TuvelaError(QStringLiteral("Не вдалося записати системний текст для Claude"));
        fromFile(promptFile);
    }
    try {
        return {Launch::cli(QStringLiteral("claude"), args, host, variables), promptFile, {}};
    } catch (...) {
        // No brain owns the file yet when the launch cannot be built, so it is removed here or it
        // would stay behind.
        if (!promptFile.isEmpty())
            QFile::remove(promptFile);
        throw;
    }
}

std::shared_ptr<ClaudeBrain> ClaudeBrain::make(const QString& model, Effort effort, const QString& host,
                                               const QString& system, std::shared_ptr<Clock> clock, BrainTiming timing) {
    Plan made = plan(model, effort, host, system);
    return std::make_shared<ClaudeBrain>(std::move(made.launch), std::move(clock), timing, std::move(made.promptFile),
                                         std::move(made.remotePrompt));
}

QCoro::Task<void> ClaudeBrain::start() {
    if (!remotePrompt_.isEmpty()) {
        // Written whole before the program starts, owner-only (the folder's umask); files left
        // by programs that never ended are cleared after a day.
        const QString write = QStringLiteral("find . -maxdepth 1 -name 'system-prompt-*' -mmin +1440 -delete; cat > ") +
                              Launch::quote(promptFile_);
        QCoro::Task<Shell::Result> writing = there(write, remotePrompt_, timing_.callTimeout);
        const Shell::Result written = co_await std::move(writing);
        if (written.status != 0)
            throw TuvelaError(failedThere(written, QStringLiteral("writing the system prompt")));
    }
    startChild();
}

Json ClaudeBrain::userMessage(const QString& text, const std::optional<QByteArray>& jpeg) {
    Json content = Json::array();
    if (jpeg) {
        Json source = {{"type", "base64"}, {"media_type", "image/jpeg"}, {"data", jpeg->toBase64().toStdString()}};
        content.push_back(Json{{"type", "image"}, {"source", std::move(source)}});
    }
    content.push_back(Json{{"type", "text"}, {"text", text.toStdString()}});
    Json message = {{"role", "user"}, {"content", std::move(content)}};
    return Json{{"type", "user"}, {"message", std::move(message)}};
}

Chunks ClaudeBrain::turn(const QString& text, const std::optional<QByteArray>& jpeg) {
    auto self = std::static_pointer_cast<ClaudeBrain>(shared_from_this());
    auto busy = [this] {
        std::lock_guard guard(state_);
        return pending_ > 0 && heard_;
    };
    return openTurn(busy, previousTurnLooks, [self, text, jpeg](Current) { return self->send(text, jpeg); });
}

QCoro::Task<void> ClaudeBrain::send(QString text, std::optional<QByteArray> jpeg) {
    Json message = userMessage(text, jpeg);
    {
        std::lock_guard guard(state_);
        // Turns the program has not begun yet are left for this one.
        if (pending_ > skip_) {
            // Marks the whole backlog as left before this turn is counted: with pending_ 1 and
            // skip_ 0 they become 2 and 1, so one result is dropped and the next is this turn's.
            skip_ = pending_;
            interruptWanted_ = true;
        }
        // Counted before the line is written, as the answer can reach the reading thread before
        // write returns. ended_ is cleared with it, or cancel would take this turn for one already
        // answered.
        ++pending_;
        ended_ = false;
    }
    QCoro::Task<void> writing = write(std::move(message));
    co_await std::move(writing);
}

AgentProgram ClaudeBrain::program() const { return {QStringLiteral("Claude"), QStringLiteral("claude"), place_}; }

bool ClaudeBrain::answers(const Json& object) const {
    // "system" lines (its start, its retries) are the program's notes on itself.
    const QString type = json::text(object, "type");
    return type == u"stream_event" || type == u"assistant" || type == u"user" || type == u"result";
}

QString ClaudeBrain::failure(const Json& result) const {
    // The kind of failure is a field of its own; the text beside it is advice for its terminal.
    const QString kind = json::text(result, "api_error");
    if (kind == u"no_credential" || kind == u"authentication_failed")
        return sentence(Trouble::signedOut, program());
    if (kind == u"connection_failed")
        return sentence(Trouble::offline, program());
    if (!kind.isEmpty())
        return sentence(Trouble::refused, program());
    // Without a kind, its text is its own English: for the log.
    log(QStringLiteral("Claude failed: ") + json::text(result, "result"));
    return sentence(Trouble::refused, program());
}

void ClaudeBrain::received(const Json& object) {
    bool skipping = false;
    bool interrupting = false;
    {
        std::lock_guard guard(state_);
        skipping = skip_ > 0;
        if (!heard_) {
            heard_ = true;
            // The exchange takes the request, so an interrupt put off until the program speaks is
            // written once, at the first line heard.
            interrupting = std::exchange(interruptWanted_, false);
        }
    }
    if (interrupting)
        interrupt();
    QString type = json::text(object, "type");
    if (type == u"system") {
        if (json::text(object, "subtype") == u"api_retry" && !skipping)
            retrying();
    } else if (type == u"stream_event") {
        const Json& event = json::object(object, "event");
        const Json& delta = json::object(event, "delta");
        if (json::text(delta, "type") == u"text_delta") {
            QString piece = json::text(delta, "text");
            letters_ += characterCount(piece);
            if (!skipping)
                emitText(piece);
        }
        // A usage count replaces the estimate for the text streamed so far, so letters_ restarts
        // at 0 and nothing is counted twice.
        if (event.contains("usage") && event["usage"].is_object()) {
            taken_ = taken_ + Tokens(0, 0, count(event["usage"], "output_tokens"));
            letters_ = 0;
        }
        QString kind = json::text(event, "type");
        if (kind == u"message_start") {
            const Json& usage = json::object(json::object(event, "message"), "usage");
            taken_ = taken_ + Tokens(plus(count(usage, "input_tokens"), count(usage, "cache_creation_input_tokens")),
                                     count(usage, "cache_read_input_tokens"), 0);
        } else if (kind == u"content_block_stop") {
            // Ends the block's text with a line break, so the next block does not run on from its
            // last word.
            if (!skipping)
                emitText(QStringLiteral("\n"));
        } else if (kind == u"message_delta") {
            // Only end_turn closes the answer early; after another stop reason the stream stays
            // open until the result line. ended_ is set before endStream, so that cancel and the
            // result branch see the turn as answered.
            if (!skipping && json::text(delta, "stop_reason") == u"end_turn") {
                {
                    std::lock_guard guard(state_);
                    ended_ = true;
                }
                endStream();
            }
        }
    } else if (type == u"result") {
        // Text that no usage count covered is charged at one token per three letters: 100 letters
        // add 33.
        taken_ = taken_ + Tokens(0, 0, letters_ / 3);
        Tokens tokens = taken_;
        taken_ = Tokens();
        letters_ = 0;
        reportTokens(tokens);
        bool ended = false, skipped = false;
        {
            std::lock_guard guard(state_);
            skipped = skip_ > 0;
            // Retires the oldest turn. With pending_ 3 and skip_ 2 this result belongs to a left
            // turn and leaves 2 and 1; the next is dropped too, and the one after that is
            // delivered. The floor of 0 absorbs a result no turn is waiting for.
            pending_ = std::max(pending_ - 1, 0);
            if (skipped)
                --skip_;
            else
                ended = std::exchange(ended_, false);
        }
        // A left turn has no reader for its outcome, and an ended one had its stream closed at
        // end_turn, so neither may close a stream here.
        if (skipped || ended)
            return;
        auto isError = object.find("is_error");
        if (isError != object.end() && isError->is_boolean() && isError->get<bool>()) {
            const QString kind = json::text(object, "api_error");
            failTurn(failure(object), kind == u"connection_failed" ? Trouble::offline : Trouble::refused);
        } else {
            endStream();
        }
    }
}

// Leaves the turns written so far, unless they are all left already or the answer is complete and
// only its result is due. Their results still arrive and are counted off in received, so pending_
// stays as it is.
void ClaudeBrain::cancel() {
    {
        std::lock_guard guard(state_);
        if (pending_ == skip_ || ended_)
            return;
        skip_ = pending_;
        if (!heard_) {
            interruptWanted_ = true;
            return;
        }
    }
    interrupt();
}

void ClaudeBrain::interrupt() {
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    writeDetached(Json{{"type", "control_request"}, {"request_id", id.toStdString()}, {"request", {{"subtype", "interrupt"}}}});
}

} // namespace tuvela
