#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "Kernel/Job.h"
#include "Kernel/Stream.h"
#include "Kernel/TuvelaError.h"
#include "support/ManualClock.h"
#include "support/Tasks.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tuvela {
namespace {

using namespace std::chrono_literals;
using test::run;
using test::spinUntil;

QCoro::Task<QStringList> readAll(Stream<QString> stream, Cancel cancel = never()) {
    QStringList got;
    while (auto chunk = co_await stream.next(cancel))
        got << *chunk;
    co_return got;
}

TEST(Stream, DeliversValuesFromAnotherThreadInOrder) {
    auto [stream, feed] = Stream<QString>::make();
    std::thread producer([feed = feed]() mutable {
        for (int i = 0; i < 100; ++i)
            feed.yield(QString::number(i));
        feed.finish();
    });
    auto got = run(readAll(std::move(stream)));
    producer.join();
    ASSERT_EQ(got.size(), 100);
    EXPECT_EQ(got.front(), "0");
    EXPECT_EQ(got.back(), "99");
}

TEST(Stream, ErrorComesAfterTheLastValue) {
    auto [stream, feed] = Stream<QString>::make();
    feed.yield("a");
    feed.fail(std::make_exception_ptr(TuvelaError("Модель відключилась: exit 1")));
    QStringList got;
    QString error;
    auto task = [&](Stream<QString> s) -> QCoro::Task<> {
        try {
            while (auto chunk = co_await s.next())
                got << *chunk;
        } catch (...) {
            error = describe(std::current_exception());
        }
    };
    run(task(std::move(stream)));
    EXPECT_EQ(got, QStringList{"a"});
    EXPECT_EQ(error, "Модель відключилась: exit 1");
}

TEST(Stream, ProducerHearsOnceWhenTheReaderDrops) {
    std::atomic<int> dropped = 0, finished = 0;
    {
        auto [stream, feed] = Stream<QString>::make();
        feed.onTerminated([&](Termination why) { (why == Termination::dropped ? dropped : finished)++; });
        feed.yield("x");
        stream.drop();
        EXPECT_FALSE(feed.yield("y"));
        feed.finish();
    }
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(finished, 0);

    auto [stream, feed] = Stream<QString>::make();
    feed.onTerminated([&](Termination why) { (why == Termination::dropped ? dropped : finished)++; });
    feed.finish();
    { auto gone = std::move(stream); }
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(finished, 1);
}

TEST(Stream, CancelWakesAWaitingReader) {
    auto [stream, feed] = Stream<QString>::make();
    Cancel cancel;
    bool ended = false;
    auto task = [&](Stream<QString> s) -> QCoro::Task<> {
        auto got = co_await s.next(cancel);
        EXPECT_FALSE(got.has_value());
        ended = true;
    };
    auto running = task(std::move(stream));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
    cancel.cancel();
    EXPECT_TRUE(spinUntil([&] { return ended; }));
}

TEST(Stream, BlockingTakeOnAWorker) {
    auto [stream, feed] = Stream<int>::make();
    std::thread producer([feed = feed]() mutable {
        feed.yield(1);
        feed.yield(2);
        feed.finish();
    });
    EXPECT_EQ(stream.take(), 1);
    EXPECT_EQ(stream.take(), 2);
    EXPECT_EQ(stream.take(), std::nullopt);
    producer.join();
}

TEST(Cancel, WakersRunOnceAndLateOnesAtOnce) {
    Cancel cancel;
    int woken = 0;
    auto handle = cancel.onCancel([&] { ++woken; });
    auto dropped = cancel.onCancel([&] { woken += 100; });
    cancel.drop(dropped);
    cancel.cancel();
    cancel.cancel();
    EXPECT_EQ(woken, 1);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(cancel.onCancel([&] { ++woken; }), 0u);
    EXPECT_EQ(woken, 2);
    Cancel copy = cancel;
    EXPECT_TRUE(copy.cancelled());
}

TEST(ManualClock, SleepEndsOnlyWhenTimeIsAdvanced) {
    test::ManualClock clock;
    std::optional<bool> slept;
    auto task = [&]() -> QCoro::Task<> { slept = co_await clock.sleep(90s); };
    auto running = task();
    ASSERT_EQ(clock.sleepers(), 1);
    clock.advance(89s);
    EXPECT_EQ(clock.sleepers(), 1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(slept.has_value());
    clock.advance(1s);
    EXPECT_TRUE(spinUntil([&] { return slept.has_value(); }));
    EXPECT_TRUE(*slept);
}

TEST(ManualClock, CancelledSleepReturnsAtOnce) {
    test::ManualClock clock;
    Cancel cancel;
    std::optional<bool> slept;
    auto task = [&]() -> QCoro::Task<> { slept = co_await clock.sleep(300s, cancel); };
    auto running = task();
    cancel.cancel();
    EXPECT_TRUE(spinUntil([&] { return slept.has_value(); }));
    EXPECT_FALSE(*slept);
    EXPECT_EQ(clock.sleepers(), 0);
}

TEST(ManualClock, BlockingSleepOnAWorker) {
    test::ManualClock clock;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        EXPECT_TRUE(clock.block(6s));
        done = true;
    });
    ASSERT_TRUE(spinUntil([&] { return clock.sleepers() == 1; }));
    clock.advance(6s);
    worker.join();
    EXPECT_TRUE(done);
}

TEST(Job, ACancelledWaiterStopsWaitingAndTheJobGoesOn) {
    test::ManualClock clock;
    auto job = Job<int>::start([&](Cancel cancel) -> QCoro::Task<int> {
        co_await clock.sleep(10s, cancel);
        co_return 7;
    });
    Cancel waiter;
    std::optional<QString> first;
    auto abandon = [&]() -> QCoro::Task<> {
        try {
            int value = co_await job->wait(waiter);
            first = QString::number(value);
        } catch (const Cancelled&) {
            first = "cancelled";
        }
    };
    auto abandoning = abandon();
    std::optional<int> second;
    auto stay = [&]() -> QCoro::Task<> { second = co_await job->wait(); };
    auto staying = stay();
    waiter.cancel();
    ASSERT_TRUE(spinUntil([&] { return first.has_value(); }));
    EXPECT_EQ(*first, "cancelled");
    EXPECT_FALSE(job->finished());
    EXPECT_FALSE(second.has_value());
    clock.advance(10s);
    ASSERT_TRUE(spinUntil([&] { return second.has_value(); }));
    EXPECT_EQ(*second, 7);
    // A finished job answers even a waiter that is already cancelled.
    auto late = [&]() -> QCoro::Task<int> { co_return co_await job->wait(waiter); };
    EXPECT_EQ(run(late()), 7);
}

TEST(SystemClock, ShortSleepAndCancel) {
    auto clock = Clock::system();
    EXPECT_TRUE(run(clock->sleep(1ms)));
    Cancel cancel;
    cancel.cancel();
    EXPECT_FALSE(run(clock->sleep(1h, cancel)));
    EXPECT_FALSE(clock->block(1h, cancel));
}

} // namespace
} // namespace tuvela
