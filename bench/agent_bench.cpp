// How quickly the agent passes a streamed answer on: the time from a line's line feed arriving
// (yielded by another thread, as a brain's reader does) to its command reaching the body, and how
// many command lines per second a run takes. Prints its figures.

#include "Assistant/Agent.h"
#include "support/RecordingBody.h"
#include "support/ScriptedBrain.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace tuvela;
using Steady = std::chrono::steady_clock;

namespace {

class TimingBody final : public Body {
public:
    std::atomic<int> performed = 0;
    std::atomic<Steady::rep> reached{0};
    QCoro::Task<Observation> observe(bool, Cancel) override { co_return Observation(QStringLiteral("[front] Editor")); }
    void stop() override {}
    QCoro::Task<QString> perform(Command, Cancel) override {
        reached = Steady::now().time_since_epoch().count();
        ++performed;
        co_return QStringLiteral("ok");
    }
};

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::size_t(p * double(v.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int lines = 2000;

    // Latency: one line at a time, the next only after the body has the previous one.
    {
        auto brain = std::make_shared<test::ScriptedBrain>();
        auto body = std::make_shared<TimingBody>();
        Agent agent(brain, body, [](AgentEvent) -> QCoro::Task<void> { co_return; });
        auto task = agent.run(QStringLiteral("bench"));
        auto feed = *brain->live;
        std::vector<double> micros;
        std::thread producer([&] {
            for (int i = 0; i < lines; ++i) {
                int before = body->performed;
                auto sent = Steady::now();
                feed.yield(QStringLiteral("click %1 %2\n").arg(i).arg(i + 1));
                while (body->performed == before)
                    std::this_thread::yield();
                auto at = Steady::time_point(Steady::duration(body->reached.load()));
                micros.push_back(std::chrono::duration<double, std::micro>(at - sent).count());
            }
            feed.yield(QStringLiteral("done\n"));
            feed.finish();
        });
        QCoro::waitFor(std::move(task));
        producer.join();
        std::printf("line feed to body: median %.1f us, p90 %.1f us, p99 %.1f us (%d lines)\n",
                    percentile(micros, 0.5), percentile(micros, 0.9), percentile(micros, 0.99), lines);
    }

    // Throughput: a whole answer streamed in small chunks as fast as the producer can.
    {
        auto brain = std::make_shared<test::ScriptedBrain>();
        auto body = std::make_shared<TimingBody>();
        QString answer;
        for (int i = 0; i < 20000; ++i)
            answer += QStringLiteral("type \"Привіт, світе %1\" %2\n").arg(i).arg(i % 40);
        answer += QStringLiteral("done\n");
        QStringList chunks;
        for (qsizetype at = 0; at < answer.size(); at += 24)
            chunks << answer.mid(at, 24);
        brain->say(chunks);
        Agent agent(brain, body, [](AgentEvent) -> QCoro::Task<void> { co_return; });
        auto start = Steady::now();
        QCoro::waitFor(agent.run(QStringLiteral("bench")));
        double seconds = std::chrono::duration<double>(Steady::now() - start).count();
        std::printf("streamed answer: %d command lines in %.3f s, %.0f lines/s\n", body->performed.load(), seconds,
                    body->performed / seconds);
    }
    return 0;
}
