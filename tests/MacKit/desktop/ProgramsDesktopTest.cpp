// The accessibility reader on real programs of each kind beyond the stand-ins: a spreadsheet
// (gnumeric), a Qt Widgets editor with a menu bar (featherpad), a GTK editor with visible tabs
// (mousepad with two files) and a browser page with a form (chromium).

#include "MacKit/Screenreader.h"
#include "MacKit/desktop/Desktop.h"
#include "MacKit/linux/AtspiSystem.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tuvela;
using namespace std::chrono_literals;

namespace {

QString describe(const QList<Element>& list) {
    QStringList out;
    for (const Element& e : list)
        out << QString("%1 \"%2\" value=\"%3\" %4,%5 %6x%7%8")
                   .arg(e.kind, e.label, e.value)
                   .arg(e.frame.x()).arg(e.frame.y()).arg(e.frame.width()).arg(e.frame.height())
                   .arg(e.focused ? " focused" : "");
    return out.join("\n");
}

struct Programs : ::testing::Test {
    void SetUp() override {
        TUVELA_NEEDS_DESKTOP();
        ax = std::make_shared<AtspiSystem>();
        ASSERT_TRUE(ax->available()) << "the accessibility bus does not answer";
        reader = std::make_unique<Screenreader>(ax, Clock::system());
    }

    // Reads on the reader's own thread while this (the main) thread runs its event loop, as the
    // application's does.
    Screenreader::Reading readWhileLooping(qint32 pid, Duration budget = 700ms) {
        QFutureWatcher<Screenreader::Reading> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<Screenreader::Reading>::finished, &loop, &QEventLoop::quit);
        // Something for the loop to do meanwhile, as the application's timers would.
        QTimer busy;
        busy.start(5);
        watcher.setFuture(reader->read(pid, 140, budget));
        if (!watcher.isFinished())
            loop.exec();
        return watcher.result();
    }

    // Waits (with the main thread blocked) until a reading of the program satisfies `ready`.
    Screenreader::Reading readWhen(qint32 pid, const std::function<bool(const Screenreader::Reading&)>& ready,
                                   int limitMs = 30000) {
        QElapsedTimer timer;
        timer.start();
        Screenreader::Reading reading;
        while (timer.elapsed() < limitMs) {
            reading = reader->elements(pid, 140, 5000ms);
            if (reading.window && ready(reading))
                break;
            QThread::msleep(200);
        }
        return reading;
    }

    std::shared_ptr<AtspiSystem> ax;
    std::unique_ptr<Screenreader> reader;
};

} // namespace

// A reading taken on a worker while the main thread runs its loop is the reading taken while the
// main thread waits: the loop takes none of the reader's replies.
TEST_F(Programs, ReadingsWhileTheMainLoopRunsAreComplete) {
    test::StandIn gnumeric("gnumeric");
    // The reference: two readings in a row alike, once the program has built its window (the
    // time is for the program, not under test: completeness is).
    QString previous;
    const auto blocked = readWhen(qint32(gnumeric.pid()), [&](const Screenreader::Reading& r) {
        const QString now = describe(r.list);
        const bool settled = r.list.size() >= 50 && now == previous;
        previous = now;
        return settled;
    });
    ASSERT_GE(blocked.list.size(), 50) << describe(blocked.list).toStdString();
    const QString expected = describe(blocked.list);
    std::fprintf(stderr, "blocked: %lld elements, %d nodes\n", qlonglong(blocked.list.size()), blocked.nodes);
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer timer;
        timer.start();
        const auto looping = readWhileLooping(qint32(gnumeric.pid()), 5000ms);
        const qint64 ms = timer.elapsed();
        std::fprintf(stderr, "reading %d: %lld elements, %d nodes, %lld ms\n", i, qlonglong(looping.list.size()),
                     looping.nodes, ms);
        EXPECT_EQ(describe(looping.list).toStdString(), expected.toStdString()) << "reading " << i;
    }
}
