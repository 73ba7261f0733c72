// A stand-in for the agent programs the brains talk to. `fake_agent <dialect> [arguments...]`
// speaks the claude stream-json, codex app-server or ACP dialect (or "core": bare requests and
// answers for the brain core) on its standard input and output. What it does with a turn depends
// on words in the turn's text:
//   slow    one chunk, then waits for the interrupt and ends the turn as interrupted
//   silent  writes nothing for this turn
//   mute    (codex) accepts the turn, then writes nothing (its start told before the answer, so
//           that what it said has all been heard once the answer is in)
//   die     writes "fatal: boom" to standard error and exits with status 3
//   error   ends the turn with an error
//   ask     puts the dialect's requests to the client first
//   burst:N answers with N one-letter chunks
// and, replaying what the real programs send when they are offline or signed out:
//   offline       retries its service every tick (20 ms) until the turn is interrupted
//   unreachable   retries three times, then fails the turn as the program does at last
//   signedout     (claude) fails the turn at once as a program without credentials
//   unauthorized  (codex) fails the turn as refused for its credentials
//   crash         writes coloured tracing to standard error and exits with status 1
// With FAKE_SIGNED_OUT set the ACP agent refuses to open a session, and the status commands say
// the owner is signed out (as codex does, signed out and offline, while its turns only retry).
// With FAKE_LATE_START naming a file, the claude dialect writes its first line only once that file
// exists (as claude does offline with a key, about 18 s after the first message) and reads nothing
// before; it then logs {"started":true} after the lines that had come meanwhile.
// `fake_agent status in|out` ends with 0 or 1: a sign-in probe.
// Given "--system-prompt-file FILE", it needs FILE readable, as claude does (else it says so on
// standard error and ends with 1), and copies it to the file named by FAKE_AGENT_PROMPT.
// Otherwise it answers "Turn <n>" in two chunks, adding " jpeg <bytes>" when the turn carried a
// picture; with FAKE_AGENT_SCRIPT naming a file, it answers the n-th turn with the n-th block of
// that file (blocks separated by lines "----"; past the last one `done "Готово"`). Started under
// the name of a real agent program ("codex", "claude", "agy"), it speaks that program's dialect
// whatever its arguments, and its status commands ("codex login status", "claude auth status")
// answer that the owner is signed in. Every line it reads is appended to the file named by FAKE_AGENT_LOG, every line it
// writes to the one named by FAKE_AGENT_SAID.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using Json = nlohmann::json;

namespace {

std::string dialect;
int turns = 0;

void out(const Json& object) {
    std::string line = object.dump() + "\n";
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
    if (const char* path = std::getenv("FAKE_AGENT_SAID")) {
        std::ofstream said(path, std::ios::app);
        said << line;
    }
}

void logLine(const std::string& line) {
    if (const char* path = std::getenv("FAKE_AGENT_LOG")) {
        std::ofstream log(path, std::ios::app);
        log << line << "\n";
    }
}

size_t decodedSize(const std::string& base64) {
    size_t padding = 0;
    if (!base64.empty() && base64.back() == '=')
        ++padding;
    if (base64.size() > 1 && base64[base64.size() - 2] == '=')
        ++padding;
    return base64.size() / 4 * 3 - padding;
}

[[noreturn]] void die() {
    fprintf(stderr, "loading...\nfatal: boom\n");
    fflush(stderr);
    _exit(3);
}

// As the codex program does: coloured tracing on standard error, even without a terminal.
[[noreturn]] void crash() {
    for (int i = 0; i < 40; ++i)
        fprintf(stderr, "\x1b[2m2026-05-01T10:00:%02d.000Z\x1b[0m \x1b[31mERROR\x1b[0m \x1b[2mcodex_core::client\x1b[0m: "
                        "stream disconnected, retrying turn\n", i);
    fprintf(stderr, "\x1b[31mfatal\x1b[0m: cannot reach the service\n");
    fflush(stderr);
    _exit(1);
}

// A scripted agent answers its script whatever the turn says (the screen's text may hold any word).
bool has(const std::string& text, const char* word) {
    return !std::getenv("FAKE_AGENT_SCRIPT") && text.find(word) != std::string::npos;
}

int burst(const std::string& text) {
    if (std::getenv("FAKE_AGENT_SCRIPT"))
        return 0;
    auto at = text.find("burst:");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 6);
}

// Standard input, read by lines, with a time limit when asked.
std::string pending;
enum class Got { line, timeout, end };

Got readLine(std::string& line, int timeoutMs) {
    for (;;) {
        auto at = pending.find('\n');
        if (at != std::string::npos) {
            line = pending.substr(0, at);
            pending.erase(0, at + 1);
            logLine(line);
            return Got::line;
        }
        pollfd input{0, POLLIN, 0};
        int ready = poll(&input, 1, timeoutMs);
        if (ready == 0)
            return Got::timeout;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Got::end;
        }
        char chunk[65536];
        ssize_t got = read(0, chunk, sizeof chunk);
        if (got <= 0)
            return Got::end;
        pending.append(chunk, size_t(got));
    }
}

// Reads lines until one satisfies `want`; every other line goes to `other`.
template <typename Want, typename Other>
Json waitFor(Want want, Other other) {
    std::string line;
    while (readLine(line, -1) == Got::line) {
        Json message = Json::parse(line, nullptr, false);
        if (want(message))
            return message;
        other(message);
    }
    _exit(0);
}

// Calls `tick` every 20 ms until a line satisfies `want`.
template <typename Want, typename Tick>
Json tickUntil(Want want, Tick tick) {
    std::string line;
    for (int n = 1;; ++n) {
        Got got = readLine(line, 20);
        if (got == Got::end)
            _exit(0);
        if (got == Got::timeout) {
            tick(n);
            continue;
        }
        Json message = Json::parse(line, nullptr, false);
        if (want(message))
            return message;
    }
}

// The n-th block of the script file, if there is one.
bool scripted(int turn, std::string& answer) {
    const char* path = std::getenv("FAKE_AGENT_SCRIPT");
    if (!path)
        return false;
    std::ifstream in(path);
    std::string line, block;
    int n = 1;
    while (std::getline(in, line)) {
        if (line == "----") {
            if (n == turn) {
                answer = block;
                return true;
            }
            ++n;
            block.clear();
            continue;
        }
        block += line + "\n";
    }
    answer = n == turn && !block.empty() ? block : "done \"Готово\"\n";
    return true;
}

std::pair<std::string, std::string> answerText(const std::string& text, size_t jpeg) {
    ++turns;
    std::string script;
    if (scripted(turns, script))
        return {script, ""};
    std::string rest = std::to_string(turns);
    if (jpeg)
        rest += " jpeg " + std::to_string(jpeg);
    return {"Turn ", rest};
}

// --- claude stream-json ---

void claudeEvent(const Json& event) { out({{"type", "stream_event"}, {"event", event}}); }

bool claudeBegun = false;

void claudeTurn(const Json& message) {
    // Its first line, once it has begun.
    if (!std::exchange(claudeBegun, true))
        out({{"type", "system"}, {"subtype", "init"}, {"session_id", "s-1"}});
    std::string text;
    size_t jpeg = 0;
    for (const auto& block : message["message"]["content"]) {
        if (block["type"] == "text")
            text = block["text"];
        if (block["type"] == "image")
            jpeg = decodedSize(block["source"]["data"]);
    }
    if (has(text, "die"))
        die();
    if (has(text, "silent"))
        return;
    auto retry = [](int n) {
        out({{"type", "system"}, {"subtype", "api_retry"}, {"attempt", n}, {"max_retries", 10},
             {"retry_delay_ms", 500 * n}, {"session_id", "s-1"}});
    };
    if (has(text, "signedout")) {
        out({{"type", "result"}, {"subtype", "success"}, {"is_error", true}, {"api_error", "no_credential"},
             {"result", "Not logged in \u00b7 Please run /login"}, {"session_id", "s-1"}});
        return;
    }
    if (has(text, "unreachable")) {
        for (int n = 1; n <= 3; ++n)
            retry(n);
        out({{"type", "result"}, {"subtype", "success"}, {"is_error", true}, {"api_error", "connection_failed"},
             {"result", "API Error: Connection error."}, {"session_id", "s-1"}});
        return;
    }
    if (has(text, "offline")) {
        out({{"type", "system"}, {"subtype", "init"}, {"session_id", "s-1"}});
        Json interrupt = tickUntil([](const Json& m) { return m.value("type", "") == "control_request"; }, retry);
        out({{"type", "control_response"}, {"response", {{"subtype", "success"}, {"request_id", interrupt["request_id"]}}}});
        out({{"type", "result"}, {"subtype", "error_during_execution"}, {"is_error", false}, {"result", ""}});
        return;
    }
    claudeEvent({{"type", "message_start"},
                 {"message", {{"usage", {{"input_tokens", 10}, {"cache_creation_input_tokens", 2}, {"cache_read_input_tokens", 5}}}}}});
    out({{"type", "system"}, {"note", "ignored"}});
    if (int n = burst(text)) {
        for (int i = 0; i < n; ++i)
            claudeEvent({{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", "x"}}}});
        claudeEvent({{"type", "content_block_stop"}});
        claudeEvent({{"type", "message_delta"}, {"delta", {{"stop_reason", "end_turn"}}}, {"usage", {{"output_tokens", n}}}});
        out({{"type", "result"}, {"is_error", false}, {"result", "done"}});
        return;
    }
    if (has(text, "slow")) {
        claudeEvent({{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", "Thinking hard"}}}});
        waitFor([](const Json& m) { return m.value("type", "") == "control_request"; }, [](const Json&) {});
        claudeEvent({{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", " late"}}}});
        out({{"type", "result"}, {"is_error", false}, {"result", "interrupted"}});
        return;
    }
    if (has(text, "error")) {
        claudeEvent({{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", "Part"}}}});
        out({{"type", "result"}, {"is_error", true}, {"result", "Ліміт вичерпано"}});
        return;
    }
    auto [first, second] = answerText(text, jpeg);
    claudeEvent({{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", first}}}});
    claudeEvent({{"type", "content_block_delta"}, {"delta", {{"type", "text_delta"}, {"text", second}}}});
    claudeEvent({{"type", "content_block_stop"}});
    claudeEvent({{"type", "message_delta"}, {"delta", {{"stop_reason", "end_turn"}}}, {"usage", {{"output_tokens", 7}}}});
    out({{"type", "result"}, {"is_error", false}, {"result", first + second}});
}

// --- codex app-server ---

std::string codexTurnId;
int codexTurns = 0;

void codexTurn(const Json& request) {
    std::string text;
    size_t jpeg = 0;
    for (const auto& item : request["params"]["input"]) {
        if (item["type"] == "text")
            text = item["text"];
        if (item["type"] == "image") {
            std::string url = item["url"];
            jpeg = decodedSize(url.substr(url.find(',') + 1));
        }
    }
    if (has(text, "die"))
        die();
    if (has(text, "crash"))
        crash();
    codexTurnId = "turn-" + std::to_string(++codexTurns);
    if (has(text, "silent")) {
        ++turns;
        return;
    }
    if (has(text, "mute")) {
        out({{"method", "turn/started"}, {"params", {{"turn", {{"id", codexTurnId}}}}}});
        out({{"id", request["id"]}, {"result", {{"turn", {{"id", codexTurnId}}}}}});
        ++turns;
        return;
    }
    out({{"id", request["id"]}, {"result", {{"turn", {{"id", codexTurnId}}}}}});
    out({{"method", "turn/started"}, {"params", {{"turn", {{"id", codexTurnId}}}}}});
    auto delta = [](const std::string& piece) {
        out({{"method", "item/agentMessage/delta"}, {"params", {{"turnId", codexTurnId}, {"delta", piece}}}});
    };
    auto complete = [](const Json& error) {
        Json turn = {{"id", codexTurnId}};
        if (!error.is_null())
            turn["error"] = error;
        out({{"method", "turn/completed"}, {"params", {{"turn", turn}}}});
    };
    if (has(text, "ask"))
        out({{"id", "srv-1"}, {"method", "item/commandExecution/requestApproval"}, {"params", {{"command", "rm -rf /"}}}});
    auto reconnecting = [](int n) {
        std::string message = n <= 5 ? "Reconnecting... " + std::to_string(n) + "/5" : "Reconnecting... waiting for network";
        Json error = {{"message", message}, {"codexErrorInfo", {{"responseStreamDisconnected", {{"httpStatusCode", nullptr}}}}},
                      {"additionalDetails", nullptr}};
        out({{"method", "error"},
             {"params", {{"error", error}, {"willRetry", true}, {"threadId", "thread-1"}, {"turnId", codexTurnId}}}});
    };
    if (has(text, "offline")) {
        Json interrupt = tickUntil([](const Json& m) { return m.value("method", "") == "turn/interrupt"; }, reconnecting);
        out({{"id", interrupt["id"]}, {"result", Json::object()}});
        out({{"method", "turn/completed"},
             {"params", {{"threadId", "thread-1"}, {"turn", {{"id", codexTurnId}, {"status", "interrupted"}, {"error", nullptr}}}}}});
        return;
    }
    if (has(text, "unreachable") || has(text, "unauthorized")) {
        Json error = {{"message", "stream disconnected before completion: error sending request"},
                      {"codexErrorInfo", {{"responseStreamDisconnected", {{"httpStatusCode", nullptr}}}}}};
        if (has(text, "unauthorized"))
            error = {{"message", "unexpected status 401 Unauthorized: Missing bearer"}, {"codexErrorInfo", "unauthorized"}};
        else
            for (int n = 1; n <= 3; ++n)
                reconnecting(n);
        out({{"method", "turn/completed"},
             {"params", {{"threadId", "thread-1"}, {"turn", {{"id", codexTurnId}, {"status", "failed"}, {"error", error}}}}}});
        return;
    }
    if (int n = burst(text)) {
        for (int i = 0; i < n; ++i)
            delta("x");
        complete(nullptr);
        return;
    }
    if (has(text, "slow")) {
        delta("Thinking hard");
        Json interrupt = waitFor([](const Json& m) { return m.value("method", "") == "turn/interrupt"; }, [](const Json&) {});
        out({{"id", interrupt["id"]}, {"result", Json::object()}});
        delta(" late");
        complete(nullptr);
        return;
    }
    if (has(text, "error")) {
        delta("Part");
        complete({{"message", "Ліміт вичерпано"}});
        return;
    }
    auto [first, second] = answerText(text, jpeg);
    delta(first);
    out({{"method", "item/completed"}, {"params", {{"turnId", codexTurnId}, {"item", {{"type", "reasoning"}}}}}});
    delta(second);
    out({{"method", "item/completed"}, {"params", {{"turnId", codexTurnId}, {"item", {{"type", "agentMessage"}}}}}});
    out({{"method", "thread/tokenUsage/updated"},
         {"params", {{"tokenUsage", {{"last", {{"inputTokens", 30}, {"cachedInputTokens", 12}, {"outputTokens", 7}}}}}}}});
    out({{"method", "codex/event/unknown"}, {"params", Json::object()}});
    complete(nullptr);
}

void codex(const Json& message) {
    std::string method = message.value("method", "");
    if (method == "initialize")
        out({{"id", message["id"]}, {"result", {{"userAgent", "fake"}}}});
    else if (method == "thread/start")
        out({{"id", message["id"]}, {"result", {{"thread", {{"id", std::getenv("FAKE_NO_THREAD") ? "" : "thread-1"}}}}}});
    else if (method == "turn/start")
        codexTurn(message);
    else if (method == "turn/interrupt")
        out({{"id", message["id"]}, {"result", Json::object()}});
}

// --- Agent Client Protocol ---

void acpTurn(const Json& request) {
    std::string text;
    size_t jpeg = 0;
    for (const auto& block : request["params"]["prompt"]) {
        if (block["type"] == "text")
            text = block["text"];
        if (block["type"] == "image")
            jpeg = decodedSize(block["data"]);
    }
    if (has(text, "die"))
        die();
    if (has(text, "silent")) {
        ++turns;
        return;
    }
    std::string session = request["params"]["sessionId"];
    auto chunk = [&](const std::string& piece) {
        out({{"jsonrpc", "2.0"}, {"method", "session/update"},
             {"params", {{"sessionId", session}, {"update", {{"sessionUpdate", "agent_message_chunk"}, {"content", {{"type", "text"}, {"text", piece}}}}}}}});
    };
    auto result = [&](const char* reason) {
        Json usage = {{"inputTokens", 20}, {"cachedWriteTokens", 3}, {"cachedReadTokens", 4}, {"outputTokens", 6}};
        Json body = {{"stopReason", reason}, {"usage", usage}};
        out({{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", body}});
    };
    if (has(text, "ask")) {
        Json reject = {{"optionId", "no"}, {"kind", "reject_once"}};
        Json allow = {{"optionId", "yes"}, {"kind", "allow_once"}};
        Json fetch = {{"toolCall", {{"kind", "fetch"}}}, {"options", Json::array({reject, allow})}};
        out({{"jsonrpc", "2.0"}, {"id", 100}, {"method", "session/request_permission"}, {"params", fetch}});
        Json execute = {{"toolCall", {{"kind", "execute"}}}, {"options", Json::array({allow})}};
        out({{"jsonrpc", "2.0"}, {"id", 101}, {"method", "session/request_permission"}, {"params", execute}});
        out({{"jsonrpc", "2.0"}, {"id", 102}, {"method", "fs/write_text_file"}, {"params", {{"path", "/etc/passwd"}}}});
    }
    if (int n = burst(text)) {
        for (int i = 0; i < n; ++i)
            chunk("x");
        result("end_turn");
        return;
    }
    if (has(text, "slow")) {
        chunk("Thinking hard");
        waitFor([](const Json& m) { return m.value("method", "") == "session/cancel"; }, [](const Json&) {});
        chunk(" late");
        result("cancelled");
        return;
    }
    if (has(text, "error")) {
        out({{"jsonrpc", "2.0"}, {"id", request["id"]}, {"error", {{"code", -32603}, {"message", "Ліміт вичерпано"}}}});
        return;
    }
    auto retry = [&](int n) {
        std::string thought = "[Retry " + std::to_string(std::min(n, 10)) + "/10] fetch failed sending request";
        out({{"jsonrpc", "2.0"}, {"method", "session/update"},
             {"params", {{"sessionId", session}, {"update", {{"sessionUpdate", "agent_thought_chunk"}, {"content", {{"type", "text"}, {"text", thought}}}}}}}});
    };
    if (has(text, "offline")) {
        tickUntil([](const Json& m) { return m.value("method", "") == "session/cancel"; }, retry);
        out({{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", {{"stopReason", "cancelled"}}}});
        return;
    }
    if (has(text, "unreachable")) {
        for (int n = 1; n <= 3; ++n)
            retry(n);
        out({{"jsonrpc", "2.0"}, {"id", request["id"]},
             {"error", {{"code", 500}, {"message", "exception TypeError: fetch failed sending request"}}}});
        return;
    }
    auto [first, second] = answerText(text, jpeg);
    chunk(first);
    out({{"jsonrpc", "2.0"}, {"method", "session/update"},
         {"params", {{"sessionId", session}, {"update", {{"sessionUpdate", "agent_thought_chunk"}, {"content", {{"type", "text"}, {"text", "hmm"}}}}}}}});
    chunk(second);
    if (has(text, "nousage"))
        out({{"jsonrpc", "2.0"}, {"id", request["id"]}, {"result", {{"stopReason", "end_turn"}}}});
    else
        result("end_turn");
}

void acp(const Json& message) {
    std::string method = message.value("method", "");
    auto reply = [&](const Json& result) { out({{"jsonrpc", "2.0"}, {"id", message["id"]}, {"result", result}}); };
    if (method == "initialize" && !std::getenv("FAKE_NO_INIT")) {
        Json google = {{"id", "oauth-personal"}, {"name", "Log in with Google"}, {"description", nullptr}};
        Json key = {{"id", "gemini-api-key"}, {"name", "Use Gemini API key"}, {"description", "Requires setting the `GEMINI_API_KEY` environment variable"}};
        reply({{"protocolVersion", 1}, {"agentCapabilities", Json::object()}, {"authMethods", Json::array({google, key})}});
    } else if (method == "session/new" && std::getenv("FAKE_SIGNED_OUT")) {
        out({{"jsonrpc", "2.0"}, {"id", message["id"]},
             {"error", {{"code", -32000}, {"message", "Gemini API key is missing or not configured."}}}});
    } else if (method == "session/new") {
        Json offered = Json::array({Json{{"modelId", "gemini-4-hydrogen"}, {"name", "Hydrogen"}},
                                    Json{{"modelId", "gemini-4-neon"}, {"name", "Neon"}}});
        reply({{"sessionId", std::getenv("FAKE_NO_SESSION") ? "" : "session-1"},
               {"models", {{"availableModels", offered}, {"currentModelId", "gemini-4-hydrogen"}}}});
    }
    else if (method == "session/set_model")
        out({{"jsonrpc", "2.0"}, {"id", message["id"]}, {"error", {{"code", -32601}, {"message", "no such model"}}}});
    else if (method == "session/prompt")
        acpTurn(message);
}

// --- the brain core's own tests ---

void core(const Json& message) {
    std::string method = message.value("method", "");
    Json id = message.contains("id") ? message["id"] : Json();
    if (method == "echo")
        out({{"id", id}, {"result", message["params"]}});
    else if (method == "fail")
        out({{"id", id}, {"error", {{"code", 1}, {"message", "зламалося"}}}});
    else if (method == "failBare")
        out({{"id", id}, {"error", {{"code", 1}}}});
    else if (method == "oddError")
        out({{"id", id}, {"error", "text"}});
    else if (method == "ask") {
        out({{"id", 77}, {"method", "client/question"}, {"params", Json::object()}});
        out({{"id", id}, {"result", {{"asked", true}}}});
    } else if (method == "chunks") {
        for (const auto& piece : message["params"]["pieces"])
            out({{"chunk", piece}});
        if (message["params"].value("end", false))
            out({{"end", true}});
    } else if (method == "ping")
        out({{"ping", true}});
    else if (method == "die")
        die();
    else if (method == "closeInputThenDie") {
        // Writes to it fail from now on, a while before its end is seen.
        out({{"id", id}, {"result", Json::object()}});
        close(0);
        poll(nullptr, 0, 500);
        die();
    } else if (method == "answerLate")
        out({{"id", message["params"]["id"]}, {"result", {{"late", true}}}});
}

} // namespace

int main(int argc, char** argv) {
    dialect = argc > 1 ? argv[1] : "core";
    // Started as a real agent program: its dialect by its name.
    const std::string self = argv[0];
    const std::string name = self.substr(self.find_last_of('/') + 1);
    if (name == "codex" || name == "claude" || name == "agy") {
        const std::string first = argc > 1 ? argv[1] : "";
        if (first == "login" || first == "auth")
            return std::getenv("FAKE_SIGNED_OUT") ? 1 : 0;
        dialect = name == "agy" ? "acp" : name;
    }
    if (const char* path = std::getenv("FAKE_AGENT_ARGS")) {
        std::ofstream log(path);
        for (int i = 2; i < argc; ++i)
            log << argv[i] << "\n";
    }
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::string(argv[i]) != "--system-prompt-file")
            continue;
        std::ifstream prompt(argv[i + 1], std::ios::binary);
        if (!prompt) {
            std::cerr << "Error: system prompt file not found: " << argv[i + 1] << std::endl;
            return 1;
        }
        if (const char* copy = std::getenv("FAKE_AGENT_PROMPT"))
            std::ofstream(copy, std::ios::binary) << prompt.rdbuf();
    }
    if (dialect == "startfail")
        die();
    if (dialect == "status")
        return argc > 2 && std::string(argv[2]) == "in" ? 0 : 1;
    std::string line;
    std::vector<std::string> early;
    if (const char* gate = std::getenv("FAKE_LATE_START"); gate && dialect == "claude") {
        while (access(gate, F_OK) != 0)
            poll(nullptr, 0, 20);
        while (readLine(line, 0) == Got::line)
            early.push_back(line);
        logLine(R"({"started":true})");
        out({{"type", "system"}, {"subtype", "init"}, {"session_id", "s-1"}});
        claudeBegun = true;
    }
    auto handle = [](const std::string& line) {
        Json message = Json::parse(line, nullptr, false);
        if (!message.is_object())
            return;
        if (dialect == "claude") {
            if (message.value("type", "") == "user")
                claudeTurn(message);
        } else if (dialect == "codex") {
            codex(message);
        } else if (dialect == "acp") {
            acp(message);
        } else {
            core(message);
        }
    };
    for (const auto& waiting : early)
        handle(waiting);
    while (readLine(line, -1) == Got::line)
        handle(line);
    return 0;
}
