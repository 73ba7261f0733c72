#include "Tuvela/SelfTest/SelfTest.h"

#include "Tuvela/SelfTest/OwnStore.h"
#include "Tuvela/SelfTest/BrowserScenario.h"
#include "Tuvela/SelfTest/CalculatorScenario.h"
#include "Tuvela/SelfTest/EditorScenario.h"
#include "Tuvela/SelfTest/FaceScenario.h"
#include "Tuvela/SelfTest/HearingScenario.h"
#include "Tuvela/SelfTest/LiveScenario.h"
#include "Tuvela/SelfTest/Pointers.h"
#include "Tuvela/SelfTest/LooksScenario.h"
#include "Tuvela/SelfTest/RecordsScenario.h"
#include "Tuvela/SelfTest/SpeechScenario.h"
#include "Tuvela/SelfTest/VoiceScenario.h"
#include "Hands/Mac.h"
#include "Kernel/Wake.h"
#include "MacKit/Eyes.h"
#include "MacKit/linux/AtspiSystem.h"
#include "MacKit/overlays/MarksOverlay.h"
#include "MacKit/overlays/Pointer.h"
#include "Updates/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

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
    {QStringLiteral("TextEdit"), QString(), textEditor},
    {QStringLiteral("Calculator"), QString(), calculator},
    {QStringLiteral("Chrome"), QString(), browser},
    {QStringLiteral("pointers"), QString(), pointers},
    {QStringLiteral("looks"), QString(), looks},
    {QStringLiteral("face"), QString(), face},
    {QStringLiteral("records"), QString(), records},
    {QStringLiteral("live"), QString(), live},
    {QStringLiteral("speech"), QString(), [](SelfTest& test) { return speech(test); }},
};

const std::vector<Scenario> voiceScenarios = {
    {QStringLiteral("hearing"), QString(), hearing},
    {QStringLiteral("supertonic"), QString(), voices},
};

} // namespace

SelfTest::SelfTest(QString folder, bool hearing) : folder(std::move(folder)), hearing(hearing) {}

SelfTest::~SelfTest() = default;

void SelfTest::say(const QString& line) { print(line); }

QCoro::Task<QString> SelfTest::act(Command command) {
    QString result = co_await mac->perform(std::move(command));
    co_return result;
}

QCoro::Task<Observation> SelfTest::look(QString name) {
    QElapsedTimer timer;
    timer.start();
    Observation seen = co_await mac->observe(true);
    print(QStringLiteral("look %1: %2 s, %3 elements")
              .arg(name)
              .arg(double(timer.nsecsElapsed()) / 1e9, 0, 'f', 2)
              .arg(seen.state.split(QLatin1Char('\n')).size() - 4));
    const QDir here(folder);
    if (seen.jpeg) {
        QFile picture(here.filePath(name + QStringLiteral(".jpg")));
        if (picture.open(QIODevice::WriteOnly))
            picture.write(*seen.jpeg);
    }
    QSaveFile text(here.filePath(name + QStringLiteral(".txt")));
    if (text.open(QIODevice::WriteOnly)) {
        text.write(seen.state.toUtf8());
        text.commit();
    }
    co_return seen;
}

QCoro::Task<Observation> SelfTest::lookUntil(QString name, std::function<bool(const Observation&)> holds,
                                            Duration limit) {
    QElapsedTimer timer;
    timer.start();
    Observation seen = co_await look(name);
    while (!holds(seen) && timer.nsecsElapsed() < std::chrono::nanoseconds(limit).count()) {
        co_await clock->sleep(std::chrono::milliseconds(300));
        seen = co_await look(name);
    }
    co_return seen;
}

std::optional<int> SelfTest::number(const Observation& seen, const QString& label) {
    return Lines::number(seen.state, label);
}

QCoro::Task<bool> SelfTest::until(std::function<bool()> holds, Duration limit) {
    QElapsedTimer timer;
    timer.start();
    while (!holds()) {
        if (timer.nsecsElapsed() > std::chrono::nanoseconds(limit).count())
            co_return false;
        co_await clock->sleep(std::chrono::milliseconds(100));
    }
    co_return true;
}

QCoro::Task<bool> SelfTest::toFront(qint64 pid, Duration limit) {
    std::shared_ptr<Windows> windows = platform.windows;
    const std::function<bool()> inFront = [windows, pid] {
        for (const WindowInfo& window : windows->windows())
            if (window.pid == pid) {
                const std::optional<WindowInfo> front = windows->front();
                if (front && front->pid == pid)
                    return true;
                windows->activate(window.id);
                return false;
            }
        return false;
    };
    const bool came = co_await until(inFront, limit);
    co_return came;
}

void SelfTest::wire() {
    platform = Platform::linux();
    // The accessibility bus answers slowly on a loaded machine: a reading cut short by its
    // budget would fail the checks of what the programs hold, which is not what they check.
    MacTiming timing;
    timing.readBudget = std::chrono::milliseconds(8000);
    // Likewise a field's new text reaches the bus late: it is read for 3 s, not half a second.
    timing.confirmReads = 60;
    timing.replaceReads = 60;
    mac = std::make_shared<Mac>(platform, std::make_shared<AtspiSystem>(), Programs::desktop(platform.windows, clock),
                                clock, timing);
    marks = std::make_unique<MarksOverlay>(clock);
    pointer = std::make_shared<Pointer>(clock);
    // As the application wires them: the body may call from its worker, the overlays live on the main thread.
    MarksOverlay* shown = marks.get();
    mac->showMark = [shown](Drawing drawing) { onMain([shown, drawing] { shown->show(drawing); }); };
    mac->clearMarks = [shown](std::optional<int> id) { onMain([shown, id] { shown->clear(id); }); };
    std::shared_ptr<Pointer> visible = pointer;
    mac->glide = [visible](QPointF at, PointerAct act) -> QCoro::Task<void> {
        if (co_await visible->go(at))
            visible->show(act);
    };
    marks->onExpire = [body = std::weak_ptr<Mac>(mac)] {
        if (auto alive = body.lock())
            alive->erase();
    };
}

void SelfTest::check(bool holds, const QString& name, const QString& detail) {
    ++checks;
    if (!holds)
        ++failures;
    (lines ? lines : print)(Lines::check(holds, name, detail));
}

void SelfTest::skip(const QString& scenario, const QString& reason) { (lines ? lines : print)(Lines::skip(scenario, reason)); }

QCoro::Task<void> SelfTest::run() {
    if (const std::optional<QString> wrong = prepareFolder(folder)) {
        check(false, QStringLiteral("the output folder can be written into"), *wrong);
    } else if (OwnStore store(folder); store.home.isEmpty()) {
        check(false, QStringLiteral("the self-test's own home can be made"), folder);
    } else {
        home = store.home;
        ClipboardKeep clipboard;
        nameCalculator(store.home + QStringLiteral("/.local/share"));
        wire();
        if (!hearing) {
            // So that the body can tell the owner's clicks and keys from its own.
            mac->input().watchOwner();
            const Updater updater(UpdaterConfig{}, UpdaterStore{}, Clock::system(), std::nullopt);
            check(updater.signatureWorks(), QStringLiteral("only updates signed by us are accepted"), QString());
            // One picture of the main display before the first scenario, dropped, and a pause: the
            // first grab of a session sets up the capture and the X server's buffers, and
            // programs the desktop just started settle meanwhile.
            // Named, never made inside the co_await: GCC 12 destroys such a lambda twice, and its
            // shared pointer would lose a reference.
            const std::function<void()> firstShot = [capture = platform.capture] {
                try {
                    (void)Eyes::capture(*capture, Eyes::display(*capture));
                } catch (const std::exception&) {
                }
            };
            QFuture<void> grabbing = QtConcurrent::run(firstShot);
            co_await grabbing;
            co_await clock->sleep(std::chrono::seconds(4));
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
