/*
 * Checks the catalogue of assistant kinds, models and efforts, the probes for an installed and
 * signed-in program, and what make() builds for a kind. Small shell scripts in a temporary bin
 * directory stand in for the real programs. The fixture points HOME, PATH and the agent's log at
 * that directory before each test and puts the old values back afterwards. Launch::forget()
 * follows each change of the search path or of the scripts on it, so that later lookups do not
 * rest on earlier ones.
 */
#include "Assistant/ACPBrain.h"
#include "Assistant/BrainKind.h"
#include "Assistant/KeyBrain.h"
#include "Assistant/ClaudeBrain.h"
#include "Assistant/CodexBrain.h"
#include "BrainDoubles.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tuvela {
namespace {

using test::spinUntil;

// Kinds and efforts are matched by exact text: another case, a leading space or an empty string
// gives nullopt, not the nearest match.
TEST(BrainKind, CatalogueReadsBackAsStored) {
    EXPECT_EQ(allBrainKinds().size(), 4);
    for (BrainKind kind : allBrainKinds()) {
        EXPECT_EQ(brainKindFrom(text(kind)), kind);
        EXPECT_EQ(models(kind).size(), kind == BrainKind::openrouter ? 6 : 4);
    }
    for (Effort effort : allEfforts())
        EXPECT_EQ(effortFrom(text(effort)), effort);
    for (QString bad : {"Codex", "CLAUDE", " gemini", ""})
        EXPECT_EQ(brainKindFrom(bad), std::nullopt) << bad.toStdString();
    EXPECT_EQ(effortFrom("High"), std::nullopt);
    // Positions count here: front() and index 2 are checked, so a model inserted before them fails
    // the test even if the list is otherwise right.
    EXPECT_EQ(models(BrainKind::codex).front(), (BrainModel{"gpt-6.1-terra", "GPT-6.1 Terra"}));
    EXPECT_EQ(models(BrainKind::gemini)[2].id, "gemini-4-carbon");
    EXPECT_EQ(title(BrainKind::codex), "ChatGPT");
    EXPECT_EQ(title(Effort::xhigh), "Дуже глибоко");
    // A missing page becomes an empty string, which cannot end in the suffix, so the check fails
    // instead of reading an empty optional.
    EXPECT_EQ(keysPage(BrainKind::openrouter).value_or("").endsWith("/settings/keys"), true);
    EXPECT_EQ(keysPage(BrainKind::claude), std::nullopt);
}

TEST(BrainKind, OnlyCarbonLacksTheHighestEffort) {
    EXPECT_EQ(efforts("gemini-4-carbon"), (QList<Effort>{Effort::low, Effort::medium, Effort::high}));
    for (QString id : {"gemini-4-neon", "", "gpt-6.1-terra", "Gemini-4-carbon"})
        EXPECT_EQ(efforts(id), allEfforts()) << id.toStdString();
}

// Stand-in programs on a search path of their own: codex is signed in, claude is not, agy is the
// stand-in agent speaking its protocol.
class StandIns : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"PATH", "HOME", "FAKE_AGENT_LOG"}) {
            const char* value = std::getenv(name);
            // The value is copied into a std::string because the pointer from getenv may stop
            // being valid once setenv changes the variable. An unset variable is kept as nullopt,
            // apart from one set to an empty string.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", dir.path().toUtf8().constData(), 1);
        ::setenv("PATH", (dir.path() + "/bin").toUtf8().constData(), 1);
        ::setenv("FAKE_AGENT_LOG", (dir.path() + "/log").toUtf8().constData(), 1);
        QDir().mkpath(dir.path() + "/bin");
        Launch::forget();
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        Launch::forget();
    }
    // Puts an executable script on the private search path, replacing one of the same name.
    // ASSERT_TRUE leaves only this function, so after a failed open the calling test still goes
    // on.
    void install(const QString& name, const QByteArray& script) {
        QFile file(dir.path() + "/bin/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        // The owner keeps write permission because a test installs agy several times under the
        // same name.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Launch::forget();
    }
    bool signedIn(BrainKind kind) { return test::run(isSignedIn(kind)); }

    QTemporaryDir dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The order of steps matters: the first checks need the bin directory still empty, and each later
// install changes what the same probe answers.
TEST_F(StandIns, InstallationAndSignInAreProbed) {
    EXPECT_FALSE(isInstalled(BrainKind::codex));
    EXPECT_FALSE(signedIn(BrainKind::codex)) << "nothing to run";
    EXPECT_TRUE(isInstalled(BrainKind::openrouter));
    EXPECT_TRUE(signedIn(BrainKind::openrouter));

    // The probe sees the extended search path and its own two arguments.
    install("codex", "#!/bin/sh\ncase \"$PATH\" in *\"/.local/bin\"*) ;; *) exit 5;; esac\n[ \"$1 $2\" = \"login status\" ]\n");
    install("claude", "#!/bin/sh\necho 'not logged in' >&2\nexit 1\n");
    EXPECT_TRUE(isInstalled(BrainKind::codex));
    EXPECT_TRUE(signedIn(BrainKind::codex));
    EXPECT_TRUE(isInstalled(BrainKind::claude));
    EXPECT_FALSE(signedIn(BrainKind::claude));
    EXPECT_FALSE(signedIn(BrainKind::gemini));
    // The agent has no status command: signed in is opening a session, which a signed-out one refuses.
    install("agy", "#!/bin/sh\nexit 1\n");
    EXPECT_TRUE(isInstalled(BrainKind::gemini));
    EXPECT_FALSE(signedIn(BrainKind::gemini)) << "installed is not yet signed in";
    // exec puts the agent in the place of the shell, so it holds the pipes itself. FAKE_SIGNED_OUT
    // is set for that one process and not for the test.
    install("agy", QByteArray("#!/bin/sh\nFAKE_SIGNED_OUT=1 exec ") + TUVELA_FAKE_AGENT + " \"$@\"\n");
    EXPECT_FALSE(signedIn(BrainKind::gemini));
    // The agent runs only if the first argument is acp, so success also shows that the probe
    // starts agy with it.
    install("agy", QByteArray("#!/bin/sh\n[ \"$1\" = acp ] && exec ") + TUVELA_FAKE_AGENT + " acp\n");
    EXPECT_TRUE(signedIn(BrainKind::gemini));
}

TEST_F(StandIns, MakesEveryKind) {
    try {
        make(BrainKind::codex, "gpt-6.1-terra", Effort::low, "", "", "s");
        FAIL() << "no error";
    } catch (const TuvelaError& error) {
        EXPECT_EQ(error.message(), "Не знайшов програму codex на цьому комп'ютері");
    }
    // With a host given, codex is made although the bin directory is still empty: its program is
    // not looked for on this computer.
    EXPECT_NE(std::dynamic_pointer_cast<CodexBrain>(make(BrainKind::codex, "gpt-6.1-terra", Effort::low, "box", "", "s")), nullptr);

    install("codex", "#!/bin/sh\n");
    install("claude", "#!/bin/sh\n");
    install("agy", QByteArray("#!/bin/sh\nexec ") + TUVELA_FAKE_AGENT + " acp\n");
    auto codex = make(BrainKind::codex, "gpt-6.1-terra", Effort::low, "", "", "s");
    EXPECT_NE(std::dynamic_pointer_cast<CodexBrain>(codex), nullptr);
    EXPECT_FALSE(codex->thousandths());
    auto claude = make(BrainKind::claude, "claude-haiku-5-5", Effort::medium, "", "", "s");
    EXPECT_NE(std::dynamic_pointer_cast<ClaudeBrain>(claude), nullptr);
    EXPECT_FALSE(claude->isAlive()) << "made, not started";
    auto keyed = std::dynamic_pointer_cast<KeyBrain>(make(BrainKind::openrouter, "qwen/qwen4-35b-a3b", Effort::low, "", "key", "s"));
    ASSERT_NE(keyed, nullptr);
    EXPECT_TRUE(keyed->thousandths());
    EXPECT_EQ(keyed->url().toString(), "https://openrouter.ai/api/v1/chat/completions");
    // thousandths() depends on the model and not just on the kind: it is true for the qwen model
    // above and false for this one, both through OpenRouter.
    EXPECT_FALSE(make(BrainKind::openrouter, "openai/gpt-6-luna", Effort::high, "", "key", "s")->thousandths());

    auto gemini = make(BrainKind::gemini, "gemini-4-carbon", Effort::low, "", "", "s");
    EXPECT_TRUE(gemini->thousandths());
    ASSERT_EQ(test::startBrain(*gemini), std::nullopt);
    // The effort travels as a suffix of the model id: gemini-4-carbon with Effort::low is sent as
    // gemini-4-carbon-low. A finished start has already sent it, so the log is read without
    // waiting.
    auto choices = test::linesWith(dir.path() + "/log", "method", "session/set_model");
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0]["params"]["modelId"], "gemini-4-carbon-low");
    gemini->stop();
}

// On another computer only the program's own answer tells the sign-in: a link that fails never
// makes the owner sign in again.
TEST(SignedInThere, OnlyTheProgramsOwnAnswerCounts) {
    // Exit code 0 means yes and the program's own refusal with code 1 means no. The rest is
    // nullopt, for unknown: 255 is how ssh reports its own failure, 127 is a command that was not
    // found, and the SIGTERM row is a program that was killed.
    const struct {
        Shell::Result result;
        std::optional<bool> signedIn;
    } cases[] = {
        {{"Logged in using ChatGPT\n", {}, 0}, true},
        {{{}, "Not logged in\n", 1}, false},
        {{{}, "ssh: connect to host box port 22: Connection refused\n", 255}, std::nullopt},
        {{{}, "Timeout, server box not responding.\n", 255}, std::nullopt},
        {{{}, "env: 'codex': No such file or directory\n", 127}, std::nullopt},
        {{{}, {}, SIGTERM, true}, std::nullopt},
        {{{}, "No such file or directory", -1}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(signedInThere(c.result), c.signedIn) << c.result.errors.toStdString();
}

} // namespace
} // namespace tuvela
