/*
 * Ties each kind of brain to its stored text, title, models and program, checks whether that
 * program is installed and signed in, and builds the brain. The local checks start from programOf:
 * a kind without a program passes both. An empty probe sends the sign-in check to
 * ACPBrain::signedIn, any other to statusSaysSignedIn, which make also gives to the codex brain
 * for asking later, here or on its host.
 */
#include "Assistant/BrainKind.h"

#include "Assistant/ACPBrain.h"
#include "Assistant/ClaudeBrain.h"
#include "Assistant/CodexBrain.h"
#include "Assistant/KeyBrain.h"
#include "Kernel/TuvelaError.h"
#include "ProcessKit/Launch.h"
#include "ProcessKit/Shell.h"

namespace tuvela {

namespace {

// The program a kind runs, when it runs one, and the probe that says the owner is signed in.
struct Program {
    QString name;
    // Arguments of the status command; left empty, they make isSignedIn try to open a session
    // instead.
    QStringList probe;
};

// make spells the program names out again, so a changed name has to change there too. The name
// need not equal the kind's text: gemini runs `agy`.
std::optional<Program> programOf(BrainKind kind) {
    switch (kind) {
    case BrainKind::codex: return Program{QStringLiteral("codex"), {QStringLiteral("login"), QStringLiteral("status")}};
    case BrainKind::claude: return Program{QStringLiteral("claude"), {QStringLiteral("auth"), QStringLiteral("status")}};
    case BrainKind::gemini: return Program{QStringLiteral("agy"), {}};
    case BrainKind::openrouter: return std::nullopt;
    }
    return std::nullopt;
}

// In seconds, as passed to Shell::run; isSignedIn converts it for ACPBrain.
constexpr double probeTimeout = 20;

// Declared ahead for isSignedIn; the definition further down belongs to the same unnamed
// namespace.
QCoro::Task<bool> statusSaysSignedIn(Program program, QString host, std::shared_ptr<Clock> clock);

} // namespace

// brainKindFrom searches this list, so a kind left out here could not be read back from its text.
QList<BrainKind> allBrainKinds() { return {BrainKind::codex, BrainKind::claude, BrainKind::gemini, BrainKind::openrouter}; }

// These are the stored values: after a change to one, brainKindFrom no longer recognises what was
// saved before.
QString text(BrainKind kind) {
    switch (kind) {
    case BrainKind::codex: return QStringLiteral("codex");
    case BrainKind::claude: return QStringLiteral("claude");
    case BrainKind::gemini: return QStringLiteral("gemini");
    case BrainKind::openrouter: return QStringLiteral("openrouter");
    }
    return {};
}

// Compares with text() rather than a second table, so the two directions cannot drift apart.
// `Codex` gives nothing.
std::optional<BrainKind> brainKindFrom(const QString& value) {
    for (BrainKind kind : allBrainKinds())
        if (text(kind) == value)
            return kind;
    return std::nullopt;
}

QString title(BrainKind kind) {
    switch (kind) {
    case BrainKind::codex: return QStringLiteral("ChatGPT");
    case BrainKind::claude: return QStringLiteral("Claude");
    case BrainKind::gemini: return QStringLiteral("Gemini");
    case BrainKind::openrouter: return QStringLiteral("OpenRouter");
    }
    return {};
}

// The order matters, as the first entry is the kind's default.
QList<BrainModel> models(BrainKind kind) {
    switch (kind) {
    case BrainKind::codex:
        return {{"gpt-6.1-terra", "GPT-6.1 Terra"}, {"gpt-6.2-sol", "GPT-6.2 Sol"}, {"gpt-6-luna", "GPT-6 Luna"},
                {"gpt-6.3-astra", "GPT-6.3 Astra"}};
    case BrainKind::claude:
        return {{"claude-sonnet-5-6", "Sonnet 5.6"}, {"claude-haiku-5-5", "Haiku 5.5"}, {"claude-opus-5-6", "Opus 5.6"},
                {"claude-fable-5-2", "Fable 5.2"}};
    case BrainKind::gemini:
        // These ids are stems: make adds a dash and the effort's text, so `gemini-4-carbon` with
        // an effort whose text is `high` is sent as `gemini-4-carbon-high`.
        return {{"gemini-4-hydrogen", "Hydrogen"}, {"gemini-4-neon", "Neon"}, {"gemini-4-carbon", "Carbon"},
                {"gemini-helium", "Helium"}};
    case BrainKind::openrouter:
        return {{"anthropic/claude-haiku-5.5", "Claude Haiku 5.5"}, {"meta/muse-ember-1.1", "Muse Ember 1.1"},
                {"mistralai/mistral-5-flash", "Mistral 5 Flash"}, {"qwen/qwen4-35b-a3b", "Qwen 4 35B"},
                {"deepseek/deepseek-v4.1-flash-1214", "DeepSeek 4.1 Flash"}, {"openai/gpt-6-luna", "GPT-6 Luna"}};
    }
    return {};
}

std::optional<QString> keysPage(BrainKind kind) {
    if (kind == BrainKind::openrouter)
        return QStringLiteral("https://openrouter.ai/settings/keys");
    return std::nullopt;
}

QList<Effort> efforts(const QString& modelId) {
    // Must stay equal to the id in models; if that one is changed alone, the model is offered all
    // efforts.
    if (modelId == u"gemini-4-carbon")
        return {Effort::low, Effort::medium, Effort::high};
    return allEfforts();
}

bool isInstalled(BrainKind kind) {
    auto program = programOf(kind);
    // A kind without a program needs no installing, and the test also guards the access to its
    // name.
    return !program || Launch::find(program->name).has_value();
}

QCoro::Task<bool> isSignedIn(BrainKind kind, std::shared_ptr<Clock> clock) {
    auto program = programOf(kind);
    // There is no program to ask; whether a key is present or valid is not looked at here.
    if (!program)
        co_return true;
    if (program->probe.isEmpty()) {
        // The agent has no status command: it is signed in when it opens a session.
        Launch agent;
        try {
            agent = Launch::cli(program->name, {QStringLiteral("acp")});
        } catch (...) {
            // A program that cannot be launched counts as signed out, which keeps the promise not
            // to throw.
            co_return false;
        }
        // Fractional seconds do not convert to whole nanoseconds implicitly, hence the cast; 20
        // becomes 20,000,000,000.
        const auto limit = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(probeTimeout));
        QCoro::Task<bool> probing = ACPBrain::signedIn(std::move(agent), clock, limit);
        bool opened = co_await std::move(probing);
        co_return opened;
    }
    // The empty host means this computer.
    QCoro::Task<bool> asking = statusSaysSignedIn(*program, {}, clock);
    co_return co_await std::move(asking);
}

std::optional<bool> signedInThere(const Shell::Result& result) {
    if (result.status == 0)
        return true;
    // These cases tell nothing about the sign-in, so the answer stays open. Any other nonzero
    // status is taken as the program's own word that the owner is signed out.
    if (result.late || result.status == -1 || System::sshFailure(result.status, result.errors) != System::SshFailure::none)
        return std::nullopt;
    return false;
}

namespace {

// Runs the program's status command, here or on `host`: signed in when it ends with status 0.
QCoro::Task<bool> statusSaysSignedIn(Program program, QString host, std::shared_ptr<Clock> clock) {
    Launch launch;
    try {
        launch = Launch::cli(program.name, program.probe, host);
    } catch (...) {
        co_return false;
    }
    if (!host.isEmpty()) {
        QCoro::Task<Shell::Result> remote = Shell::run(launch.path, launch.arguments, std::nullopt, probeTimeout, never(), clock);
        Shell::Result result = co_await std::move(remote);
        // A link that fails says nothing of the sign-in: the owner is not told to sign in for it.
        co_return signedInThere(result).value_or(true);
    }
    QString path;
    // The name is compared in upper case, so `Path` is found as well; without such a variable the
    // path stays empty.
    for (auto it = launch.environment.begin(); it != launch.environment.end(); ++it)
        if (it.key().toUpper() == u"PATH") {
            path = it.value();
            break;
        }
    QStringList arguments{QStringLiteral("PATH=") + path, launch.path};
    arguments += program.probe;
    // env sets the launch's PATH for the program, which may need it to find what it runs itself,
    // and ends with the program's own status.
    QCoro::Task<Shell::Result> probing = Shell::run(QStringLiteral("/usr/bin/env"), arguments, std::nullopt, probeTimeout,
                                                     never(), clock);
    Shell::Result result = co_await std::move(probing);
    // Unlike the remote case there is no link to blame, so every nonzero status means signed out.
    co_return result.status == 0;
}

} // namespace

std::shared_ptr<Brain> make(BrainKind kind, const QString& model, Effort effort, const QString& host,
                           const QString& key, const QString& system) {
    switch (kind) {
    case BrainKind::codex: {
        Launch launch = Launch::cli(QStringLiteral("codex"), CodexBrain::arguments(), host);
        auto brain = std::make_shared<CodexBrain>(model, effort, system, std::move(launch));
        // Signed out and offline, it only says it cannot reach its service; its status command knows.
        brain->setSignedInProbe([program = *programOf(kind), host] {
            return statusSaysSignedIn(program, host, Clock::system());
        });
        return brain;
    }
    case BrainKind::claude:
        return ClaudeBrain::make(model, effort, host, system);
    case BrainKind::gemini: {
        Launch launch = Launch::cli(QStringLiteral("agy"), {QStringLiteral("acp")}, host);
        return std::make_shared<ACPBrain>(std::move(launch), model + u'-' + text(effort), system);
    }
    case BrainKind::openrouter:
        return std::make_shared<KeyBrain>(key, model, text(effort), system);
    }
    // Each of the four kinds returns above; only a value outside the enum gets here.
    throw TuvelaError(QStringLiteral("Невідомий вид моделі"));
}

} // namespace tuvela
