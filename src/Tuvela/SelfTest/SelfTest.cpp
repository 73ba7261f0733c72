#include "Tuvela/SelfTest/SelfTest.h"

#include "Tuvela/SelfTest/OwnStore.h"
#include "Tuvela/SelfTest/HearingScenario.h"
#include "Tuvela/SelfTest/Pointers.h"
#include "Tuvela/SelfTest/RecordsScenario.h"
#include "Updates/Updater.h"

#include <QCoreApplication>
#include <QTextStream>

#include <functional>
#include <vector>

namespace tuvela {

namespace {

void print(const QString& line) {
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

// A scenario of the run, in its place; those not yet built say so instead of vanishing.
struct Scenario {
    QString name;
    QString missing; // why it cannot run on this build; empty when it runs
    std::function<QCoro::Task<void>(SelfTest&)> body = {};
};

const std::vector<Scenario> scenarios = {
    {QStringLiteral("TextEdit"), QStringLiteral("the text editor scenario is not built yet")},
    {QStringLiteral("Calculator"), QStringLiteral("the calculator scenario is not built yet")},
    {QStringLiteral("Chrome"), QStringLiteral("the browser scenario is not built yet")},
    {QStringLiteral("pointers"), QString(), pointers},
    {QStringLiteral("looks"), QStringLiteral("the face is not on this build")},
    {QStringLiteral("face"), QStringLiteral("the face, petals, bubble and settings window are not on this build")},
    {QStringLiteral("records"), QString(), records},
    {QStringLiteral("live"), QStringLiteral("the live-talk scenario is not built yet")},
    {QStringLiteral("speech"), QStringLiteral("the speech scenario is not built yet")},
};

const std::vector<Scenario> voiceScenarios = {
    {QStringLiteral("hearing"), QString(), hearing},
    {QStringLiteral("supertonic"), QStringLiteral("the on-device voice scenario is not built yet")},
};

} // namespace

SelfTest::SelfTest(QString folder, bool hearing) : folder(std::move(folder)), hearing(hearing) {}

void SelfTest::check(bool holds, const QString& name, const QString& detail) {
    ++checks;
    if (!holds)
        ++failures;
    print(Lines::check(holds, name, detail));
}

void SelfTest::skip(const QString& scenario, const QString& reason) { print(Lines::skip(scenario, reason)); }

QCoro::Task<void> SelfTest::run() {
    if (const std::optional<QString> wrong = prepareFolder(folder)) {
        check(false, QStringLiteral("the output folder can be written into"), *wrong);
    } else {
        OwnStore store(folder);
        ClipboardKeep clipboard;
        if (!hearing) {
            const Updater updater(UpdaterConfig{}, UpdaterStore{}, Clock::system(), std::nullopt);
            check(updater.signatureWorks(), QStringLiteral("only updates signed by us are accepted"), QString());
            for (const Scenario& scenario : scenarios) {
                if (scenario.body)
                    co_await scenario.body(*this);
                else
                    skip(scenario.name, scenario.missing);
            }
        }
        for (const Scenario& scenario : voiceScenarios) {
            if (scenario.body)
                co_await scenario.body(*this);
            else
                skip(scenario.name, scenario.missing);
        }
    }
    // Only skipped scenarios would show nothing that holds.
    if (checks == 0)
        check(false, QStringLiteral("the self-test checks something"), QStringLiteral("every scenario was skipped"));
    print(Lines::verdict(checks, failures));
    QCoreApplication::exit(failures == 0 && checks > 0 ? 0 : 1);
    co_return;
}

} // namespace tuvela
