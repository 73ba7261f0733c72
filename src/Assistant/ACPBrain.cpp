/*
 * Drives an agent through JSON-RPC 2.0 requests: open starts the child, greets it and obtains the
 * session id that the later requests carry; start then asks for a model, and turn hands send to
 * openTurn. The text of a turn arrives apart from the answer to its prompt: received passes
 * message chunks on while send still waits for that answer. Both share busy_ and skipping_ with
 * cancel, under state_: busy_ spans one prompt, and skipping_ mutes the rest of a cancelled one.
 */
#include "Assistant/ACPBrain.h"

#include "Kernel/Places.h"
#include "Kernel/TuvelaError.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace tuvela {

namespace {

constexpr int previousTurnLooks = 60;

std::int64_t number(const Json& object, const char* key) { return json::integer(object, key).value_or(0); }

// "[Retry 3/10] …": the agent's note that it tries its service again, sent as a thought.
bool isRetry(const QString& thought) {
    // Anchored at the start, so a thought that mentions a retry further on does not count; leading
    // blanks are allowed.
    static const QRegularExpression retry(QStringLiteral("^\\s*\\[Retry \\d+/\\d+\\]"));
    return retry.match(thought).hasMatch();
}

} // namespace

// Takes the first line where the mark is followed by a slash: `tuvela folder /srv/work` gives
// `/srv/work`, while a relative path is passed over like any other line.
QString ACPBrain::remoteFolder(const QString& output) {
    const QString mark = QStringLiteral("tuvela folder ");
    // A login may print lines of its own first.
    for (QString line : output.split(QLatin1Char('\n'))) {
        // Splitting at LF leaves the CR of a CR LF ending, which would otherwise become part of
        // the path.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(mark) && line.mid(mark.size()).startsWith(QLatin1Char('/')))
            return line.mid(mark.size());
    }
    return {};
}

// Goes with thousandths() returning true, on which Agent::handle scales the points back to pixels;
// the two must change together.
const QString ACPBrain::coordinateNote = QStringLiteral(
    "\n\nThe points and boxes that you write are not pixels but thousandths of the screenshot: x from 0 to 1000 "
    "across its whole width, y from 0 to 1000 down its whole height. The list and [pointer] are in pixels: what is "
    "in the list is best named by its number.");

// Sent once, between the system text and the first request. The same limit is applied in reply,
// which grants permission only to the kinds fetch and search.
const QString ACPBrain::toolsNote = QStringLiteral("\nOf your own tools use only web search and reading web pages.\n\n");

ACPBrain::ACPBrain(Launch launch, QString model, QString system, std::shared_ptr<Clock> clock, BrainTiming timing)
    : JSONBrain(std::move(launch), std::move(clock), timing), model_(std::move(model)),
      system_(std::move(system) + coordinateNote) {}

// Signed in to by the name its settings card shows.
AgentProgram ACPBrain::program() const { return {QStringLiteral("Gemini"), QStringLiteral("Gemini"), place_}; }

// Tries open on a brain of its own; the empty model and system do not matter, since open uses
// neither. Whatever open throws counts as not signed in.
QCoro::Task<bool> ACPBrain::signedIn(Launch launch, std::shared_ptr<Clock> clock, std::chrono::nanoseconds limit) {
    auto probe = std::make_shared<ACPBrain>(std::move(launch), QString(), QString(), std::move(clock));
    bool opened = false;
    try {
        QCoro::Task<void> opening = probe->open(limit);
        co_await std::move(opening);
        opened = true;
    } catch (...) {
    }
    // Reached after success and failure alike, because the catch above lets nothing through.
    probe->stop();
    co_return opened;
}

// The limit holds for each request by itself. With a remote host there are three of them, so 20
// seconds can add up to about 60.
QCoro::Task<void> ACPBrain::open(std::chrono::nanoseconds limit) {
    startChild();
    Json client = {{"name", "tuvela"}, {"version", "0"}};
    Json hello = {{"protocolVersion", 1}, {"clientCapabilities", Json::object()}, {"clientInfo", client}};
    QCoro::Task<Json> greeting = call(QStringLiteral("initialize"), hello, v_, limit);
    co_await std::move(greeting);

    // The folder the agent runs in: here, or the owner's own one on its computer.
    QString folder = QStringLiteral("/tmp");
    if (!host_.isEmpty()) {
        QCoro::Task<Shell::Result> asking = there(QStringLiteral("printf 'tuvela folder %s\\n' \"$PWD\""), std::nullopt, limit);
        const Shell::Result asked = co_await std::move(asking);
        folder = remoteFolder(asked.output);
        // Status 0 is not enough: without a marked absolute path there is no folder to give the
        // session.
        if (asked.status != 0 || folder.isEmpty())
            throw TuvelaError(failedThere(asked, QStringLiteral("finding the work folder")));
    } else if (auto temp = privateTemp(); temp && QFileInfo(*temp + QStringLiteral("/tuvela")).isDir()) {
        // Taken only when it already exists as a folder; otherwise `/tmp` stands.
        folder = *temp + QStringLiteral("/tuvela");
    }
    Json where = {{"cwd", folder.toStdString()}, {"mcpServers", Json::array()}};
    QCoro::Task<Json> opening = call(QStringLiteral("session/new"), where, v_, limit);
    Json opened = co_await std::move(opening);
    session_ = json::text(opened, "sessionId");
    // An answer without an id is a failure too, as prompts and cancels have to name the session.
    if (session_.isEmpty())
        throw TuvelaError(QStringLiteral("Gemini не відкрив сеанс"));
}

QCoro::Task<void> ACPBrain::start() {
    QCoro::Task<void> opening = open(timing_.callTimeout);
    co_await std::move(opening);

    Json choice = {{"sessionId", session_.toStdString()}, {"modelId", model_.toStdString()}};
    try {
        // The agent keeps its own default model when it refuses this one.
        QCoro::Task<Json> choosing = call(QStringLiteral("session/set_model"), choice, v_, timing_.callTimeout);
        co_await std::move(choosing);
    } catch (...) {
    }
}

Chunks ACPBrain::turn(const QString& text, const std::optional<QByteArray>& jpeg) {
    // The closure may outlive this call, so it holds the brain by a shared pointer and the text
    // and picture by value.
    auto self = std::static_pointer_cast<ACPBrain>(shared_from_this());
    // After a cancel this stays true until the old prompt has been answered, so openTurn can tell
    // that the previous turn is not over yet.
    auto busy = [this] {
        std::lock_guard guard(state_);
        return busy_;
    };
    return openTurn(busy, previousTurnLooks, [self, text, jpeg](Current) { return self->send(text, jpeg); });
}

QCoro::Task<void> ACPBrain::send(QString text, std::optional<QByteArray> jpeg) {
    Json blocks = Json::array();
    if (jpeg)
        blocks.push_back(Json{{"type", "image"}, {"mimeType", "image/jpeg"}, {"data", jpeg->toBase64().toStdString()}});
    // The system text travels inside the first prompt only; later turns rely on the session
    // remembering it.
    QString prompt = introduced_ ? text : system_ + toolsNote + text;
    introduced_ = true;
    blocks.push_back(Json{{"type", "text"}, {"text", prompt.toStdString()}});
    {
        // Set before the prompt goes out, because chunks can arrive before the call returns and
        // received drops them while busy_ is false. Clearing skipping_ ends the effect of an
        // earlier cancel.
        std::lock_guard guard(state_);
        busy_ = true;
        skipping_ = false;
    }
    Json params = {{"sessionId", session_.toStdString()}, {"prompt", std::move(blocks)}};
    Json result;
    std::exception_ptr failure;
    try {
        QCoro::Task<Json> prompting = call(QStringLiteral("session/prompt"), params, v_, std::nullopt);
        result = co_await std::move(prompting);
    } catch (...) {
        // Kept until busy_ is cleared below; rethrown at once, it would leave the brain looking
        // busy to the next turn.
        failure = std::current_exception();
    }
    if (failure) {
        {
            std::lock_guard guard(state_);
            busy_ = false;
        }
        std::rethrow_exception(failure);
    }
    const Json& usage = json::object(result, "usage");
    // Tokens written to the cache count as input, cached reads stay apart: 100 input, 20 written,
    // 50 read and 30 output are reported as 120, 50 and 30. A missing field counts as 0.
    reportTokens(Tokens(plus(number(usage, "inputTokens"), number(usage, "cachedWriteTokens")), number(usage, "cachedReadTokens"),
                        number(usage, "outputTokens")));
    bool skipped = false;
    {
        // Copied out under the lock so that endStream runs without holding state_.
        std::lock_guard guard(state_);
        skipped = skipping_;
    }
    if (!skipped)
        endStream();
    // Cleared last, so the brain does not look free before its stream has ended.
    std::lock_guard guard(state_);
    busy_ = false;
}

// Anything but a permission request gets the JSON-RPC error for an unknown method, so the agent is
// not left waiting. A permission is granted only if the tool is of a web kind and an allowing
// option with an id is offered; otherwise the outcome is cancelled.
Json ACPBrain::reply(const Json& request) const {
    Json answer = {{"jsonrpc", "2.0"}, {"id", request["id"]}};
    if (json::text(request, "method") != u"session/request_permission") {
        answer["error"] = Json{{"code", -32601}, {"message", "not supported"}};
        return answer;
    }
    const Json& params = json::object(request, "params");
    QString kind = json::text(json::object(params, "toolCall"), "kind");
    const Json* allowing = nullptr;
    auto options = params.find("options");
    if (options != params.end() && options->is_array())
        for (const auto& option : *options)
            if (json::text(option, "kind").startsWith(u"allow")) {
                allowing = &option;
                break;
            }
    bool webOnly = kind == u"fetch" || kind == u"search";
    if (webOnly && allowing && allowing->contains("optionId"))
        answer["result"] = Json{{"outcome", {{"outcome", "selected"}, {"optionId", (*allowing)["optionId"]}}}};
    else
        answer["result"] = Json{{"outcome", {{"outcome", "cancelled"}}}};
    return answer;
}

bool ACPBrain::answers(const Json& object) const {
    if (!object.contains("method") || object.contains("id"))
        return true; // answers to our requests, and the agent's own requests
    const Json& update = json::object(json::object(object, "params"), "update");
    const QString kind = json::text(update, "sessionUpdate");
    // A retry note comes as a thought but does not count as an answer, since it only says that the
    // agent is still trying.
    if (kind == u"agent_thought_chunk")
        return !isRetry(json::text(json::object(update, "content"), "text"));
    return kind == u"agent_message_chunk" || kind == u"tool_call" || kind == u"tool_call_update" || kind == u"plan";
}

QString ACPBrain::refusal(const Json& error) const {
    // The code says what went wrong; the message is the agent's English. Codes from 400 up are
    // those of the agent's own service; -32000 asks for authentication.
    const auto code = json::integer(error, "code");
    // 401 has to be tested before the 400 range below, which would report it as a plain refusal.
    // By the ranges, 503 reads as offline and 429 as refused; a missing code matches none of them.
    if (code == -32000 || code == 401)
        return sentence(Trouble::signedOut, program());
    if (code && *code >= 500 && *code < 600)
        return sentence(Trouble::offline, program());
    if (code && *code >= 400 && *code < 500)
        return sentence(Trouble::refused, program());
    // Codes outside the ranges, or none at all, get the same general sentence, so the details are
    // kept in the log.
    log(QStringLiteral("Gemini refused: ") + JSONBrain::refusal(error));
    return sentence(Trouble::refused, program());
}

// Sorts by shape, in this order: answers to our own calls, then the agent's requests, which have
// both an id and a method and need a reply, then notifications.
void ACPBrain::received(const Json& object) {
    if (takeAnswer(object))
        return;
    if (object.contains("id") && object.contains("method")) {
        writeDetached(reply(object));
        return;
    }
    const Json& update = json::object(json::object(object, "params"), "update");
    const QString kind = json::text(update, "sessionUpdate");
    if (kind == u"agent_thought_chunk" && isRetry(json::text(json::object(update, "content"), "text"))) {
        bool answering = false;
        {
            std::lock_guard guard(state_);
            answering = busy_ && !skipping_;
        }
        // Told only during a live turn, and after state_ is released.
        if (answering)
            retrying();
        return;
    }
    if (kind != u"agent_message_chunk")
        return;
    {
        std::lock_guard guard(state_);
        // Late chunks of a cancelled prompt, or ones between prompts, must not reach a stream.
        if (skipping_ || !busy_)
            return;
    }
    emitText(json::text(json::object(update, "content"), "text"));
}

void ACPBrain::cancel() {
    {
        std::lock_guard guard(state_);
        if (!busy_ || skipping_)
            return;
        skipping_ = true;
    }
    // v_ has no id, which makes this a notification. The prompt still gets its own answer, and
    // send clears busy_ then; until that happens a second cancel does nothing.
    Json notice = v_;
    notice["method"] = "session/cancel";
    notice["params"] = Json{{"sessionId", session_.toStdString()}};
    writeDetached(std::move(notice));
}

} // namespace tuvela
