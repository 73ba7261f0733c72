/*
 * Runs Input against a fake desktop and a manual clock, so long waits cost no real time and
 * durations can be compared exactly. Blocking calls run on a worker thread while the test thread
 * moves the clock to the end of each wait; afterwards the test reads the posted events, their
 * times and the clipboard. The owner's actions are injected through the desktop, and the watch
 * callbacks arrive through Qt's event loop, so tests that count them must turn that loop. One
 * worker at a time may wait, because the clock remembers a single deadline.
 */
#include "MacKit/Input.h"
#include "MacKit/fake/Desktop.h"
#include "support/ManualClock.h"
#include "support/Printers.h"
#include "support/Tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tuvela;
using namespace std::chrono_literals;
using Kind = fake::Posted::Kind;

namespace {

// The X11 keysym of the main Return key. Enter on the keypad has its own, 0xff8d, and is tested
// separately.
constexpr Key returnKey = 0xff0d;

// The manual clock, telling when the one worker thread's wait ends, so a test can move time
// straight to it.
class WorkerClock final : public Clock {
public:
    Instant now() const override { return manual.now(); }
    QDateTime wall() const override { return manual.wall(); }
    // Records no deadline, so step() can follow only waits made through block().
    QCoro::Task<bool> sleep(Duration duration, Cancel cancel) override { return manual.sleep(duration, cancel); }
    bool block(Duration duration, Cancel cancel) override {
        {
            // The deadline is stored before the wait begins, so once a sleeper is counted it
            // belongs to the current wait. The guard ends before block(), as step() takes the same
            // lock and could not free the worker if it were held during the wait.
            std::lock_guard guard(lock);
            deadline = manual.now() + duration;
        }
        return manual.block(duration, cancel);
    }

    // Moves time to the end of the worker's wait, once the worker is waiting.
    bool step() {
        // The deadline may be stored while the worker is not asleep yet. Moving time in that gap
        // would make the wait start later and end after its recorded deadline.
        if (manual.sleepers() == 0)
            return false;
        std::optional<Instant> until;
        {
            std::lock_guard guard(lock);
            until = deadline;
        }
        // After an advance the worker can still be counted as a sleeper for a moment, with its
        // deadline already reached. Stepping again would move time by zero or backwards.
        if (!until || *until <= manual.now())
            return false; // waking
        // Time goes exactly to the deadline and no further, so the elapsed time is the sum of the
        // waits: two of 12 ms give 24 ms.
        manual.advance(*until - manual.now());
        return true;
    }
    void advance(Duration by) { manual.advance(by); }
    int sleepers() const { return manual.sleepers(); }

private:
    mutable test::ManualClock manual;
    std::mutex lock;
    // Empty before the first block() and not cleared afterwards; a deadline that is not in the
    // future means that its wait is over.
    std::optional<Instant> deadline;
};

// Input posting and waiting on a worker thread, with time moved on while it sleeps.
struct Rig {
    std::shared_ptr<fake::Desktop> desktop = std::make_shared<fake::Desktop>();
    std::shared_ptr<WorkerClock> clock = std::make_shared<WorkerClock>();
    // Must come after desktop and clock, since members are initialised in the order of their
    // declaration and this one uses both.
    Input input{Platform::fake(desktop), clock};
    std::vector<std::pair<fake::Posted, Duration>> timeline; // each event with the time it came
    Instant start = clock->now();

    Rig() {
        // Captures this, so a Rig must stay where it was made. A test that sets its own onPosted
        // replaces this one, and its timeline then stays empty.
        desktop->onPosted = [this](const fake::Posted& event) { timeline.emplace_back(event, clock->now() - start); };
    }

    template <typename F>
    void drive(F&& work) {
        // Set by the worker after the work returns, and atomic because the loop below reads it
        // from the test thread.
        std::atomic<bool> done = false;
        std::thread worker([&] {
            work();
            done = true;
        });
        while (!done) {
            // No step is possible while the worker computes or wakes, so the loop gives up its
            // time slice and tries again.
            if (!clock->step())
                std::this_thread::yield();
        }
        // Besides ending the thread, the join makes everything the work wrote visible here, so
        // tests can read plain variables after drive().
        worker.join();
    }

    Duration elapsed() const { return clock->now() - start; }

    void owner(OwnerEventKind kind, std::optional<QPointF> at = std::nullopt, Key key = 0, double dx = 0, double dy = 0) {
        // The event's ours flag keeps its default, so the watch takes it for the owner's. Tests
        // that need one of our own events build it themselves.
        OwnerEvent event;
        event.kind = kind;
        event.at = at;
        event.key = key;
        event.dx = dx;
        event.dy = dy;
        desktop->owner(event);
    }
};

fake::Posted key(Kind kind, Key k, Modifiers m = {}) {
    fake::Posted p;
    p.kind = kind;
    p.key = k;
    p.modifiers = m;
    return p;
}

// Zero clicks suits moves and warps; button events pass 1, or 2 for the second half of a double
// click.
fake::Posted mouse(Kind kind, QPointF at, Button button = Button::left, int clicks = 0) {
    fake::Posted p;
    p.kind = kind;
    p.at = at;
    p.button = button;
    p.clicks = clicks;
    return p;
}

} // namespace

TEST(Input, readsKeyCombinations) {
    struct Case {
        const char* combination;
        std::optional<Chord> chord;
    };
    const Modifiers ctrl = Modifier::control, shift = Modifier::shift;
    // Both cmd and ctrl become Control. Spaces around a part are ignored, but an empty part, a
    // capital letter or modifiers without a key give no chord. Of several plain keys the last one
    // wins, so "a+b" is b. "delete" is the BackSpace keysym 0xff08, while "forwarddelete" is
    // Delete, 0xffff.
    const Case cases[] = {
        {"cmd+shift+a", Chord{'a', ctrl | shift}},
        {" cmd + a ", Chord{'a', ctrl}},
        {"ctrl+alt+delete", Chord{0xff08, ctrl | Modifier::alt}},
        {"option+left", Chord{0xff51, Modifier::alt}},
        {"super+l", Chord{'l', Modifier::super}},
        {"fn+f5", Chord{0xffc2, {}}},
        {"enter", Chord{returnKey, {}}},
        {"return", Chord{returnKey, {}}},
        {"a+b", Chord{'b', {}}},
        {"cmd+\\", Chord{'\\', ctrl}},
        {"cmd+`", Chord{'`', ctrl}},
        {"esc", Chord{0xff1b, {}}},
        {"forwarddelete", Chord{0xffff, {}}},
        {"f12", Chord{0xffc9, {}}},
        {"cmd", std::nullopt},
        {"cmd+shift", std::nullopt},
        {"Cmd+a", std::nullopt},
        {"cmd+A", std::nullopt},
        {"cmd++", std::nullopt},
        {"cmd+ +a", std::nullopt},
        {"cmd+plus", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Input::chord(c.combination), c.chord) << c.combination;
}

TEST(Input, pressPostsTheKeyWithItsModifiersAndPauses) {
    Rig rig;
    bool pressed = false;
    rig.drive([&] { pressed = rig.input.press("cmd+shift+a"); });
    EXPECT_TRUE(pressed);
    Modifiers both = Modifiers(Modifier::control) | Modifier::shift;
    // Two events in all: the modifiers travel on the key's own events and are not pressed as keys
    // of their own.
    ASSERT_EQ(rig.timeline.size(), 2u);
    EXPECT_EQ(rig.timeline[0].first, key(Kind::keyDown, 'a', both));
    EXPECT_EQ(rig.timeline[1].first, key(Kind::keyUp, 'a', both));
    EXPECT_EQ(rig.timeline[1].second - rig.timeline[0].second, 12ms);
    // The key is held for 12 ms and another 12 ms follow its release.
    EXPECT_EQ(rig.elapsed(), 24ms);

    rig.drive([&] { pressed = rig.input.press("Cmd+a"); });
    EXPECT_FALSE(pressed);
    // The count is still that of the first press: a combination that cannot be read posts nothing.
    EXPECT_EQ(rig.desktop->posted().size(), 2u);
}

TEST(Input, clicksAndPutsThePointerBack) {
    struct Case {
        const char* kind;
        std::vector<fake::Posted> buttons;
    };
    const QPointF there(400, 300);
    const Case cases[] = {
        {"", {mouse(Kind::buttonDown, there, Button::left, 1), mouse(Kind::buttonUp, there, Button::left, 1)}},
        {"right", {mouse(Kind::buttonDown, there, Button::right, 1), mouse(Kind::buttonUp, there, Button::right, 1)}},
        {"double",
         {mouse(Kind::buttonDown, there, Button::left, 1), mouse(Kind::buttonUp, there, Button::left, 1),
          mouse(Kind::buttonDown, there, Button::left, 2), mouse(Kind::buttonUp, there, Button::left, 2)}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.desktop->setPointer(QPointF(10, 20));
        rig.drive([&] { rig.input.click(there, c.kind); });
        // The pointer goes to the target before the buttons and returns to its saved place after
        // them. A double click is two full pairs, with the click count rising to 2 in the second.
        std::vector<fake::Posted> expected{mouse(Kind::move, there)};
        expected.insert(expected.end(), c.buttons.begin(), c.buttons.end());
        expected.push_back(mouse(Kind::warp, QPointF(10, 20)));
        ASSERT_EQ(rig.desktop->posted(), expected) << c.kind;
        // Entry 0 is the move, so this is the first press: the program gets 30 ms to notice the
        // pointer.
        EXPECT_EQ(rig.timeline[1].second, 30ms) << c.kind;
        // Each button event is followed by 25 ms, and 40 ms more pass before the pointer returns.
        // A single click takes 30 + 2 * 25 + 40 = 120 ms, a double click 30 + 4 * 25 + 40 = 170
        // ms.
        EXPECT_EQ(rig.timeline.back().second, 30ms + Duration(25ms) * c.buttons.size() + Duration(40ms)) << c.kind;
        EXPECT_EQ(rig.desktop->pointer(), QPointF(10, 20));
    }

    // Where the pointer cannot be read, it is not put back.
    Rig rig;
    rig.desktop->setPointer(std::nullopt);
    rig.drive([&] { rig.input.click(there, "left"); });
    EXPECT_EQ(rig.desktop->posted().back().kind, Kind::buttonUp);
    // 30 + 2 * 25 = 80 ms: with no place to return to, the last 40 ms are left out too.
    EXPECT_EQ(rig.elapsed(), 80ms);
}

TEST(Input, scrollsByThreeLinesAStep) {
    struct Case {
        const char* direction;
        int vertical, horizontal;
    };
    // Down and right are negative, up and left positive. An unknown direction still posts its
    // wheel events, with zero movement.
    const Case cases[] = {{"down", -3, 0}, {"up", 3, 0}, {"left", 0, 3}, {"right", 0, -3}, {"sideways", 0, 0}};
    for (const auto& c : cases) {
        Rig rig;
        rig.drive([&] { rig.input.scroll(c.direction, 3, QPointF(50, 60)); });
        auto posted = rig.desktop->posted();
        // One move to bring the pointer over the target, then one wheel event for each of the
        // three steps.
        ASSERT_EQ(posted.size(), 4u) << c.direction;
        EXPECT_EQ(posted[0], mouse(Kind::move, QPointF(50, 60)));
        for (int i = 1; i < 4; ++i) {
            EXPECT_EQ(posted[i].kind, Kind::wheel);
            EXPECT_EQ(posted[i].vertical, c.vertical) << c.direction;
            EXPECT_EQ(posted[i].horizontal, c.horizontal) << c.direction;
        }
        EXPECT_EQ(rig.elapsed(), 45ms);
    }
}

TEST(Input, typedTextNeverSplitsACharacter) {
    // Four emoji of two units each and three joiners of one unit: 4 * 2 + 3 = 11.
    const QString family = QString::fromUtf8("👨‍👩‍👧‍👦"); // one cluster of 11 units
    const QString flag = QString::fromUtf8("🇺🇦");           // one cluster of 4 units
    const QString accented = QString("e") + QChar(0x0301);  // e and a combining accent
    // One letter and twenty accents, longer than the 16 units of a run, so no split can make it
    // fit.
    const QString stacked = QString("e") + QString(20, QChar(0x0301)); // one cluster of 21 units
    struct Case {
        const char* what;
        QString text;
        QStringList chunks;
    };
    // A run holds up to 16 UTF-16 units and ends early when the next cluster would not fit: after
    // 15 letters an emoji of two units would make 17, so it opens the next run. A cluster longer
    // than a run gets one to itself. Words are not kept together, as the Cyrillic row shows.
    const Case cases[] = {
        {"a cluster longer than a run", "x" + stacked + "y", {"x", stacked, "y"}},
        {"40 units", QString(40, 'x'), {QString(16, 'x'), QString(16, 'x'), QString(8, 'x')}},
        {"a surrogate pair at the edge", QString(15, 'a') + QString::fromUtf8("😀") + "b",
         {QString(15, 'a'), QString::fromUtf8("😀") + "b"}},
        {"a combining accent at the edge", QString(15, 'a') + accented, {QString(15, 'a'), accented}},
        {"a flag", QString(14, 'a') + flag, {QString(14, 'a'), flag}},
        {"clusters that do not fit", "abcdefg" + family + family, {"abcdefg", family, family}},
        {"Cyrillic", QString::fromUtf8("Привіт, світе! Як справи?"),
         {QString::fromUtf8("Привіт, світе! Я"), QString::fromUtf8("к справи?")}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Input::chunks(c.text), c.chunks) << c.what;
        Rig rig;
        rig.drive([&] { rig.input.characters(c.text); });
        QStringList typed;
        // Each run is posted as one event, so the list of texts shows both the order and the
        // number of events.
        for (const auto& event : rig.desktop->posted())
            typed.append(event.text);
        EXPECT_EQ(typed, c.chunks) << c.what;
        // Every run is followed by 12 ms, so 40 units in three runs take 36 ms and an empty text
        // takes none.
        EXPECT_EQ(rig.elapsed(), Duration(12ms) * c.chunks.size()) << c.what;
    }
}

TEST(Input, pasteGivesTheOwnersClipboardBack) {
    // Several formats, so that a restore which kept only the plain text would be noticed.
    const ClipContent owners = {{"text/html", "<b>mine</b>"}, {"text/plain", "mine"}, {"image/png", "\x89PNG..."}};
    {
        Rig rig;
        rig.desktop->setClipboard(owners);
        ClipContent atPaste;
        rig.desktop->onPosted = [&](const fake::Posted& event) {
            // The press of V is the moment when a real program would read the clipboard, so its
            // content is captured there.
            if (event.kind == Kind::keyDown && event.key == 'v')
                atPaste = rig.desktop->read();
        };
        rig.drive([&] { rig.input.paste(QString::fromUtf8("Привіт 👋")); });
        // value(0) gives an empty format when the list is empty, so a missing text fails the
        // comparison and does not crash.
        EXPECT_EQ(atPaste.value(0), (ClipFormat{"text/plain", QString::fromUtf8("Привіт 👋").toUtf8()}));
        // This marker type is a convention by which clipboard managers know passing content and
        // can leave it out of their history.
        EXPECT_TRUE(std::any_of(atPaste.begin(), atPaste.end(),
                                [](const ClipFormat& f) { return f.type == "org.nspasteboard.TransientType"; }));
        EXPECT_EQ(rig.desktop->posted().front(), key(Kind::keyDown, 'v', Modifier::control));
        EXPECT_EQ(rig.desktop->read(), owners);
        // 24 ms for the key press and 300 ms for the program to take the text.
        EXPECT_EQ(rig.elapsed(), 324ms);
    }
    {
        // Another program writes while the paste lands: its content stays.
        Rig rig;
        rig.desktop->setClipboard(owners);
        const ClipContent theirs = {{"text/plain", "theirs"}};
        // The release of V comes after our text was put on the clipboard and before the owner's
        // content would return. The restore must therefore notice that the clipboard is no longer
        // ours.
        rig.desktop->onPosted = [&](const fake::Posted& event) {
            if (event.kind == Kind::keyUp)
                rig.desktop->setClipboard(theirs);
        };
        rig.drive([&] { rig.input.paste("x"); });
        EXPECT_EQ(rig.desktop->read(), theirs);
    }
    {
        // An empty clipboard stays empty.
        Rig rig;
        rig.drive([&] { rig.input.paste("x"); });
        // Restoring an empty clipboard means emptying it, not leaving the pasted "x" there.
        EXPECT_TRUE(rig.desktop->read().isEmpty());
    }
}

// The owner's clipboard comes back as soon as the field shows the pasted text, never before;
// a field that cannot be read gives the paste its whole time.
TEST(Input, pasteEndsWhenTheFieldShowsTheText) {
    using enum PasteLook;
    struct Case {
        const char* what;
        // Must not be empty, because the index below is limited by size() - 1, which would wrap
        // around at zero.
        std::vector<PasteLook> looks; // the last one repeats
        Duration elapsed;
    };
    // The key press takes 24 ms and the first look follows at once. Each failed look adds 5 ms, so
    // success at the third gives 24 + 2 * 5 = 34 ms. Without success the wait ends after 300 ms,
    // at 324 ms.
    const Case cases[] = {
        {"shown at the first look", {shown}, 24ms},
        {"shown at the third look", {notYet, notYet, shown}, 34ms},
        {"never shown", {notYet}, 324ms},
        {"cannot be read", {unreadable}, 324ms},
    };
    const ClipContent owners = {{"text/plain", "mine"}};
    for (const Case& c : cases) {
        Rig rig;
        rig.desktop->setClipboard(owners);
        std::size_t looked = 0;
        bool ours = true;
        auto look = [&] {
            // Once false it stays false, so a clipboard restored too early at any look is still
            // known at the end.
            ours = ours && rig.desktop->text() == QStringLiteral("x");
            return c.looks[std::min(looked++, c.looks.size() - 1)];
        };
        rig.drive([&] { rig.input.paste("x", look); });
        EXPECT_EQ(rig.elapsed(), c.elapsed) << c.what;
        EXPECT_TRUE(ours) << c.what << ": the clipboard went back before the text was shown";
        EXPECT_EQ(rig.desktop->read(), owners) << c.what;
    }
}

TEST(Input, copySelectionReadsWhatTheProgramCopied) {
    const ClipContent owners = {{"text/plain", "mine"}, {"text/uri-list", "file:///tmp/a"}};
    {
        Rig rig;
        rig.desktop->setClipboard(owners);
        // Plays the program with the selection: it answers Control+C by replacing the clipboard.
        // The modifiers must match exactly.
        rig.desktop->onPosted = [&](const fake::Posted& event) {
            if (event.kind == Kind::keyDown && event.key == 'c' && event.modifiers == Modifiers(Modifier::control))
                rig.desktop->setClipboard({{"text/plain", QString::fromUtf8("виділене").toUtf8()}});
        };
        std::optional<QString> copied;
        rig.drive([&] { copied = rig.input.copySelection(); });
        EXPECT_EQ(copied, QString::fromUtf8("виділене"));
        EXPECT_EQ(rig.desktop->read(), owners);
        // Only the key press takes time, since the copied text is already there at the first look.
        EXPECT_EQ(rig.elapsed(), 24ms);
    }
    {
        // Nothing selected: nothing arrives within 400 ms, and the clipboard is still restored.
        Rig rig;
        rig.desktop->setClipboard(owners);
        // Starts with a value, so that the empty result can only come from the call.
        std::optional<QString> copied = QString("sentinel");
        rig.drive([&] { copied = rig.input.copySelection(); });
        EXPECT_EQ(copied, std::nullopt);
        EXPECT_EQ(rig.desktop->read(), owners);
        EXPECT_EQ(rig.elapsed(), 24ms + Duration(400ms));
    }
}

TEST(Input, theWatchSeesTheOwnerAndNotUs) {
    Rig rig;
    int scrolls = 0, clicks = 0;
    rig.input.watchOwner([&] { ++scrolls; }, [&] { ++clicks; });
    EXPECT_FALSE(rig.input.ownerIsActive());

    // Our own events do not count as the owner's.
    rig.drive([&] {
        rig.input.click(QPointF(5, 5), "left");
        rig.input.scroll("down", 2, QPointF(5, 5));
        rig.input.press("return");
    });
    // What the watch hands on is already queued for this thread: one turn of the loop delivers it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.input.ownerIsActive());
    // Neither counter can go below zero, so a sum of zero means that both are zero.
    EXPECT_EQ(scrolls + clicks, 0);

    rig.owner(OwnerEventKind::scroll, std::nullopt, 0, 1, -1); // 2 in all: not a scroll
    // The sizes of both deltas are added without their signs: 0.5 + 2 = 2.5 is over the limit that
    // the event before only reached.
    rig.owner(OwnerEventKind::scroll, std::nullopt, 0, 0.5, -2);
    // A press and its release must count as one click together.
    rig.owner(OwnerEventKind::leftDown, QPointF(1, 1));
    rig.owner(OwnerEventKind::leftUp, QPointF(1, 1));
    ASSERT_TRUE(test::spinUntil([&] { return scrolls == 1 && clicks == 1; }));
    // The wait above ends as soon as both counts reach 1. One more turn of the loop lets a surplus
    // callback arrive before the exact check.
    QCoreApplication::processEvents();
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(clicks, 1);

    EXPECT_TRUE(rig.input.ownerIsActive());
    // The owner counts as active for 700 ms after the last input, and the end is exclusive: still
    // active at 699 ms, quiet at 700 ms.
    rig.clock->advance(699ms);
    EXPECT_TRUE(rig.input.ownerIsActive());
    rig.clock->advance(1ms);
    EXPECT_FALSE(rig.input.ownerIsActive());
}

TEST(Input, waitForOwnerWaitsUntilTheOwnerIsQuiet) {
    {
        Rig rig;
        rig.input.watchOwner();
        rig.drive([&] { rig.input.waitForOwner(); });
        // With no input seen yet there is nothing to wait for, and time does not move.
        EXPECT_EQ(rig.elapsed(), 0ms);
    }
    {
        Rig rig;
        rig.input.watchOwner();
        rig.owner(OwnerEventKind::moved);
        rig.drive([&] { rig.input.waitForOwner(); });
        // The movement came at time zero, so the quiet period ends at exactly 700 ms.
        EXPECT_EQ(rig.elapsed(), 700ms);
    }
    {
        // An owner who never stops: about 10 s.
        Rig rig;
        rig.input.watchOwner();
        rig.owner(OwnerEventKind::keyDown, std::nullopt, 'a');
        std::atomic<bool> done = false;
        std::thread worker([&] {
            rig.input.waitForOwner();
            done = true;
        });
        // drive() cannot be used here, as a new key press must come before every step. Each one
        // restarts the quiet period, so only the overall limit can end the wait.
        while (!done) {
            if (rig.clock->sleepers() > 0) {
                rig.owner(OwnerEventKind::keyDown, std::nullopt, 'a');
                rig.clock->step();
            }
            std::this_thread::yield();
        }
        worker.join();
        EXPECT_EQ(rig.elapsed(), 10s);
    }
    {
        Rig rig;
        rig.input.watchOwner();
        rig.owner(OwnerEventKind::moved);
        Cancel cancel;
        std::thread worker([&] { rig.input.waitForOwner(cancel); });
        // Cancelling only after the worker sleeps shows that a wait already under way is woken,
        // not just that the flag is read at the start.
        while (rig.clock->sleepers() == 0)
            std::this_thread::yield();
        cancel.cancel();
        worker.join();
        // Nobody moved the clock, so the cancel alone ended the wait.
        EXPECT_EQ(rig.elapsed(), 0ms);
    }
}

TEST(Input, nextOwnerActionTakesTheFirstClickOrReturn) {
    struct Case {
        const char* what;
        std::vector<OwnerEvent> events;
        std::optional<OwnerAction> action;
    };
    // Unlike Rig::owner, this can mark an event as ours.
    auto event = [](OwnerEventKind kind, std::optional<QPointF> at = std::nullopt, Key key = 0, bool ours = false) {
        OwnerEvent e;
        e.kind = kind;
        e.at = at;
        e.key = key;
        e.ours = ours;
        return e;
    };
    // A click is taken at its release, which is why the rows for our own click and for the first
    // of two hold only leftUp. Other keys and the right button leave the wait running, and later
    // events do not replace the first match.
    const Case cases[] = {
        {"nothing", {}, std::nullopt},
        {"return", {event(OwnerEventKind::keyDown, std::nullopt, returnKey)}, OwnerAction{std::nullopt, true}},
        {"keypad enter", {event(OwnerEventKind::keyDown, std::nullopt, 0xff8d)}, OwnerAction{std::nullopt, true}},
        {"a click", {event(OwnerEventKind::leftDown, QPointF(3, 4)), event(OwnerEventKind::leftUp, QPointF(3, 4))},
         OwnerAction{QPointF(3, 4), true}},
        {"the letter a", {event(OwnerEventKind::keyDown, std::nullopt, 'a')}, std::nullopt},
        {"a right click", {event(OwnerEventKind::rightDown, QPointF(3, 4))}, std::nullopt},
        {"our own click", {event(OwnerEventKind::leftUp, QPointF(3, 4), 0, true)}, std::nullopt},
        {"first of two",
         {event(OwnerEventKind::leftUp, QPointF(1, 2)), event(OwnerEventKind::keyDown, std::nullopt, returnKey)},
         OwnerAction{QPointF(1, 2), true}},
    };
    for (const auto& c : cases) {
        Rig rig;
        // A value that no row expects, so an assignment that never happened would fail the
        // comparison.
        std::optional<OwnerAction> action = OwnerAction{QPointF(-1, -1), false};
        std::atomic<bool> done = false;
        std::thread worker([&] {
            action = rig.input.nextOwnerAction(1s);
            done = true;
        });
        // The events are sent only once the worker waits, so that they fall inside the call being
        // tested.
        while (rig.clock->sleepers() == 0)
            std::this_thread::yield();
        for (const auto& e : c.events)
            rig.desktop->owner(e);
        while (!done) {
            if (!rig.clock->step())
                std::this_thread::yield();
        }
        worker.join();
        EXPECT_EQ(action, c.action) << c.what;
        // A match must end the wait early, within 300 ms, while a row without one has to use up
        // its whole second.
        if (c.action)
            EXPECT_LT(rig.elapsed(), 300ms) << c.what;
        else
            EXPECT_GE(rig.elapsed(), 1s) << c.what;
    }

    // A cancelled wait gives none at once.
    Rig rig;
    Cancel cancel;
    cancel.cancel();
    // Called on the test thread, where nobody would step the clock: a call that started to wait
    // would not return.
    EXPECT_EQ(rig.input.nextOwnerAction(5s, cancel), std::nullopt);
    EXPECT_EQ(rig.elapsed(), 0ms);
}

TEST(Input, theEscapeWatchHearsOnlyTheOwnersEscape) {
    Rig rig;
    int escapes = 0;
    rig.input.watchEscape([&] { ++escapes; });
    // Ours: the assistant pressing Escape in a program it works on.
    rig.drive([&] { rig.input.press("escape"); });
    // The owner's other keys pass unseen.
    rig.owner(OwnerEventKind::keyDown, std::nullopt, 'a');
    rig.owner(OwnerEventKind::keyDown, std::nullopt, 0xff0d);
    // 0xff1b is the Escape keysym. It is sent last, so if our press or the other keys were
    // counted, the total would pass 1.
    rig.owner(OwnerEventKind::keyDown, std::nullopt, 0xff1b);
    ASSERT_TRUE(test::spinUntil([&] { return escapes == 1; }));
    // The condition is never true, so this only turns the event loop for a short while and lets
    // any surplus callback arrive.
    test::spinUntil([] { return false; }, 20);
    EXPECT_EQ(escapes, 1);
}
