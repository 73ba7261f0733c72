#include "Tuvela/SelfTest/SelfTest.h"

#include "Tuvela/Core/Controller.h"
#include "Tuvela/Desktop/Desktop.h"
#include "Tuvela/SelfTest/Meter.h"
#include "Tuvela/SelfTest/OwnStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <functional>
#include <optional>

namespace tuvela {

namespace {

using Phase = Conductor::Phase;

constexpr int steps = 120;
constexpr auto step = std::chrono::milliseconds(42);
constexpr auto settle = std::chrono::milliseconds(500);

void print(const QString& line) {
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

// ":93.0" names the server ":93".
QString serverDisplay() {
    QString display = qEnvironmentVariable("DISPLAY");
    const qsizetype colon = display.indexOf(QLatin1Char(':'));
    const qsizetype dot = display.indexOf(QLatin1Char('.'), colon);
    return dot > 0 ? display.left(dot) : display;
}

struct State {
    QString name;
    std::function<void(Controller&)> change;
    std::function<void(Controller&)> eachStep;
};

void forceLevel(Controller& controller, float level) {
    if (controller.pulse().level() != level)
        controller.pulse().setLevel(level);
}

} // namespace

QCoro::Task<void> LoadTest::run(QString folder) {
    QDir().mkpath(folder);
    OwnStore store(folder);
    QDir().mkpath(store.home);
    Controller controller(store.home, ownParts());
    std::shared_ptr<Clock> clock = Clock::system();
    // The test desktop names its server; any other is found by its command line.
    bool named = false;
    const pid_t given = qEnvironmentVariable("TUVELA_X_SERVER").toInt(&named);
    const std::optional<pid_t> server = named && given > 0 ? std::optional(given) : Meter::xServer(serverDisplay());
    if (!server)
        print(QStringLiteral("load: no X server of display %1 is found; its share reads 0").arg(serverDisplay()));
    // The states below measure the controller in each phase without its windows.
    print(QStringLiteral("load: the face, the petals and the settings window are not shown by the load test yet"));
    auto serverSeconds = [&] { return server ? Meter::seconds(*server) : 0.0; };
    auto phase = [](Phase value) { return [value](Controller& c) { c.conductor().setPhase(value); }; };
    auto nothing = [](Controller&) {};
    const State states[] = {
        {QStringLiteral("the face, silent"), nothing, nothing},
        {QStringLiteral("the buttons come out and stay"), nothing, nothing},
        {QStringLiteral("the buttons are away again"), nothing, nothing},
        {QStringLiteral("the face, listening, a quiet room"), phase(Phase::listening),
         [](Controller& c) { forceLevel(c, 0); }},
        {QStringLiteral("the face, somebody speaks"), phase(Phase::hearing), [](Controller& c) { forceLevel(c, 0.2f); }},
        {QStringLiteral("the face, thinking"), phase(Phase::thinking), nothing},
        {QStringLiteral("the settings open, listening"), phase(Phase::listening),
         [](Controller& c) { forceLevel(c, 0); }},
    };
    for (const State& state : states) {
        state.change(controller);
        co_await clock->sleep(settle);
        const double ownBefore = Meter::ownSeconds();
        const double serverBefore = serverSeconds();
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < steps; ++i) {
            state.eachStep(controller);
            co_await clock->sleep(step);
        }
        const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
        const double own = (Meter::ownSeconds() - ownBefore) / seconds * 100;
        const double screen = (serverSeconds() - serverBefore) / seconds * 100;
        print(Meter::line(state.name, own, screen));
    }
    controller.conductor().setPhase(Phase::off);
}

} // namespace tuvela
