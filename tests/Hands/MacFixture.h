#pragma once

#include "FakeWorkspace.h"
#include "Hands/Mac.h"
#include "MacKit/fake/Stage.h"
#include "support/ManualClock.h"
#include "support/Printers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tuvela::test {

// Runs a task to its end, moving the manual clock on whenever something sleeps on it.
template <typename T>
T drive(QCoro::Task<T> task, ManualClock& clock, Duration step = std::chrono::milliseconds(10)) {
    std::optional<T> result;
    auto keep = [](QCoro::Task<T> task, std::optional<T>& out) -> QCoro::Task<> {
        T value = co_await std::move(task);
        out = std::move(value);
    }(std::move(task), result);
    QElapsedTimer guard;
    guard.start();
    while (!result && guard.elapsed() < 30000) {
        QCoreApplication::processEvents();
        const int sleeping = clock.sleepers();
        if (result || sleeping == 0)
            continue;
        // A woken sleep leaves the count at once, so time does not run on while the one it woke
        // works (unless something else sleeps at the same time).
        clock.advance(step);
    }
    EXPECT_TRUE(result.has_value()) << "the task did not finish";
    return result.value_or(T());
}

// A body on the in-memory desktop: one display of 1366 x 768 points, so picture pixels are points.
struct MacFixture : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    fake::Stage stage;
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::unique_ptr<Mac> mac;

    void SetUp() override {
        stage.desktop->setDisplays({DisplayInfo{1, QRectF(0, 0, 1366, 768)}});
        stage.desktop->setPointer(std::nullopt);
        mac = std::make_unique<Mac>(stage.platform(), stage.ax, workspace, clock, MacTiming{}, QStringList());
    }

    QString perform(Command command) { return drive(mac->perform(std::move(command)), *clock); }
    Observation observe(bool afterActing = false) { return drive(mac->observe(afterActing), *clock); }
    QStringList lines(bool afterActing = false) { return observe(afterActing).state.split('\n'); }
};

} // namespace tuvela::test
