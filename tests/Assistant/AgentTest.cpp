#include "Assistant/Agent.h"
#include "support/Printers.h"
#include "support/RecordingBody.h"
#include "support/ScriptedBrain.h"
#include "support/Tasks.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using test::RecordingBody;
using test::ScriptedBrain;
using C = Command;
using E = AgentEvent;

struct Session {
    std::shared_ptr<ScriptedBrain> brain = std::make_shared<ScriptedBrain>();
    std::shared_ptr<RecordingBody> body = std::make_shared<RecordingBody>();
    QList<AgentEvent> events;
    Cancel cancel;
    Agent agent{brain, body, [this](AgentEvent e) -> QCoro::Task<void> {
                    events << e;
                    co_return;
                }};

    QCoro::Task<void> start(const QString& request = "open the editor", std::optional<Observation> first = {}) {
        return agent.run(request, std::move(first), cancel);
    }
    void go(const QString& request = "open the editor", std::optional<Observation> first = {}) {
        test::run(start(request, std::move(first)));
    }
    QList<AgentEvent> closing() const {
        QList<AgentEvent> out;
        for (const auto& e : events)
            if (e.is<E::Finished>() || e.is<E::Failed>() || e.is<E::Asked>() || e.is<E::More>())
                out << e;
        return out;
    }
    int count(auto probe) const {
        int n = 0;
        for (const auto& e : events)
            n += probe(e) ? 1 : 0;
        return n;
    }
};

TEST(Agent, TurnTextsAndObservations) {
    Session r;
    r.body->shown = Observation("[front] Editor", QByteArray("JPEG"), Size{1366, 768});
    r.brain->say({"click 12\n", "press cmd+s\n"});
    r.brain->say({"done \"saved\"\n"});
    r.go("save it");

    EXPECT_EQ(r.body->observations, (QList<bool>{false, true}));
    ASSERT_EQ(r.brain->texts.size(), 2);
    EXPECT_EQ(r.brain->texts[0], "[request] save it\n[front] Editor");
    EXPECT_EQ(r.brain->texts[1], "[results]\nclick 12 -> ok\npress cmd+s -> ok\n[front] Editor");
    EXPECT_EQ(r.brain->jpegs[0], QByteArray("JPEG"));
    EXPECT_EQ(r.closing(), (QList<AgentEvent>{E::Finished{"saved"}}));
    // every command is announced, then its result follows
    QList<AgentEvent> expected{E::Thinking{},
                               E::Acting{C::Click{Target::Element{12}, "left"}},
                               E::Result{C::Click{Target::Element{12}, "left"}, "ok"},
                               E::Acting{C::Press{"cmd+s"}},
                               E::Result{C::Press{"cmd+s"}, "ok"},
                               E::Thinking{},
                               E::Finished{"saved"}};
    EXPECT_EQ(r.events, expected);
}

TEST(Agent, AGivenFirstObservationIsNotObservedAgain) {
    Session r;
    r.brain->say({"done"});
    r.go("hi", Observation("[front] Mail"));
    EXPECT_TRUE(r.body->observations.isEmpty());
    EXPECT_EQ(r.brain->texts[0], "[request] hi\n[front] Mail");
}

TEST(Agent, PerformsALineBeforeTheNextChunkArrives) {
    Session r;
    auto task = r.start();
    ASSERT_TRUE(r.brain->live.has_value());
    r.brain->live->yield("click 12\nclick");
    ASSERT_TRUE(test::spinUntil([&] { return r.body->performed.size() == 1; }));
    EXPECT_EQ(r.body->performed[0], Command(C::Click{Target::Element{12}, "left"}));
    r.brain->live->yield(" 13\ndone\n");
    r.brain->live->finish();
    test::run(std::move(task));
    ASSERT_EQ(r.body->performed.size(), 2);
    EXPECT_EQ(r.body->performed[1], Command(C::Click{Target::Element{13}, "left"}));
}

TEST(Agent, ThousandthsAreScaledWhenTheShotHasASize) {
    struct Case {
        std::optional<Size> size;
        QString line;
        Command reaches;
    };
    const Case cases[] = {
        {Size{1366, 768}, "click 500 500", C::Click{Target::Point{683, 384}, "left"}},
        {std::nullopt, "click 500 500", C::Click{Target::Point{500, 500}, "left"}},
        {Size{1366, 768}, "click 7", C::Click{Target::Element{7}, "left"}},
    };
    for (const auto& c : cases) {
        Session r;
        r.brain->writesThousandths = true;
        r.body->shown = Observation("[front] x", std::nullopt, c.size);
        r.brain->say({c.line + "\ndone\n"});
        r.go();
        ASSERT_EQ(r.body->performed.size(), 1);
        EXPECT_EQ(r.body->performed[0], c.reaches) << c.line.toStdString();
    }
}

TEST(Agent, SayIsSpokenNotPerformedAndDoesNotEndTheTurn) {
    Session r;
    r.brain->say({"say \"Відкриваю\"\nclick 3\n"});
    r.brain->say({"done"});
    r.go();
    EXPECT_EQ(r.body->performed, (QList<Command>{C::Click{Target::Element{3}, "left"}}));
    EXPECT_EQ(r.count([](const AgentEvent& e) { return e == AgentEvent(E::Say{"Відкриваю"}); }), 1);
    EXPECT_TRUE(r.brain->texts[1].startsWith("[results]\nsaid\nclick 3 -> ok\n"));
}

TEST(Agent, NothingAfterDoneOrATurnEnderIsPerformed) {
    Session r;
    r.brain->say({"done \"ready\"\nclick 5\n", "press enter\n"});
    r.go();
    EXPECT_TRUE(r.body->performed.isEmpty());
    EXPECT_EQ(r.closing(), (QList<AgentEvent>{E::Finished{"ready"}}));

    Session s;
    s.brain->say({"run \"ls\"\nclick 5\n", "click 6\n"});
    s.brain->say({"done"});
    s.go();
    EXPECT_EQ(s.body->performed, (QList<Command>{C::Run{"ls"}}));
    EXPECT_TRUE(s.brain->texts[1].startsWith("[results]\nrun \"ls\" -> ok\n"));
}

TEST(Agent, ATurnEnderDropsTheStreamAtOnce) {
    Session r;
    auto task = r.start();
    ASSERT_TRUE(r.brain->live.has_value());
    auto feed = *r.brain->live;
    feed.yield("find_chat \"budget\"\nclick 5\n");
    ASSERT_TRUE(test::spinUntil([&] { return r.brain->dropped == 1; }));
    EXPECT_FALSE(feed.yield("click 6\n")); // nobody reads any more
    EXPECT_EQ(r.body->performed, (QList<Command>{C::FindChat{"budget"}}));
    ASSERT_TRUE(test::spinUntil([&] { return r.brain->texts.size() == 2; }));
    r.brain->live->yield("done");
    r.brain->live->finish();
    test::run(std::move(task));
    EXPECT_TRUE(r.brain->texts[1].startsWith("[results]\nfind_chat \"budget\" -> ok\n"));
}

TEST(Agent, AFailedOrUnconfirmedResultDropsTheRestOfTheAnswer) {
    for (QString result : {"failed: no such element", "not confirmed: nothing changed"}) {
        Session r;
        r.body->answer = [result](const Command& c) { return c.is<C::Click>() ? result : QStringLiteral("ok"); };
        r.brain->say({"click 5\npress enter\n", "type \"x\"\n"});
        r.brain->say({"done"});
        r.go();
        EXPECT_EQ(r.body->performed, (QList<Command>{C::Click{Target::Element{5}, "left"}}));
        EXPECT_EQ(r.body->observations, (QList<bool>{false, true}));
        EXPECT_TRUE(r.brain->texts[1].startsWith("[results]\nclick 5 -> " + result + "\n"));
    }
}

TEST(Agent, PlainProseIsTheAnswer) {
    Session r;
    r.brain->say({"  Київ — столиця.  \n", "   \n```\nЦе все.\n```\n"});
    r.go();
    EXPECT_EQ(r.closing(), (QList<AgentEvent>{E::Finished{"Київ — столиця. Це все."}}));
    EXPECT_TRUE(r.body->performed.isEmpty());
}

TEST(Agent, ReminderOnceThenNoAction) {
    Session r;
    r.brain->say({"\n\n", "```\n"});
    r.brain->say({""});
    r.go();
    ASSERT_EQ(r.brain->texts.size(), 2);
    EXPECT_EQ(r.brain->texts[1], "[results]\n" + Agent::reminder + "\n[front] Editor");
    EXPECT_EQ(r.closing(), (QList<AgentEvent>{E::Failed{"модель не дала жодної дії"}}));
}

TEST(Agent, TheReminderCountsOncePerRun) {
    Session r;
    r.brain->say({""});
    r.brain->say({"click 1\n"});
    r.brain->say({"  \n"});
    r.go();
    EXPECT_EQ(r.brain->texts.size(), 3);
    EXPECT_EQ(r.closing(), (QList<AgentEvent>{E::Failed{"модель не дала жодної дії"}}));
}

TEST(Agent, AnUnterminatedLastLineIsStillPerformed) {
    Session r;
    r.brain->say({"click 4\ndo", "ne \"ok\""});
    r.go();
    EXPECT_EQ(r.body->performed.size(), 1);
    EXPECT_EQ(r.closing(), (QList<AgentEvent>{E::Finished{"ok"}}));
}

TEST(Agent, ResultLinesCarryTheFirst120Characters) {
    Session r;
    QString text = QString(200, u'ж');
    QString line = "type \"" + text + "\"";
    r.brain->say({line + "\n"});
    r.brain->say({"done"});
    r.go();
    EXPECT_TRUE(r.brain->texts[1].startsWith("[results]\n" + line.left(120) + " -> ok\n"));
}

TEST(Agent, AskWritesANoteAndAsks) {
    Session r;
    r.brain->say({"click 2\nask \"Кому писати?\"\nclick 3\n"});
    r.go();
    EXPECT_EQ(r.body->performed, (QList<Command>{C::Click{Target::Element{2}, "left"}, C::Note{"Кому писати?", std::nullopt}}));
    EXPECT_EQ(r.closing(), (QList<AgentEvent>{E::Asked{"Кому писати?"}}));
    EXPECT_EQ(r.count([](const AgentEvent& e) { return e.is<E::Acting>(); }), 1);
}

TEST(Agent, MoreEndsTheRunEvenAfterCommands) {
    Session r;
    r.brain->say({"click 2\nmore\n"});
    r.go();
    EXPECT_EQ(r.body->performed.size(), 1);
    EXPECT_EQ(r.closing(), (QList<AgentEvent>{E::More{}}));
}

TEST(Agent, TheTurnLimit) {
    Session r;
    for (int i = 0; i < 40; ++i)
        r.brain->say({"click 1\n"});
    r.go();
    EXPECT_EQ(r.brain->texts.size(), 40);
    EXPECT_EQ(r.body->observations.size(), 41);
    EXPECT_EQ(r.closing(), (QList<AgentEvent>{E::Failed{"забагато кроків, зупинився"}}));

    Session none;
    none.agent.maxTurns = 0;
    none.go();
    EXPECT_TRUE(none.brain->texts.isEmpty());
    EXPECT_EQ(none.body->observations, QList<bool>{false});
    EXPECT_EQ(none.closing(), (QList<AgentEvent>{E::Failed{"забагато кроків, зупинився"}}));
}

TEST(Agent, AFailingStreamFailsTheRun) {
    Session r;
    r.brain->fail({"click 1\n"}, "Модель відключилась: exit 1");
    r.go();
    EXPECT_EQ(r.body->performed.size(), 1);
    EXPECT_EQ(r.closing(), (QList<AgentEvent>{E::Failed{"Модель відключилась: exit 1"}}));
}

TEST(Agent, CancelWhilePerformingFinishesThatCommandQuietly) {
    Session r;
    r.body->during = [&](const Command&) { r.cancel.cancel(); };
    r.brain->say({"click 1\nclick 2\n"});
    r.brain->say({"done"});
    r.go();
    EXPECT_EQ(r.body->performed.size(), 1);
    EXPECT_EQ(r.events.last(), AgentEvent(E::Result{C::Click{Target::Element{1}, "left"}, "ok"}));
    EXPECT_TRUE(r.closing().isEmpty());
    EXPECT_EQ(r.brain->texts.size(), 1);
}

TEST(Agent, CancelWhileWaitingForTheBrainEndsQuietly) {
    Session r;
    auto task = r.start();
    ASSERT_TRUE(r.brain->live.has_value());
    r.cancel.cancel();
    test::run(std::move(task));
    EXPECT_TRUE(r.closing().isEmpty());
    EXPECT_EQ(r.brain->dropped, 1);
}

TEST(Agent, BeforeActingHoldsCommandsAndCancelDropsThem) {
    Session r;
    QList<Command> held;
    r.agent.beforeActing = [&](const Command& c) -> QCoro::Task<void> {
        held << c;
        if (c.is<C::Press>())
            r.cancel.cancel();
        co_return;
    };
    r.brain->say({"say \"a\"\nclick 1\npress enter\nclick 2\n"});
    r.go();
    EXPECT_EQ(held, (QList<Command>{C::Click{Target::Element{1}, "left"}, C::Press{"enter"}}));
    EXPECT_EQ(r.body->performed, (QList<Command>{C::Click{Target::Element{1}, "left"}}));
    EXPECT_EQ(r.count([](const AgentEvent& e) { return e.is<E::Acting>(); }), 1);
}

} // namespace
} // namespace tuvela
