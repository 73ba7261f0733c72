/*
 * Talks JSON-RPC with a codex app server: start shakes hands and opens one thread, turn and send
 * start a turn on it, and received makes text, token counts and the end of the stream from the
 * server's notices. Turns are told apart by id. activeTurn_ is the one now running, and ignored_
 * holds the ids whose output no longer counts, cancelled and finished alike. state_ guards both
 * together with thread_, since send, cancel and received may run on different threads.
 */
#include "Assistant/CodexBrain.h"

#include "Kernel/TuvelaError.h"

namespace tuvela {

namespace {

constexpr int previousTurnLooks = 40;

std::int64_t count(const Json& object, const char* key) { return json::integer(object, key).value_or(0); }

// Some notices carry the id as "turnId" and others inside a "turn" object, so both are tried;
// without either the id is empty.
QString turnOf(const Json& params) {
    auto it = params.find("turnId");
    if (it != params.end() && it->is_string())
        return QString::fromStdString(it->get<std::string>());
    const Json& turn = json::object(params, "turn");
    auto id = turn.find("id");
    if (id != turn.end() && id->is_string())
        return QString::fromStdString(id->get<std::string>());
    return {};
}

// The kind of a turn's error: "codexErrorInfo" is a name, or an object named by its one key.
QString errorKind(const Json& error) {
    auto info = error.find("codexErrorInfo");
    if (info == error.end())
        return {};
    QString name;
    if (info->is_string())
        name = QString::fromStdString(info->get<std::string>());
    else if (info->is_object() && !info->empty())
        name = QString::fromStdString(info->begin().key());
    // Case and underscores are dropped so that httpConnectionFailed and http_connection_failed
    // both match the one spelling that failure compares with.
    return name.toLower().remove(u'_');
}

} // namespace

CodexBrain::CodexBrain(QString model, Effort effort, QString system, Launch launch, std::shared_ptr<Clock> clock,
                       BrainTiming timing)
    : JSONBrain(std::move(launch), std::move(clock), timing), model_(std::move(model)), effort_(effort),
      system_(std::move(system)) {}

QStringList CodexBrain::arguments() {
    return {QStringLiteral("app-server"),
            QStringLiteral("-c"), QStringLiteral("mcp_servers={}"),
            QStringLiteral("-c"), QStringLiteral("web_search=\"live\""),
            QStringLiteral("-c"), QStringLiteral("features.apps=false"),
            QStringLiteral("-c"), QStringLiteral("features.plugins=false"),
            QStringLiteral("-c"), QStringLiteral("features.shell_tool=false")};
}

QCoro::Task<void> CodexBrain::start() {
    startChild();
    Json client = {{"name", "tuvela"}, {"title", "Tuvela"}, {"version", "0"}};
    Json hello = {{"clientInfo", client}};
    Json extra = Json::object();
    // The server expects initialize to be answered and initialized to be sent before other
    // requests, so the order of these steps is fixed.
    QCoro::Task<Json> greeting = call(QStringLiteral("initialize"), hello, extra, timing_.callTimeout);
    co_await std::move(greeting);
    Json initialized = {{"method", "initialized"}};
    QCoro::Task<void> notice = write(initialized);
    co_await std::move(notice);
    Json params = {{"model", model_.toStdString()},      {"ephemeral", true},
                   {"sandbox", "read-only"},             {"approvalPolicy", "never"},
                   {"serviceTier", "priority"},          {"baseInstructions", system_.toStdString()}};
    // Model and system prompt are set for the thread here; later turns send only the effort and
    // the input.
    QCoro::Task<Json> opening = call(QStringLiteral("thread/start"), params, extra, timing_.callTimeout);
    Json answer = co_await std::move(opening);
    QString thread = json::text(json::object(answer, "thread"), "id");
    if (thread.isEmpty())
        throw TuvelaError(QStringLiteral("Codex не відкрив сеанс"));
    std::lock_guard guard(state_);
    thread_ = thread;
}

Chunks CodexBrain::turn(const QString& text, const std::optional<QByteArray>& jpeg) {
    auto self = std::static_pointer_cast<CodexBrain>(shared_from_this());
    // A cancelled turn keeps activeTurn_ set until the server reports it completed, so until then
    // it still counts as busy.
    auto busy = [this] {
        std::lock_guard guard(state_);
        return !activeTurn_.isEmpty();
    };
    return openTurn(busy, previousTurnLooks, [self, text, jpeg](Current current) { return self->send(text, jpeg, current); });
}

QCoro::Task<void> CodexBrain::send(QString text, std::optional<QByteArray> jpeg, Current current) {
    Json input = Json::array();
    input.push_back(Json{{"type", "text"}, {"text", text.toStdString()}});
    if (jpeg) {
        std::string url = "data:image/jpeg;base64," + jpeg->toBase64().toStdString();
        input.push_back(Json{{"type", "image"}, {"url", std::move(url)}});
    }
    QString thread;
    {
        std::lock_guard guard(state_);
        thread = thread_;
    }
    Json params = {{"threadId", thread.toStdString()}, {"effort", tuvela::text(effort_).toStdString()}, {"input", std::move(input)}};
    Json extra = Json::object();
    QCoro::Task<Json> starting = call(QStringLiteral("turn/start"), params, extra, timing_.callTimeout);
    Json answer = co_await std::move(starting);
    QString id = json::text(json::object(answer, "turn"), "id");
    {
        std::lock_guard guard(state_);
        // The reading thread may have seen the whole turn before this answer is handled. Its id is
        // then in ignored_, and setting it active would leave the brain busy with a turn that has
        // already ended.
        if (!ignored_.contains(id))
            activeTurn_ = id;
    }
    // The reader left while the turn was on its way: nothing has interrupted it yet.
    if (!current())
        cancel();
}

AgentProgram CodexBrain::program() const { return {QStringLiteral("Codex"), QStringLiteral("codex"), place_}; }

bool CodexBrain::answers(const Json& object) const {
    // The turn's own items and events are its answer; "error" (reconnecting, waiting for the
    // network) and the server's other notices are not.
    if (!object.contains("method"))
        return true;
    const QString method = json::text(object, "method");
    return method.startsWith(u"item/") || method.startsWith(u"turn/") || method.startsWith(u"thread/tokenUsage/");
}

QString CodexBrain::failure(const Json& error) const {
    const QString kind = errorKind(error);
    if (kind == u"unauthorized")
        return sentence(Trouble::signedOut, program());
    if (kind == u"httpconnectionfailed" || kind == u"responsestreamconnectionfailed" ||
        kind == u"responsestreamdisconnected" || kind == u"responsetoomanyfailedattempts")
        return sentence(Trouble::offline, program());
    if (!kind.isEmpty())
        return sentence(Trouble::refused, program());
    log(QStringLiteral("Codex failed: ") + json::text(error, "message"));
    return sentence(Trouble::refused, program());
}

void CodexBrain::received(const Json& object) {
    // Replies to call are consumed first; what remains is a notice or a request of the server.
    if (takeAnswer(object))
        return;
    const Json& params = json::object(object, "params");
    QString turn = turnOf(params);
    QString method = json::text(object, "method");
    // Takes state_ itself, so it must not be called where the lock is held; those branches ask
    // ignored_ directly.
    auto ignored = [&] {
        std::lock_guard guard(state_);
        return ignored_.contains(turn);
    };
    if (method == u"error") {
        // While it retries, the turn stays open; the owner hears of it once.
        auto again = params.find("willRetry");
        if (again != params.end() && again->is_boolean() && again->get<bool>() && !ignored())
            retrying();
    } else if (method == u"turn/started") {
        std::lock_guard guard(state_);
        // This notice and the answer in send race, and whichever comes first marks the turn
        // active; the check keeps a cancelled turn from coming back.
        if (!ignored_.contains(turn))
            activeTurn_ = turn;
    } else if (method == u"item/agentMessage/delta") {
        if (!ignored())
            emitText(json::text(params, "delta"));
    } else if (method == u"item/completed") {
        if (!ignored() && json::text(json::object(params, "item"), "type") == u"agentMessage")
            emitText(QStringLiteral("\n"));
    } else if (method == u"thread/tokenUsage/updated") {
        const Json& last = json::object(json::object(params, "tokenUsage"), "last");
        std::int64_t cached = count(last, "cachedInputTokens");
        // inputTokens includes the cached ones: 1000 with 800 cached is reported as 200 and 800.
        // Cancelled turns are counted too, as ignored_ is not asked here.
        reportTokens(Tokens(minus(count(last, "inputTokens"), cached), cached, count(last, "outputTokens")));
    } else if (method == u"turn/completed") {
        bool already = false;
        {
            std::lock_guard guard(state_);
            already = ignored_.contains(turn);
            // A finished turn joins ignored_ as well, which drops its late deltas and stops send
            // from marking it active. activeTurn_ is cleared only if it is this turn, so a late
            // completion leaves a newer turn running.
            ignored_.insert(turn);
            if (activeTurn_ == turn)
                activeTurn_.clear();
        }
        if (already)
            return;
        const Json& error = json::object(json::object(params, "turn"), "error");
        auto message = error.find("message");
        if (message != error.end() && message->is_string()) {
            // failure gives only a sentence, so comparing it with the offline one recovers the
            // kind of trouble.
            const QString told = failure(error);
            failTurn(told, told == sentence(Trouble::offline, program()) ? Trouble::offline : Trouble::refused);
        }
        else
            endStream();
    } else if (object.contains("id") && object.contains("method")) {
        // A request from the server expects a reply; -32601, JSON-RPC's "method not found", tells
        // it that none of substance will come.
        Json refusal = {{"code", -32601}, {"message", "not supported"}};
        writeDetached(Json{{"id", object["id"]}, {"error", std::move(refusal)}});
    }
}

void CodexBrain::cancel() {
    QString thread, turn;
    {
        std::lock_guard guard(state_);
        if (activeTurn_.isEmpty())
            return;
        // Ignored at once, so text already on its way is dropped before the server learns of the
        // interrupt.
        ignored_.insert(activeTurn_);
        thread = thread_;
        turn = activeTurn_;
    }
    auto self = std::static_pointer_cast<CodexBrain>(shared_from_this());
    background([self, thread, turn] { return interrupt(self, thread, turn); });
}

// Runs on after cancel has returned, so self and the ids are taken by value and live in the
// coroutine while the answer is awaited. A failure is swallowed: the turn's output is already
// ignored.
QCoro::Task<void> CodexBrain::interrupt(std::shared_ptr<CodexBrain> self, QString thread, QString turn) {
    Json params = {{"threadId", thread.toStdString()}, {"turnId", turn.toStdString()}};
    Json extra = Json::object();
    try {
        QCoro::Task<Json> asking = self->call(QStringLiteral("turn/interrupt"), params, extra, self->timing_.callTimeout);
        co_await std::move(asking);
    } catch (...) {
    }
}

} // namespace tuvela
