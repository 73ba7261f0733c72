// The windows bound to the real controller (with fakes of everything it owns).

#include "Tuvela/Core/Rig.h"
#include "Tuvela/Presence/Binding.h"
#include "Tuvela/Presence/Bubble.h"
#include "Tuvela/Presence/BubbleViews.h"
#include "Tuvela/Presence/Face.h"
#include "Tuvela/Presence/Petals.h"
#include "Tuvela/Presence/Presence.h"
#include "Tuvela/Presence/fake/FakePanelSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>

using namespace tuvela;
using Phase = Conductor::Phase;

namespace {

// Spins the loop, moving the manual clock on while something sleeps on it, until `done`.
bool pump(test::Rig& rig, const std::function<bool()>& done) {
    // The limit is 20 s of real time, because the manual clock stands still while nothing sleeps
    // on it and could not end a wait that hangs.
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 20000)
            return false;
        // Events run before time moves, and `done` is asked again after them, so the clock does
        // not step past the state the caller waits for. Each step is 10 ms; a sleep of 4 s takes
        // about 400 rounds.
        QCoreApplication::processEvents();
        if (!done() && rig.clock->sleepers() > 0)
            rig.clock->advance(std::chrono::milliseconds(10));
    }
    return true;
}

// Joins each window to the controller with its own bind call, without a Presence in between. The
// rig is the first member, so it is destroyed after the windows bound to its controller.
struct BoundWindows {
    test::Rig rig;
    std::shared_ptr<FakePanelSystem> panels = std::make_shared<FakePanelSystem>();
    std::unique_ptr<Face> face;
    std::unique_ptr<Bubble> bubble;
    std::unique_ptr<Petals> petals;

    BoundWindows() {
        rig.make();
        // The face's memory is fixed: it always reads (400, 300) and drops what is saved, so each
        // test starts from the same place and leaves nothing behind.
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
    // The bubble and the petals were built on a reference to the face, so they have to go before
    // it.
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
    // The level reaches the face within the call; no turn of the loop is needed before the next
    // check.
    w.rig.c().pulse().setLevel(0.6f);
    EXPECT_EQ(w.face->look().level, 0.6f);
    w.face->area()->onClick();
    ASSERT_TRUE(pump(w.rig, [&] { return w.rig.phase() == Phase::off; }));
    EXPECT_EQ(w.face->look().phase, Phase::off);
    EXPECT_FALSE(w.face->look().offer) << "no update on offer";
}

TEST(Binding, AnswersGoToTheBubbleAndTheStopPetalFollowsTheWork) {
    BoundWindows w;
    // The reply is set before the request is submitted, so it is ready when the work asks for it.
    w.rig.brainAnswers = {"say \"Відкриваю калькулятор\"\ndone \"Готово, калькулятор відкрито\""};
    w.rig.conductor().startListening();
    w.rig.conductor().submit(QStringLiteral("відкрий калькулятор"));
    ASSERT_TRUE(w.rig.conductor().isWorking());
    // The conductor counts as working as soon as submit returns, but the petals are given a turn
    // of the loop to follow, here and again at the end.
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
    // The face goes from y 300 to y 200 with x unchanged, so the card's centre has to rise by 100.
    // onMove is called by hand, since no pointer drags the face here.
    w.face->moveTo(QPoint(400, 200));
    w.face->onMove();
    EXPECT_EQ(w.bubble->card().center().y(), card.center().y() - 100);
    // Gone by itself, it clears the conductor's answer.
    ASSERT_TRUE(pump(w.rig, [&] { return !w.bubble->isVisible(); }));
    EXPECT_TRUE(w.rig.conductor().answer().isEmpty());
}

namespace {

// The three windows as the program makes them, over the fake panel system.
struct Launched {
    test::Rig rig;
    std::shared_ptr<FakePanelSystem> panels = std::make_shared<FakePanelSystem>();
    std::unique_ptr<Presence> presence;
    // Counts how often the settings were asked for.
    int settings = 0;

    Launched() {
        rig.make();
        presence = std::make_unique<Presence>(rig.c(), [] { return new QMenu; },
                                              FaceMemory{[] { return std::optional(QPoint(400, 300)); }, [](QPoint) {}},
                                              panels, rig.clock);
        // The callback holds `this`, so the object has to stay where it was made.
        presence->showSettings = [this] { ++settings; };
    }
    // Presence works on the rig's controller and goes first.
    ~Launched() { presence.reset(); }

    Bubble& bubble() { return presence->bubble(); }
    void press(Petal petal) { presence->petals().panel()->press(petal); }
    // Types into the open field and ends with Return.
    void type(const QString& text) {
        // The cast gives null when the bubble shows anything but the field. A failed ASSERT leaves
        // this helper alone; the calling test runs on, so its later checks may fail too.
        auto* view = dynamic_cast<WriteView*>(bubble().content());
        ASSERT_NE(view, nullptr);
        view->field()->setText(text);
        // sendEvent delivers the key before it returns, so callers can check the result of Return
        // straight away.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(view->field(), &press);
    }
    QString hint() {
        auto* view = dynamic_cast<WriteView*>(bubble().content());
        return view ? view->field()->placeholderText() : QString();
    }
    // Empty for a hidden bubble too, even if its last word is still held as content.
    QString shown() {
        auto* word = dynamic_cast<WordView*>(bubble().content());
        return word && bubble().isVisible() ? word->text() : QString();
    }
};

} // namespace

TEST(Binding, TheProgramsWindowsShowTheFaceInFrontAndAnswersInTheBubble) {
    Launched l;
    EXPECT_TRUE(l.presence->face().isVisible());
    // The names are compared as a whole list, so a further adopted panel would fail here as well
    // as a lacking one.
    EXPECT_EQ(l.panels->adopted.keys(), (QStringList{"bubble", "face", "petals"}));
    l.rig.c().tell(QStringLiteral("Слухаю"));
    EXPECT_EQ(l.shown(), QStringLiteral("Слухаю"));
    EXPECT_TRUE(l.panels->below(l.bubble().panel(), l.presence->face().panel()));
}

TEST(Binding, TheWritePetalOpensTheFieldOnTheNextTurnAndTheTextBecomesARequest) {
    Launched l;
    l.rig.listen();
    l.press(Petal::write);
    EXPECT_FALSE(l.bubble().typing()) << "the face comes first, the field on the next turn";
    ASSERT_TRUE(pump(l.rig, [&] { return l.bubble().typing(); }));
    EXPECT_EQ(l.hint(), QStringLiteral("Що зробити?"));
    // The keyboard has to go to the bubble's panel, or the owner's keys would not reach the open
    // field.
    EXPECT_EQ(l.panels->keyboard, l.bubble().panel());
    l.type(QStringLiteral("відкрий калькулятор"));
    EXPECT_FALSE(l.bubble().typing());
    EXPECT_TRUE(l.rig.logLines().contains(QStringLiteral("typed: відкрий калькулятор")))
        << l.rig.logLines().join("\n").toStdString();
}

TEST(Binding, TheWishPetalWritesTheWishDownAndTellsHowItWent) {
    // Both outcomes go the same way up to the writing; the flag decides whether a folder blocks
    // the notebook's path and which words must follow.
    struct Case {
        bool writable;
        const char* told;
    } cases[] = {{true, "Записав побажання"}, {false, "Не вдалося записати побажання"}};
    for (const Case& c : cases) {
        Launched l;
        const QString notebook = l.rig.path(QStringLiteral("notes/Побажання.md"));
        if (!c.writable)
            ASSERT_TRUE(QDir().mkpath(notebook)) << "a folder where the notebook would be";
        // Unlike the write petal, this one opens the field within the press, so nothing is pumped
        // before the check.
        l.press(Petal::wish);
        ASSERT_TRUE(l.bubble().typing());
        EXPECT_EQ(l.hint(), QStringLiteral("Що додати чи покращити?"));
        l.type(QStringLiteral("темна тема"));
        EXPECT_EQ(l.shown(), QString::fromUtf8(c.told));
        // The outcome has to reach both the bubble and the conductor's message, after a failure as
        // after a success.
        EXPECT_EQ(l.rig.conductor().message(), QString::fromUtf8(c.told));
        if (c.writable) {
            QFile file(notebook);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The wish must end its line and have a space before it; what else stands on that line
            // is left open.
            EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral(" темна тема\n")));
        }
    }
}

TEST(Binding, TheStopPetalStopsTheWorkAndTheSettingsPetalOpensTheSettings) {
    Launched l;
    l.rig.listen();
    // Nothing turns the loop between submitting and pressing stop, so the request is still under
    // way when the petal is pressed.
    l.rig.conductor().submit(QStringLiteral("напиши довгий лист"));
    ASSERT_TRUE(l.rig.conductor().isWorking());
    l.press(Petal::stop);
    EXPECT_FALSE(l.rig.conductor().isWorking());
    EXPECT_EQ(l.rig.conductor().message(), QStringLiteral("Зупинився"));
    EXPECT_EQ(l.rig.phase(), Phase::listening) << "listening stays on";
    EXPECT_EQ(l.settings, 0);
    l.press(Petal::settings);
    EXPECT_EQ(l.settings, 1);
}
