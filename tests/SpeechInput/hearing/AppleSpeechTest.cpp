#include <QCoreApplication>
#include "support/ManualClock.h"
#include "support/Tasks.h"
#include "SpeechInput/hearing/AppleSpeech.h"
#include "SpeechInput/SpeechError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tuvela {
namespace {

struct FakeTask final : SystemRecognition {
    void cancel() override { ++cancels; }
    int cancels = 0;
};

struct FakeSpeech final : SystemRecognizer {
    bool allowed = true;
    bool up = true;
    Handler handler;
    std::shared_ptr<FakeTask> task = std::make_shared<FakeTask>();
    int requests = 0;
    QCoro::Task<bool> authorize() override { co_return bool(allowed); }
    bool available() override { return up; }
    std::shared_ptr<SystemRecognition> recognize(const Samples&, Handler h) override {
        ++requests;
        handler = std::move(h);
        return task;
    }
};

struct Fixture {
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    FakeSpeech* speech = nullptr;
    QString locale;
    std::unique_ptr<AppleSpeech> recognizer;

    explicit Fixture(const QString& language = "uk") {
        recognizer = std::make_unique<AppleSpeech>(
            language,
            [this](const QString& l) {
                locale = l;
                auto s = std::make_unique<FakeSpeech>();
                speech = s.get();
                return s;
            },
            clock);
    }
};

int codeOf(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const SpeechError& s) {
        return s.number();
    } catch (...) {
        return -1;
    }
}

TEST(AppleSpeech, LocalesAndNothingOnThisComputer) {
    const struct {
        const char* language;
        const char* locale;
    } cases[] = {{"uk", "uk-UA"}, {"ru", "ru-RU"}, {"en", "en-US"}, {"de", "uk-UA"}, {"", "uk-UA"}};
    for (const auto& c : cases) {
        Fixture f(c.language);
        EXPECT_EQ(f.locale, c.locale) << c.language;
    }
    EXPECT_FALSE(AppleSpeech::availableHere());
    AppleSpeech none("uk");
    EXPECT_FALSE(none.isLive());
    test::run(none.prepare());
    try {
        test::run(none.text({}));
        ADD_FAILURE() << "recognised without a recogniser";
    } catch (const SpeechError& e) {
        EXPECT_EQ(e.number(), 2);
        EXPECT_EQ(e.message(), "Системне розпізнавання мовлення недоступне на цьому комп'ютері");
    }
}

TEST(AppleSpeech, PermissionAndAvailability) {
    Fixture f;
    test::run(f.recognizer->prepare());
    f.speech->allowed = false;
    try {
        test::run(f.recognizer->prepare());
        ADD_FAILURE();
    } catch (const SpeechError& e) {
        EXPECT_EQ(e.number(), 1);
        EXPECT_EQ(e.message(), "Немає дозволу на розпізнавання мовлення");
    }
    f.speech->up = false;
    try {
        test::run(f.recognizer->text({}));
        ADD_FAILURE();
    } catch (const SpeechError& e) {
        EXPECT_EQ(e.number(), 2);
    }
    EXPECT_EQ(f.speech->requests, 0);
}

// What the recogniser reports, in order, then whether the time-out runs out.
TEST(AppleSpeech, FirstOutcomeWinsAndTheTimeOutCancelsOnlyWhenItWins) {
    using Result = SystemRecognizer::Result;
    auto error = std::make_exception_ptr(std::runtime_error("recogniser broke"));
    const struct {
        const char* name;
        std::vector<std::pair<std::optional<Result>, std::exception_ptr>> calls;
        QString text;
        int code; // 0: text; -1: the recogniser's error; 7: timed out
        int cancels;
    } cases[] = {
        {"final", {{Result{"привіт", true}, nullptr}}, "привіт", 0, 0},
        {"not final, then final", {{Result{"при", false}, nullptr}, {Result{"привіт", true}, nullptr}}, "привіт", 0, 0},
        {"final with an error", {{Result{"так", true}, error}}, "так", 0, 0},
        {"error", {{std::nullopt, error}, {Result{"пізно", true}, nullptr}}, "", -1, 0},
        {"nothing final", {{Result{"при", false}, nullptr}}, "", 7, 1},
    };
    for (const auto& c : cases) {
        Fixture f;
        QString text;
        std::exception_ptr failure;
        bool done = false;
        auto body = [&]() -> QCoro::Task<void> {
            try {
                text = co_await f.recognizer->text(Samples(100));
            } catch (...) {
                failure = std::current_exception();
            }
            done = true;
        };
        auto running = body();
        ASSERT_TRUE(f.speech->handler) << c.name;
        for (const auto& [result, err] : c.calls)
            f.speech->handler(result, err);
        ASSERT_TRUE(test::spinUntil([&] { return f.clock->sleepers() == 1; })) << c.name;
        f.clock->advance(std::chrono::seconds(10));
        // The time-out's resumption was queued by `advance`: one turn of the loop runs it to its end.
        QCoreApplication::processEvents();
        ASSERT_TRUE(test::spinUntil([&] { return done && f.clock->sleepers() == 0; })) << c.name;
        if (c.code == 0) {
            EXPECT_FALSE(failure) << c.name;
            EXPECT_EQ(text, c.text) << c.name;
        } else {
            ASSERT_TRUE(failure) << c.name;
            EXPECT_EQ(codeOf(failure), c.code) << c.name;
        }
        // A final result after the time-out changes nothing.
        f.speech->handler(Result{"запізно", true}, nullptr);
        EXPECT_EQ(f.speech->task->cancels, c.cancels) << c.name;
    }
}

TEST(AppleSpeech, OnceResumesExactlyOneOfManyArrivals) {
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> resumed{0};
        Once once([&](Once::Outcome) { ++resumed; });
        std::atomic<int> wins{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] {
                if (once.end(QString::number(i)))
                    ++wins;
            });
        for (auto& t : threads)
            t.join();
        EXPECT_EQ(resumed, 1);
        EXPECT_EQ(wins, 1);
    }
}

} // namespace
} // namespace tuvela
