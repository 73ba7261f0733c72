// The windows bound to the real controller (with fakes of everything it owns).

#include "Tuvela/Core/Rig.h"
#include "Tuvela/Presence/Binding.h"
#include "Tuvela/Presence/Bubble.h"
#include "Tuvela/Presence/BubbleViews.h"
#include "Tuvela/Presence/Face.h"
#include "Tuvela/Presence/Petals.h"
#include "Tuvela/Presence/fake/FakePanelSystem.h"

#include <QElapsedTimer>

using namespace tuvela;
using Phase = Conductor::Phase;

namespace {

// Spins the loop, moving the manual clock on while something sleeps on it, until `done`.
bool pump(test::Rig& rig, const std::function<bool()>& done) {
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents();
        if (!done() && rig.clock->sleepers() > 0)
            rig.clock->advance(std::chrono::milliseconds(10));
    }
    return true;
}

struct BoundWindows {
    test::Rig rig;
    std::shared_ptr<FakePanelSystem> panels = std::make_shared<FakePanelSystem>();
    std::unique_ptr<Face> face;
    std::unique_ptr<Bubble> bubble;
    std::unique_ptr<Petals> petals;

    BoundWindows() {
        rig.make();
        face = std::make_unique<Face>([] { return new QMenu; }, panels,
                                      FaceMemory{[] { return std::optional(QPoint(400, 300)); }, [](QPoint) {}},
                                      rig.clock);
        bubble = std::make_unique<Bubble>(*face, rig.clock);
        petals = std::make_unique<Petals>(*face, 0.2, [](Petal) {}, rig.clock);
        bind(*face, rig.c());
        bind(*bubble, *face, rig.c());
        bind(*petals, rig.c());
        face->orderFront();
    }
    ~BoundWindows() {
        petals.reset();
        bubble.reset();
        face.reset();
    }
};

} // namespace

TEST(Binding, TheFaceShowsTheControllersStateAndAClickSwitchesListening) {
    BoundWindows w;
    EXPECT_EQ(w.face->look().phase, Phase::off);
    w.face->area()->onClick();
    ASSERT_TRUE(pump(w.rig, [&] { return w.rig.phase() == Phase::listening; }));
    EXPECT_EQ(w.face->look().phase, Phase::listening);
    w.rig.c().pulse().setLevel(0.6f);
    EXPECT_EQ(w.face->look().level, 0.6f);
    w.face->area()->onClick();
    ASSERT_TRUE(pump(w.rig, [&] { return w.rig.phase() == Phase::off; }));
    EXPECT_EQ(w.face->look().phase, Phase::off);
    EXPECT_FALSE(w.face->look().offer) << "no update on offer";
}

TEST(Binding, AnswersGoToTheBubbleAndTheStopPetalFollowsTheWork) {
    BoundWindows w;
    w.rig.brainAnswers = {"say \"Відкриваю калькулятор\"\ndone \"Готово, калькулятор відкрито\""};
    w.rig.conductor().startListening();
    w.rig.conductor().submit(QStringLiteral("відкрий калькулятор"));
    ASSERT_TRUE(w.rig.conductor().isWorking());
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.petals->working()) << "the stop petal comes as the work starts";
    ASSERT_TRUE(pump(w.rig, [&] { return !w.rig.conductor().isWorking(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.petals->working()) << "and goes as it ends";
    ASSERT_TRUE(w.bubble->isVisible());
    EXPECT_TRUE(w.rig.answers.isEmpty()) << "the bubble took the answers over";
    auto* word = dynamic_cast<WordView*>(w.bubble->content());
    ASSERT_NE(word, nullptr);
    EXPECT_TRUE(word->text().contains(QStringLiteral("Готово"))) << word->text().toStdString();
    EXPECT_FALSE(w.rig.conductor().answer().isEmpty());
    // The bubble follows the face when it settles somewhere new.
    const QRect card = w.bubble->card();
    w.face->moveTo(QPoint(400, 200));
    w.face->onMove();
    EXPECT_EQ(w.bubble->card().center().y(), card.center().y() - 100);
    // Gone by itself, it clears the conductor's answer.
    ASSERT_TRUE(pump(w.rig, [&] { return !w.bubble->isVisible(); }));
    EXPECT_TRUE(w.rig.conductor().answer().isEmpty());
}
