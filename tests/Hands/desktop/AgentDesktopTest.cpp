#include "Assistant/Conductor.h"
#include "Hands/Mac.h"
#include "MacKit/Platform.h"
#include "MacKit/desktop/Desktop.h"
#include "MacKit/linux/AtspiSystem.h"
#include "ProcessKit/Launch.h"
#include "support/Printers.h"
#include "support/ScriptedBrain.h"
#include "support/Tasks.h"

#include <QProcess>
#include <QRegularExpression>

using namespace tuvela;
using namespace tuvela::test;

namespace {

// The line of the result of one command in a turn's text.
QString resultOf(const QString& turn, const QString& line) {
    for (const QString& each : turn.split(u'\n'))
        if (each.startsWith(line + QStringLiteral(" -> ")))
            return each.mid(line.size() + 4);
    return QStringLiteral("(no result)");
}

// The desktop's workspace, keeping the processes that launches started (not those that already
// ran), so that the test ends only what it started.
class Recording final : public Workspace {
public:
    explicit Recording(std::shared_ptr<Workspace> inner) : inner_(std::move(inner)) {
        for (const Running& program : inner_->running())
            before_.append(program.process);
    }
    QList<Process> started;

    QList<Running> running() override { return inner_->running(); }
    QList<LeftAlone> leftAlone() override { return inner_->leftAlone(); }
    std::optional<Running> front() override { return inner_->front(); }
    bool hasWindow(const Process& process) override { return inner_->hasWindow(process); }
    void activate(const Process& process) override { inner_->activate(process); }
    void askToClose(const Process& process) override { inner_->askToClose(process); }
    bool ended(const Process& process) override { return inner_->ended(process); }
    bool runs(const Running& running, const Launchable& program) override { return inner_->runs(running, program); }
    bool startedBy(const Process& process, const Process& launched) override {
        return inner_->startedBy(process, launched);
    }
    std::optional<Process> busOwner(const QString& name) override { return inner_->busOwner(name); }
    QCoro::Task<std::variant<Process, QString>> launch(Launchable program) override {
        std::variant<Process, QString> launched = co_await inner_->launch(program);
        if (const Process* process = std::get_if<Process>(&launched); process && !before_.contains(*process))
            started.append(*process);
        co_return launched;
    }
    QCoro::Task<bool> openWithHandler(QString target) override { return inner_->openWithHandler(target); }
    bool exists(const QString& path) override { return inner_->exists(path); }
    QString home() override { return inner_->home(); }
    std::optional<QString> homeOf(const QString& user) override { return inner_->homeOf(user); }

private:
    std::shared_ptr<Workspace> inner_;
    QList<Process> before_;
};

} // namespace

// A typed request on the real desktop: the conductor, the agent, a scripted brain and the body,
// with the stand-in programs.
TEST(AgentDesktop, ARequestRunsThroughTheAgentOnTheRealDesktop) {
    TUVELA_NEEDS_DESKTOP();
    Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
    auto clock = Clock::system();
    auto workspace = std::make_shared<Recording>(Programs::desktop(platform.windows, clock));
    // Ends what the request started, by process id, however the test ends.
    struct Ending {
        std::shared_ptr<Recording> workspace;
        ~Ending() {
            for (const Process& process : workspace->started)
                if (!workspace->ended(process))
                    System::end(pid_t(process.pid));
            for (const Process& process : workspace->started)
                spinUntil([&] { return workspace->ended(process); }, 10000);
            for (const Process& process : workspace->started)
                if (!workspace->ended(process))
                    System::end(pid_t(process.pid), SIGKILL);
        }
    } ending{workspace};
    auto mac = std::make_shared<Mac>(platform, std::make_shared<AtspiSystem>(), workspace, clock, MacTiming{},
                                     Catalogue::xdgFolders());
    QList<Drawing> shown;
    mac->showMark = [&](Drawing d) { shown << d; };
    auto brain = std::make_shared<ScriptedBrain>();
    auto conductor = std::make_shared<Conductor>(mac, clock);
    conductor->makeBrain = [&]() -> std::shared_ptr<Brain> { return brain; };
    conductor->startListening();

    auto ask = [&](int turn) {
        EXPECT_TRUE(spinUntil([&] { return brain->texts.size() == turn && brain->live.has_value(); }, 60000))
            << "turn " << turn;
        return brain->texts.value(turn - 1);
    };
    auto answer = [&](const QString& text) {
        auto feed = *brain->live;
        brain->live.reset();
        feed.yield(text);
        feed.finish();
    };

    conductor->submit(QStringLiteral("відкрий редактор і напиши"));
    ask(1);
    answer("open \"mousepad\"\nwait 3000\nlook\n");

    QString second = ask(2);
    ASSERT_TRUE(second.contains("\n[front] Mousepad")) << second.toStdString();
    auto field = QRegularExpression("\\n(\\d+) field").match(second);
    ASSERT_TRUE(field.hasMatch()) << second.toStdString();
    QString n = field.captured(1);
    answer("type \"hello world\"\nreplace \"world\" \"there\"\nset " + n +
           " \"Привіт, світе\"\npress ctrl+a\nwait 1000\nscroll down 3\nlook\n");

    QString third = ask(3);
    EXPECT_EQ(resultOf(third, "type \"hello world\""), "ok, the text is in the field") << third.toStdString();
    EXPECT_EQ(resultOf(third, "replace \"world\" \"there\""), "ok, replaced") << third.toStdString();
    QString set = resultOf(third, "set " + n + " \"Привіт, світе\"");
    EXPECT_TRUE(set.startsWith("ok")) << set.toStdString();
    EXPECT_EQ(resultOf(third, "press ctrl+a"), "pressed");
    EXPECT_FALSE(resultOf(third, "scroll down 3").startsWith("failed")) << third.toStdString();
    EXPECT_TRUE(third.contains("value=\"Привіт, світе\"")) << third.toStdString();
    answer("open \"galculator\"\nwait 3000\nlook\n");

    QString fourth = ask(4);
    ASSERT_TRUE(fourth.contains("\n[front] Galculator")) << fourth.toStdString();
    auto seven = QRegularExpression("\\n(\\d+) button \"7\"").match(fourth);
    auto eight = QRegularExpression("\\n\\d+ button \"8\" (\\d+) (\\d+) (\\d+) (\\d+)").match(fourth);
    ASSERT_TRUE(seven.hasMatch() && eight.hasMatch()) << fourth.toStdString();
    QString k = seven.captured(1);
    QString x = QString::number(eight.captured(1).toInt() + eight.captured(3).toInt() / 2);
    QString y = QString::number(eight.captured(2).toInt() + eight.captured(4).toInt() / 2);
    answer("click " + k + "\nclick " + x + " " + y + "\ncircle " + k + " \"сім\"\nclear\nnote \"Готово\"\nlook\n");

    QString fifth = ask(5);
    EXPECT_FALSE(resultOf(fifth, "click " + k).startsWith("failed")) << fifth.toStdString();
    EXPECT_FALSE(resultOf(fifth, "click " + x + " " + y).startsWith("failed")) << fifth.toStdString();
    EXPECT_FALSE(resultOf(fifth, "circle " + k + " \"сім\"").startsWith("failed")) << fifth.toStdString();
    EXPECT_FALSE(resultOf(fifth, "clear").startsWith("failed")) << fifth.toStdString();
    EXPECT_FALSE(resultOf(fifth, "note \"Готово\"").startsWith("failed")) << fifth.toStdString();
    EXPECT_TRUE(fifth.contains("78")) << "the calculator shows what was pressed: " << fifth.toStdString();
    EXPECT_FALSE(shown.isEmpty());
    answer("run \"echo $((6*7))\"\n");

    QString sixth = ask(6);
    EXPECT_TRUE(sixth.contains("run \"echo $((6*7))\" -> exit 0\n42")) << sixth.toStdString();
    answer("done \"Готово\"\n");
    EXPECT_TRUE(spinUntil([&] { return !conductor->isWorking(); }, 30000));
    EXPECT_EQ(conductor->message(), "Готово");
    conductor->stopListening();
    // The programs the request opened are ended by `ending`.
    EXPECT_EQ(workspace->started.size(), 2);
}
