#include "Tuvela/SelfTest/FaceScenario.h"

#include "Kernel/Job.h"
#include "Tuvela/Core/Controller.h"
#include "Tuvela/Presence/Assets.h"
#include "Tuvela/Presence/Binding.h"
#include "Tuvela/Presence/Bubble.h"
#include "Tuvela/Presence/Face.h"
#include "Tuvela/Presence/PanelSystem.h"
#include "Tuvela/Presence/Petals.h"
#include "Tuvela/Presence/Placement.h"
#include "Tuvela/SelfTest/OwnStore.h"
#include "Tuvela/SelfTest/SelfTest.h"
#include "Tuvela/SelfTest/SettingsScenario.h"
#include "Tuvela/SettingsWindow/Opener.h"
#include "Tuvela/SettingsWindow/SettingsWindow.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSystemTrayIcon>
#include <QWindow>

#include <cmath>

namespace tuvela {

namespace {

using namespace std::chrono_literals;
using Phase = Conductor::Phase;

// What the X server shows now: the root window's picture, our panels in it (no compositor).
QImage screen() {
    QScreen* main = QGuiApplication::primaryScreen();
    return main ? main->grabWindow(0).toImage() : QImage();
}

// How many pixels of `area` (less `except`) differ between two pictures of the screen.
int changed(const QImage& before, const QImage& after, const QRect& area, const QRect& except = {}) {
    const QRect r = area.intersected(before.rect()).intersected(after.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            if (except.contains(x, y))
                continue;
            const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
            n += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24;
        }
    return n;
}

// How many colours `area` of a picture holds: a drawn icon has several, an empty tray one.
int colours(const QImage& picture, const QRect& area) {
    QSet<QRgb> seen;
    const QRect r = area.intersected(picture.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            seen.insert(picture.pixel(x, y));
    return int(seen.size());
}

QString printed(const QRect& r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString printed(const QList<Petal>& petals) {
    static const char* const names[] = {"settings", "wish", "write", "stop"};
    QStringList written;
    for (Petal petal : petals)
        written << QString::fromLatin1(names[int(petal)]);
    return QLatin1Char('[') + written.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

bool exposed(QWidget* window) { return window->windowHandle() && window->windowHandle()->isExposed(); }

// The real pointer through the desktop's input: every move and button waits until the X server
// has it, so what follows meets the pointer where it was sent.
struct Mouse {
    SelfTest& test;
    std::shared_ptr<EventPoster> events;
    std::shared_ptr<PanelSystem> panels;

    QCoro::Task<bool> to(QPointF at) {
        events->move(at);
        const bool there = co_await test.until(
            [this, at] { return (QPointF(panels->pointer().at) - at).manhattanLength() <= 1; }, 5s);
        co_return there;
    }
    QCoro::Task<void> down(QPointF at) {
        co_await to(at);
        events->button(Button::left, true, at, 1);
        co_await test.until([this] { return panels->pointer().pressed; }, 5s);
    }
    QCoro::Task<void> up(QPointF at) {
        events->button(Button::left, false, at, 1);
        co_await test.until([this] { return !panels->pointer().pressed; }, 5s);
    }
    QCoro::Task<void> click(QPointF at) {
        co_await down(at);
        co_await up(at);
    }
};

// A picture of the screen's region every 100 ms for `seconds`, kept as numbered frames.
QCoro::Task<void> record(std::shared_ptr<Clock> clock, QRect region, QString folder, double seconds) {
    QDir().mkpath(folder);
    const auto end = clock->now() + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
    for (int frame = 0; clock->now() < end; ++frame) {
        screen().copy(region).save(QDir(folder).filePath(QStringLiteral("%1.png").arg(frame, 2, 10, QLatin1Char('0'))),
                                   "PNG");
        co_await clock->sleep(100ms);
    }
}

} // namespace

QCoro::Task<void> face(SelfTest& test) {
    QScreen* main = QGuiApplication::primaryScreen();
    if (!main) {
        test.skip(QStringLiteral("face"), QStringLiteral("there is no screen"));
        co_return;
    }
    const QDir out(test.folder);
    const QString home = test.home;
    std::shared_ptr<Clock> clock = test.clock;
    // Points as X counts them, from the top-left corner; H turns a height from the bottom into one.
    const QRect desk = main->geometry();
    const int H = desk.height();

    Controller controller(home, ownParts());
    const QDateTime now = controller.parts().clock->wall();
    controller.usage().add(Tokens(210000, 1840000, 31000), QStringLiteral("gemini-4-neon"), now);
    controller.usage().add(Tokens(95000, 0, 12000), QStringLiteral("Gemini Live"), now);
    auto change = [&controller](auto edit) {
        Settings next = controller.settings();
        edit(next);
        controller.setSettings(next);
    };

    std::shared_ptr<PanelSystem> panels = PanelSystem::system();
    const QImage empty = screen();
    Face face([] { return new QMenu; }, panels, FaceMemory{}, clock);
    bind(face, controller);
    int clicks = 0, settled = 0;
    // In place of listening on and off, a click only counts.
    face.area()->onClick = [&clicks] { ++clicks; };
    Bubble* shown = nullptr;
    face.onMove = [&settled, &shown] {
        ++settled;
        if (shown && shown->isVisible())
            shown->place(shown->size());
    };
    Mouse mouse{test, test.platform.events, panels};

    // Dragged, then clicked.
    face.moveTo(QPoint(500, H - 180));
    face.orderFront();
    co_await test.until([&face] { return exposed(face.panel()); }, 10s);
    const QRect first = face.frame();
    co_await mouse.down(QRectF(first).center());
    for (int i = 1; i <= 10; ++i)
        co_await mouse.to(QPointF(530 + 20 * i, H - 150 - 12 * i));
    const int before = settled;
    co_await mouse.up(QPointF(730, H - 270));
    const QPoint target(700, H - 300);
    co_await test.until([&] { return settled > before && (face.frame().topLeft() - target).manhattanLength() < 3; },
                        5s);
    QImage seen = screen();
    const bool moved =
        std::abs(face.frame().x() - target.x()) < 6 && std::abs(face.frame().y() - target.y()) < 6;
    // On the screen: the face is drawn at its new place and nothing is left at the old one.
    const int drawnThere = changed(empty, seen, face.frame()), leftHere = changed(empty, seen, first);
    test.check(moved && clicks == 0 && drawnThere > 300 && leftHere < 20, QStringLiteral("the face is dragged"),
               printed(face.frame()) + QStringLiteral(" clicks ") + QString::number(clicks) +
                   QStringLiteral(" drawn %1 left %2").arg(drawnThere).arg(leftHere));
    co_await mouse.click(QPointF(730, H - 270));
    co_await test.until([&clicks] { return clicks > 0; }, 5s);
    test.check(clicks == 1, QStringLiteral("a click on the face is a click"), QString::number(clicks));

    // The petals.
    QList<Petal> pressed;
    Petals petals(face, 0.2, [&pressed](Petal petal) { pressed.append(petal); }, clock);
    bind(petals, controller);
    const QPointF middle = QRectF(face.frame()).center();
    const QRect around(QPoint(int(middle.x() - 88), int(middle.y() - 88)), QSize(176, 176));
    co_await mouse.to(QPointF(400, H - 500));
    const QImage bare = screen();
    // A pointer that crosses the face fast: three moves posted at once.
    for (const QPointF at : {QPointF(710, H - 270), QPointF(750, H - 270), QPointF(800, H - 270)})
        test.platform.events->move(at);
    co_await mouse.to(QPointF(800, H - 270));
    co_await clock->sleep(500ms);
    int drawn = changed(bare, screen(), around, face.frame());
    test.check(!petals.state().isOut && !petals.panel()->isVisible() && drawn < 20,
               QStringLiteral("a pointer that flies over brings nothing out"),
               drawn ? QStringLiteral("%1 pixels drawn around the face").arg(drawn) : QString());

    // Resting on the face, filmed.
    const QRect region(620, H - 370, 220, 200);
    QCoro::Task<void> filming = record(clock, region, out.filePath(QStringLiteral("petals-frames")), 3);
    co_await clock->sleep(1500ms);
    co_await mouse.to(QPointF(725, H - 268));
    co_await mouse.to(QPointF(730, H - 270));
    co_await std::move(filming);
    co_await test.until([&petals] { return petals.state().isOut && !petals.panel()->ticking(); }, 5s);
    seen = screen();
    seen.copy(region).save(out.filePath(QStringLiteral("petals.png")), "PNG");
    drawn = changed(bare, seen, around, face.frame());
    test.check(petals.state().isOut && petals.panel()->isVisible() && drawn > 600,
               QStringLiteral("buttons come out of the face"), QStringLiteral("%1 pixels drawn around the face").arg(drawn));

    // Where a petal sits when out (the stop petal's place, although it is not out).
    auto at = [&face, &petals](Petal petal) {
        return QRectF(face.frame()).center() + Placement::petalOffset(int(petal), petals.panel()->side());
    };
    const QPointF settingsPetal = at(Petal::settings), stopPetal = at(Petal::stop);
    co_await mouse.to(stopPetal);
    co_await mouse.click(stopPetal);
    // Nothing to wait for when nothing should happen: the click's turn of the event loop.
    co_await clock->sleep(300ms);
    test.check(pressed.isEmpty(), QStringLiteral("there is nothing to stop"), printed(pressed));
    co_await mouse.to(settingsPetal);
    co_await clock->sleep(500ms);
    test.check(petals.state().isOut && petals.panel()->under == Petal::settings,
               QStringLiteral("they stay while the pointer goes to one"), QString());
    co_await mouse.click(settingsPetal);
    co_await test.until([&] { return !pressed.isEmpty() && !petals.panel()->isVisible(); }, 5s);
    drawn = changed(bare, screen(), around, face.frame());
    test.check(pressed == QList<Petal>{Petal::settings} && !petals.panel()->isVisible() && drawn < 20,
               QStringLiteral("a button is pressed and they go back"),
               printed(pressed) + QLatin1Char(' ') + yesNo(petals.panel()->isVisible()));
    co_await mouse.to(QPointF(730, H - 270));
    const bool came = co_await test.until([&petals] { return petals.state().isOut; }, 5s);
    co_await mouse.to(QPointF(300, H - 600));
    co_await test.until([&petals] { return !petals.panel()->isVisible(); }, 5s);
    drawn = changed(bare, screen(), around, face.frame());
    test.check(came && !petals.panel()->isVisible() && drawn < 20, QStringLiteral("they go back when the pointer leaves"),
               yesNo(came));

    // A short answer, the tray icon and the settings window.
    Bubble bubble(face, clock);
    shown = &bubble;
    const QImage noBubble = screen();
    bubble.show(QStringLiteral("Написав колезі, що будеш о десятій"), false, [] {});
    SettingsWindow window(linksTo(controller));
    QObject::connect(&controller, &Controller::changed, &window, [&window] { window.refresh(); });
    window.move(10, 60);
    change([](Settings& s) { s.hosts = QStringLiteral("server"); });
    change([&home](Settings& s) { s.folders = {home + QStringLiteral("/Нотатки"), QStringLiteral("server:/srv/notes")}; });
    change([](Settings& s) { s.talk = Talk::gemini; });
    change([](Settings& s) { s.brain = BrainKind::gemini; });
    controller.conductor().setPhase(Phase::hearing);
    if (controller.pulse().level() != 0.6f)
        controller.pulse().setLevel(0.6f);
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    std::unique_ptr<QSystemTrayIcon> item(tray ? Assets::trayItem() : nullptr);
    if (item)
        item->show();
    window.show();
    window.raise();
    face.orderFront();
    co_await test.until([&] { return exposed(&window) && bubble.isVisible() && exposed(bubble.panel()); }, 10s);
    co_await clock->sleep(500ms);
    seen = screen();
    seen.save(out.filePath(QStringLiteral("face.png")), "PNG");
    const QRect card = bubble.card();
    drawn = changed(noBubble, seen, card);
    test.check(bubble.isVisible() && !card.intersects(face.frame()) && card.height() < 60 && desk.contains(card) &&
                   drawn > card.width() * card.height() / 2,
               QStringLiteral("a short answer is beside the face"),
               printed(card) + QStringLiteral(" drawn %1").arg(drawn));
    if (item) {
        co_await test.until([&item] { return item->geometry().width() > 0; }, 10s);
        const QRect icon = item->geometry();
        const int inks = colours(screen(), icon);
        test.check(item->isVisible() && icon.width() > 0 && desk.contains(icon.center()) && inks > 2,
                   QStringLiteral("the icon is by the clock"),
                   printed(icon) + QStringLiteral(" colours %1").arg(inks));
        item->hide();
        item.reset();
    } else {
        test.skip(QStringLiteral("tray"), QStringLiteral("no tray host runs on this desktop"));
    }

    // Every tab, the window alone as the screen shows it.
    auto photographWindow = [&window, &out](const QString& name) {
        screen().copy(window.frameGeometry()).save(out.filePath(name + QStringLiteral(".png")), "PNG");
    };
    static const char* const tabNames[] = {"talk", "work", "knowledge", "usage", "access", "general"};
    for (SettingsTab tab : SettingsTabs::all()) {
        window.select(tab);
        co_await clock->sleep(500ms);
        photographWindow(QStringLiteral("settings-") + QString::fromLatin1(tabNames[SettingsTabs::rawValue(tab)]));
    }
    settingsOnController(test, controller, [&window] { window.select(SettingsTab::work); });
    co_await clock->sleep(500ms);
    photographWindow(QStringLiteral("settings-openrouter"));

    // The voice pages, on a taller window.
    change([](Settings& s) {
        s.talk = Talk::mac;
        s.speak = true;
    });
    const QSize size = window.size();
    window.move(10, 20);
    struct Pass {
        VoiceKind voice;
        RecognizerKind recognizer;
        const char* name;
    };
    for (const Pass& pass : {Pass{VoiceKind::supertonic, RecognizerKind::parakeet, "supertonic"},
                             Pass{VoiceKind::google, RecognizerKind::apple, "google"}}) {
        change([&pass](Settings& s) { s.voiceKind = pass.voice; });
        change([&pass](Settings& s) { s.recognizer = pass.recognizer; });
        window.select(SettingsTab::talk);
        window.setFixedSize(size.width(), std::min(1000, H - 60));
        co_await clock->sleep(900ms);
        const QString name = QStringLiteral("settings-voice-") + QString::fromLatin1(pass.name);
        photographWindow(name);
        for (QAbstractScrollArea* area : window.findChildren<QAbstractScrollArea*>())
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        co_await clock->sleep(500ms);
        photographWindow(name + QStringLiteral("-below"));
    }
    change([](Settings& s) {
        s.voiceKind = VoiceKind::system;
        s.speak = false;
        s.recognizer = RecognizerKind::parakeet;
    });
    window.setFixedSize(size);
    window.hide();
    settingsValues(test);

    // A long answer with the face in the bottom right corner, then typing.
    face.moveTo(QPoint(desk.right() + 1 - 70, H - 80));
    if (bubble.isVisible())
        bubble.place(bubble.size());
    co_await clock->sleep(300ms);
    const QImage corner = screen();
    bubble.show(QStringLiteral("Лан-Агро має три сонячні станції.\n\n**Котельня** – 30 кВт, два інвертори Deye.\n"
                               "**Магазин** – 10 кВт, батарея 14 кВт·год.\n**Бабка** – 8 кВт.\n\nНайбільше дає котельня."),
                false, [] {});
    co_await test.until([&] { return bubble.look() == Bubble::Look::answer && exposed(bubble.panel()); }, 10s);
    co_await clock->sleep(700ms);
    seen = screen();
    seen.save(out.filePath(QStringLiteral("face-long.png")), "PNG");
    const QRect answer = bubble.card();
    drawn = changed(corner, seen, answer);
    test.check(desk.contains(answer) && !answer.intersects(face.frame()) && drawn > answer.width() * answer.height() / 2,
               QStringLiteral("a long answer keeps inside the screen"),
               printed(answer) + QStringLiteral(" drawn %1").arg(drawn));
    bubble.show(QString(), false, [] {});
    co_await test.until([&bubble] { return !bubble.isVisible(); }, 5s);
    test.check(!bubble.isVisible(), QStringLiteral("the bubble goes away"), QString());
    bubble.write(QStringLiteral("Що зробити?"), [](const QString&) {});
    // The keyboard as the X server gives it: the focus comes to the bubble's window.
    co_await test.until([&bubble] { return QGuiApplication::focusWindow() == bubble.panel()->windowHandle(); }, 10s);
    co_await clock->sleep(500ms);
    screen().save(out.filePath(QStringLiteral("face-write.png")), "PNG");
    test.check(bubble.typing() && QGuiApplication::focusWindow() == bubble.panel()->windowHandle(),
               QStringLiteral("a request can be typed"), QString());

    // Escape closes the field and gives the keyboard back.
    constexpr Key escape = 0xff1b;
    test.platform.events->key(escape, {}, true);
    test.platform.events->key(escape, {}, false);
    co_await test.until([&bubble] { return !bubble.typing(); }, 5s);
    shown = nullptr;
    face.orderOut();
    controller.conductor().setPhase(Phase::off);
}

} // namespace tuvela
