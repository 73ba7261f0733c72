#include "MacFixture.h"
#include "Kernel/Stream.h"
#include "Kernel/Underway.h"
#include "Kernel/Wake.h"
#include "support/Tasks.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>

using namespace tuvela;
using namespace tuvela::test;
using namespace std::chrono_literals;

namespace {

// A call of the body kept running by the test, its answer kept once it comes.
struct Running {
    std::optional<QString> answer;
    QCoro::Task<> task;
};

std::unique_ptr<Running> start(QCoro::Task<QString> call) {
    auto running = std::make_unique<Running>();
    running->task = [](QCoro::Task<QString> call, Running* into) -> QCoro::Task<> {
        QString got = co_await std::move(call);
        into->answer = got;
    }(std::move(call), running.get());
    return running;
}

bool onMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

struct Calls : MacFixture {
    std::shared_ptr<fake::Stage::Field> field;
    void SetUp() override {
        MacFixture::SetUp();
        stage.program(42, "Mousepad", "notes.txt", QRectF(100, 50, 800, 600));
        field = stage.field(42, "Text", QRectF(110, 90, 780, 500));
        stage.focus(field);
        observe();
    }
};

} // namespace

// Every call under way ends at once on a stop, not only the latest, and a caller's own token ends
// its own call: no time passes.
TEST_F(Calls, AStopEndsEveryCallAndACallersTokenItsOwn) {
    auto owners = start(mac->perform(Command::YourTurn{}));
    auto waiting = start(mac->perform(Command::Wait{5000}));
    ASSERT_TRUE(spinUntil([&] { return clock->sleepers() > 0; }));
    mac->stop();
    ASSERT_TRUE(spinUntil([&] { return owners->answer && waiting->answer; }));
    EXPECT_EQ(*owners->answer, "failed: stopped");
    EXPECT_EQ(*waiting->answer, "failed: stopped");

    for (const Command& command : {Command(Command::YourTurn{}), Command(Command::Wait{10000})}) {
        Cancel cancel;
        auto call = start(mac->perform(command, cancel));
        ASSERT_TRUE(spinUntil([&] { return clock->sleepers() > 0; }));
        cancel.cancel();
        ASSERT_TRUE(spinUntil([&] { return call->answer.has_value(); }));
        EXPECT_EQ(*call->answer, "failed: stopped");
    }
}

// A call made while another waits runs after it, in the order the calls came: the observation
// asked for after the mark cannot change how the mark is drawn.
TEST_F(Calls, CallsRunOneAtATimeInTheirOrder) {
    EXPECT_EQ(perform(Command::Pen{"red", 5}), "ok");
    QList<Drawing> shown;
    mac->showMark = [&](Drawing drawing) { shown << drawing; };
    auto owners = start(mac->perform(Command::YourTurn{}));
    ASSERT_TRUE(spinUntil([&] { return clock->sleepers() > 0; }));
    auto marking = start(mac->perform(Command::MarkAt{Mark::circle, Target::Element{1}, "here"}));
    std::optional<Observation> seen;
    auto looking = [](Mac& mac, std::optional<Observation>& into) -> QCoro::Task<> {
        Observation got = co_await mac.observe(false);
        into = got;
    }(*mac, seen);
    OwnerEvent up;
    up.kind = OwnerEventKind::leftUp;
    up.at = QPointF(300, 300);
    stage.desktop->owner(up);
    while (!(marking->answer && seen) && spinUntil([&] { return (marking->answer && seen) || clock->sleepers() > 0; }))
        if (!(marking->answer && seen))
            clock->advance(20ms);
    EXPECT_TRUE(owners->answer->startsWith("the owner clicked"));
    EXPECT_EQ(*marking->answer, "ok, shown as mark 1");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].colour, "red");
    EXPECT_TRUE(seen->state.contains("[your marks] 1 circle"));
}

// The overlay is main-thread only: the marks that the owner's turn erases on the body's worker
// are cleared on the main thread.
TEST_F(Calls, TheOverlayIsCalledOnTheMainThreadOnly) {
    std::atomic<int> offMain = 0;
    QList<std::optional<int>> cleared;
    mac->showMark = [&](Drawing) { offMain += onMainThread() ? 0 : 1; };
    mac->clearMarks = [&](std::optional<int> id) {
        offMain += onMainThread() ? 0 : 1;
        cleared << id;
    };
    perform(Command::Note{"your turn", std::nullopt});
    auto owners = start(mac->perform(Command::YourTurn{}));
    ASSERT_TRUE(spinUntil([&] { return clock->sleepers() > 0; }));
    OwnerEvent up;
    up.kind = OwnerEventKind::leftUp;
    up.at = QPointF(300, 300);
    stage.desktop->owner(up);
    while (!owners->answer && spinUntil([&] { return owners->answer.has_value() || clock->sleepers() > 0; }))
        if (!owners->answer)
            clock->advance(20ms);
    ASSERT_TRUE(spinUntil([&] { return !cleared.isEmpty(); }));
    EXPECT_EQ(cleared, QList<std::optional<int>>{std::nullopt});
    EXPECT_EQ(offMain, 0);
}

// A body destroyed while its call waits for the owner's callback (the pointer's glide) ends the
// call: it answers "failed: stopped" and calls nothing more of its owner.
TEST_F(Calls, ABodyDestroyedDuringACallEndsItAndCallsNoOneAfter) {
    std::optional<Feed<int>> gliding;
    mac->glide = [&](QPointF, PointerAct) -> QCoro::Task<void> {
        auto [wait, feed] = Stream<int>::make();
        gliding = feed;
        co_await wait.next();
    };
    int shown = 0;
    mac->showMark = [&](Drawing) { ++shown; };
    auto clicking = start(mac->perform(Command::Click{Target::Element{1}, "left"}));
    auto marking = start(mac->perform(Command::MarkAt{Mark::circle, Target::Element{1}, ""}));
    ASSERT_TRUE(spinUntil([&] { return gliding.has_value(); }));
    mac.reset();
    gliding->finish();
    ASSERT_TRUE(spinUntil([&] { return clicking->answer && marking->answer; }));
    EXPECT_EQ(*clicking->answer, "failed: stopped");
    EXPECT_EQ(*marking->answer, "failed: stopped");
    EXPECT_EQ(shown, 0);
}

// The work the body has under way on its threads is counted until its answer is handed back, so
// that the program's end can wait for it: a task that awaits it once the loop has gone never wakes.
TEST_F(Calls, WorkUnderWayOnTheBodysThreadsIsCountedUntilItEnds) {
    // The set-up's observation is counted until the pool has let go of its screenshot's task,
    // which may be just after its answer came back.
    ASSERT_TRUE(spinUntil([] { return Underway::count() == 0; }));
    const int before = Underway::count();
    auto waiting = start(mac->perform(Command::Wait{5000}));
    ASSERT_TRUE(spinUntil([&] { return clock->sleepers() > 0; }));
    EXPECT_GT(Underway::count(), before);
    clock->advance(5000ms);
    ASSERT_TRUE(spinUntil([&] { return waiting->answer.has_value() && Underway::count() == before; }));
}

namespace {

// The clipboard as the desktop's own: it hops to the main thread and waits there. The test holds
// the worker at the door of the hop until it says.
class HoppingClipboard final : public Clipboard {
public:
    explicit HoppingClipboard(std::shared_ptr<Clipboard> inner) : inner_(std::move(inner)) {}
    std::atomic<bool> entered = false;
    std::atomic<bool> open = false;

    ClipContent read() override {
        door();
        ClipContent content;
        onMainWaiting([&] { content = inner_->read(); });
        return content;
    }
    void write(const ClipContent& content) override {
        door();
        onMainWaiting([&] { inner_->write(content); });
    }
    std::optional<QString> text() override {
        door();
        std::optional<QString> got;
        onMainWaiting([&] { got = inner_->text(); });
        return got;
    }
    std::uint64_t changeCount() override { return inner_->changeCount(); }

private:
    void door() {
        entered = true;
        while (!open)
            std::this_thread::yield();
    }
    std::shared_ptr<Clipboard> inner_;
};

} // namespace

// The worker pastes through the main thread; destroying the body right then must not leave the
// main thread waiting for a worker that waits for it.
TEST(MacLifetime, DestroyingTheBodyDuringAPasteEnds) {
    fake::Stage stage;
    stage.desktop->setDisplays({DisplayInfo{1, QRectF(0, 0, 1366, 768)}});
    stage.program(42, "Mousepad", "notes.txt", QRectF(100, 50, 800, 600));
    auto field = stage.field(42, "Text", QRectF(110, 90, 780, 500));
    stage.focus(field);
    Platform platform = stage.platform();
    auto clipboard = std::make_shared<HoppingClipboard>(platform.clipboard);
    platform.clipboard = clipboard;
    auto mac = std::make_unique<Mac>(platform, stage.ax, std::make_shared<FakeWorkspace>(), Clock::system(),
                                     MacTiming{}, QStringList());
    clipboard->open = true;
    (void)run(mac->observe(false));
    clipboard->open = false;
    clipboard->entered = false;
    auto typing = start(mac->perform(Command::Type{"hello", std::nullopt}));
    ASSERT_TRUE(spinUntil([&] { return clipboard->entered.load(); }, 60000));
    // The worker goes on to the main thread while the main thread is already in the destructor.
    clipboard->open = true;
    mac.reset();
    ASSERT_TRUE(spinUntil([&] { return typing->answer.has_value(); }));
    EXPECT_EQ(*typing->answer, "failed: stopped");
}
