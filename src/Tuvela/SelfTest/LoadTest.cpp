#include "Tuvela/SelfTest/SelfTest.h"

#include "Tuvela/Core/Controller.h"
#include "Tuvela/Desktop/Desktop.h"
#include "Tuvela/SelfTest/Meter.h"
#include "Tuvela/SelfTest/OwnStore.h"
#include "Tuvela/Presence/Presence.h"
#include "Tuvela/SettingsWindow/Opener.h"
#include "Tuvela/SettingsWindow/SettingsWindow.h"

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
    std::function<void()> change;
    // The level the meter is held at while the state lasts, when it is held.
    std::optional<float> level = std::nullopt;
};

void forceLevel(Controller& controller, float level) {
    if (controller.pulse().level() != level)
        controller.pulse().setLevel(level);
}

} // namespace

QCoro::Task<void> LoadTest::run(QString folder) {
    QDir().mkpath(folder);
    OwnStore store(folder);
    if (store.home.isEmpty()) {
        print(QStringLiteral("load: no private home can be made in %1").arg(folder));
        co_return;
    }
    Controller controller(store.home, ownParts());
    std::shared_ptr<Clock> clock = Clock::system();
    // The test desktop names its server; any other is found by its command line.
    bool named = false;
    const pid_t given = qEnvironmentVariable("TUVELA_X_SERVER").toInt(&named);
    const std::optional<pid_t> server = named && given > 0 ? std::optional(given) : Meter::xServer(serverDisplay());
    if (!server)
        print(QStringLiteral("load: no X server of display %1 is found; its share reads 0").arg(serverDisplay()));
    auto serverSeconds = [&] { return server ? Meter::seconds(*server) : 0.0; };
    // The windows as the application makes them: the face first, then the bubble and the petals,
    // bound to the controller; the face where the test puts it, not where the owner left his.
    Presence presence(controller, [] { return new QMenu; }, FaceMemory{});
    presence.face().moveTo(QPoint(700, 200));
    presence.face().orderFront();
    std::unique_ptr<SettingsWindow> window;
    auto phase = [&controller](Phase value) { return [&controller, value] { controller.conductor().setPhase(value); }; };
    auto nothing = [] {};
    const State states[] = {
        {QStringLiteral("the face, silent"), nothing},
        {QStringLiteral("the buttons come out and stay"), [&presence] { presence.petals().show(); }},
        {QStringLiteral("the buttons are away again"), [&presence] { presence.petals().hide(); }},
        {QStringLiteral("the face, listening, a quiet room"), phase(Phase::listening), 0.0f},
        {QStringLiteral("the face, somebody speaks"), phase(Phase::hearing), 0.2f},
        {QStringLiteral("the face, thinking"), phase(Phase::thinking)},
        {QStringLiteral("the settings open, listening"),
         [&] {
             controller.conductor().setPhase(Phase::listening);
             window = std::make_unique<SettingsWindow>(linksTo(controller));
             QObject::connect(&controller, &Controller::changed, window.get(), [w = window.get()] { w->refresh(); });
             window->show();
             window->raise();
             window->activateWindow();
         },
         0.0f},
    };
    for (const State& state : states) {
        state.change();
        co_await clock->sleep(settle);
        const double ownBefore = Meter::ownSeconds();
        const double serverBefore = serverSeconds();
        QElapsedTimer elapsed;
        elapsed.start();
        // One sleep over the whole span: a wake-up of ours every step would be most of what is
        // measured while the windows are still. A held level is put back whenever it changes.
        QMetaObject::Connection holding;
        if (const std::optional<float> level = state.level) {
            forceLevel(controller, *level);
            holding = QObject::connect(&controller.pulse(), &Pulse::changed, &controller,
                                       [&controller, level] { forceLevel(controller, *level); });
        }
        co_await clock->sleep(steps * step);
        QObject::disconnect(holding);
        const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
        const double own = (Meter::ownSeconds() - ownBefore) / seconds * 100;
        const double screen = (serverSeconds() - serverBefore) / seconds * 100;
        print(Meter::line(state.name, own, screen));
    }
    if (window)
        window->close();
    presence.face().orderOut();
    controller.conductor().setPhase(Phase::off);
}

} // namespace tuvela
