/*
 * Takes each starting way for AnyDesk and carries it out on a live mousepad window. The shell
 * command is cut out of the way's text, the editor is brought to the front, its field is found in
 * the observed state and clicked by number, the command runs, and a later observation has to show
 * the text. One body serves all the ways, while each way gets an editor of its own.
 */
#include "Hands/Mac.h"
#include "Kernel/Ways.h"
#include "MacKit/Platform.h"
#include "MacKit/desktop/Desktop.h"
#include "MacKit/linux/AtspiSystem.h"
#include "Tuvela/Core/Notebooks.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <QRegularExpression>

namespace tuvela {
namespace {

using namespace tuvela::test;

// The shell command of a way written as `run "…"`, with its backslash escapes undone.
QString runOf(const QString& way) {
    // A backslash is taken together with the character after it, so an escaped quote does not end
    // the command: run "echo \"a\"" is captured whole and comes out as echo "a". Text without such
    // a part gives an empty string, which the caller's check for the placeholder turns into a
    // failure.
    const QRegularExpression run(QStringLiteral(R"re(run "((?:[^"\\]|\\.)*)")re"));
    const QRegularExpressionMatch found = run.match(way);
    QString command = found.captured(1);
    command.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    return command;
}

// Every way the notebook starts with works on this desktop as the model is told to use it: the
// field is clicked, then the way's command runs through the body, and the text arrives.
TEST(WaysDesktop, TheStartingWaysWorkThroughTheBody) {
    TUVELA_NEEDS_DESKTOP();
    Platform platform = Platform::linux();
    ASSERT_TRUE(platform.unavailable.isEmpty()) << platform.unavailable.toStdString();
    auto clock = Clock::system();
    auto mac = std::make_shared<Mac>(platform, std::make_shared<AtspiSystem>(), Programs::desktop(platform.windows, clock),
                                     clock, MacTiming{}, QStringList());
    const QStringList ways = Ways::of(QStringLiteral("AnyDesk"), WaysFile::start());
    ASSERT_FALSE(ways.isEmpty());
    for (const QString& way : ways) {
        const QString command = runOf(way);
        ASSERT_TRUE(command.contains(QStringLiteral("ТЕКСТ"))) << way.toStdString();
        StandIn editor("mousepad");
        // The window appears some time after the program starts, and activating it may not take
        // effect at once, so each round asks again until the front window belongs to the editor's
        // process.
        ASSERT_TRUE(spinUntil(
            [&] {
                for (const auto& w : platform.windows->windows())
                    if (w.pid == editor.pid()) {
                        platform.windows->activate(w.id);
                        auto front = platform.windows->front();
                        return front && front->pid == editor.pid();
                    }
                return false;
            },
            15000));
        Observation seen;
        // A match needs a line that starts with a number and a space and has "field" later on; "12
        // text field" would give 12. The first such line wins.
        const QRegularExpression field(QStringLiteral(R"((?:^|\n)(\d+) [^\n]*field)"));
        ASSERT_TRUE(spinUntil([&] {
            seen = run(mac->observe(false));
            return field.match(seen.state).hasMatch();
        }, 20000)) << seen.state.toStdString();
        const int number = field.match(seen.state).captured(1).toInt();
        EXPECT_EQ(run(mac->perform(Command::Click{Target::Element{number}, QString()})).left(7), QStringLiteral("clicked")) << seen.state.toStdString();
        QString filled = command;
        filled.replace(QStringLiteral("ТЕКСТ"), QStringLiteral("привіт"));
        EXPECT_TRUE(run(mac->perform(Command::Run{filled})).startsWith(QStringLiteral("exit 0"))) << filled.toStdString();
        Observation after;
        EXPECT_TRUE(spinUntil([&] {
            after = run(mac->observe(true));
            return after.state.contains(QStringLiteral("value=\"привіт\""));
        }, 20000)) << way.toStdString() << "\n" << after.state.toStdString();
    }
}

} // namespace
} // namespace tuvela
