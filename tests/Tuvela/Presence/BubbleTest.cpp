/*
 * Drives a Bubble beside a real Face, over a fake panel system and a manual clock, so that places,
 * stacking, keyboard and timers can be checked without a desktop. Text given to the bubble becomes
 * a short word with a timer or an answer that stays, and a typed request takes the keyboard until
 * it ends. The rules for length, size, time and Markdown are also checked on their own, with no
 * window. The last test draws each form and saves it as a picture.
 */
#include "Tuvela/Presence/Bubble.h"
#include "Tuvela/Presence/BubbleViews.h"
#include "Tuvela/Presence/Face.h"
#include "Tuvela/Presence/Markdown.h"
#include "Tuvela/Presence/fake/FakePanelSystem.h"

#include "Pictures.h"
#include "support/ManualClock.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

using namespace tuvela;
using namespace std::chrono_literals;
using Look = Bubble::Look;

namespace {

// The bubble is built on a reference to the face, so the face is declared first and destroyed
// later. The counter and the two lists record what the bubble calls back with: closes, typed
// requests and opened links.
struct Fixture {
    std::shared_ptr<FakePanelSystem> panels = std::make_shared<FakePanelSystem>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    Face face;
    Bubble bubble;
    int closes = 0;
    QStringList done;
    QList<QUrl> opened;

    explicit Fixture(QPoint place = QPoint(600, 300))
        : face([] { return new QMenu; }, panels, FaceMemory{[place] { return std::optional(place); }, [](QPoint) {}},
               clock),
          bubble(face, clock) {
        face.orderFront();
        // Links are collected here instead of being opened, so a test never starts a browser.
        bubble.openLink = [this](const QUrl& link) { opened.append(link); };
    }
    // Every text shown gets the same counting callback, so `closes` tells how many were closed in
    // all, not which one.
    void show(const QString& text, bool stays = false) { bubble.show(text, stays, [this] { ++closes; }); }
    void write() { bubble.write(QStringLiteral("Що зробити?"), [this](const QString& text) { done.append(text); }); }
    // Moves time on and lets the woken tasks run.
    void pass(Duration by) {
        clock->advance(by);
        // Two rounds, so that events posted by a task woken in the first are handled as well.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Null whenever the bubble shows something other than the typing field.
    QLineEdit* field() const {
        auto* view = dynamic_cast<WriteView*>(bubble.content());
        return view ? view->field() : nullptr;
    }
    // The text is set directly and replaces what the field held; the ending key alone goes through
    // the field's key handling.
    void type(const QString& text, int key) {
        QLineEdit* edit = field();
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &press);
    }
};

// Repeats whole pieces, and a piece may be several UTF-16 units: the thumb with its skin tone is
// four, so 241 of them are 241 characters in 964 units.
QString repeated(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

TEST(Bubble, TheLongRuleCountsCharactersAndLineFeeds) {
    // Either limit is enough: more than 240 characters, or 5 line feeds. The six one-letter lines
    // have just 11 characters and are long by their line feeds alone. The rows stand on both sides
    // of each limit, so a shift by one shows.
    struct Case {
        QString text;
        bool isLong;
    } cases[] = {
        {repeated("а", 240), false},
        {repeated("а", 241), true},
        {repeated("а", 236) + "\n\n\n\n", false}, // 240 characters with 4 line feeds
        {"а\nб\nв\nг\nд\nе", true},               // 5 line feeds
        {repeated(QString::fromUtf8("й"), 240), false}, // a letter and its combining mark count once
        {repeated(QString::fromUtf8("👍🏽"), 241), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bubble::isLong(c.text), c.isLong) << c.text.size();
}

TEST(Bubble, SizesAndTimesFollowTheText) {
    // An answer is 440 wide whatever was measured, and its height is the measured one times 1.15
    // plus 74, kept within 110 and 480. So 200 gives 304, 18 gives 94.7 and is raised to 110, and
    // 2000 gives 2374 and is cut to 480. A word's width is the measured one plus 36, rounded up:
    // 100.2 gives 137.
    struct Size {
        const char* what;
        QSizeF measured;
        bool isLong;
        QSizeF size;
    } sizes[] = {
        {"an answer 2,000 points high scrolls in 480", {396, 2000}, true, {440, 480}},
        {"a one-line answer is 110 high", {120, 18}, true, {440, 110}},
        {"a middling answer", {396, 200}, true, {440, 200 * 1.15 + 74}},
        {"a short word", {100.2, 18}, false, {137, 45}},
        {"two lines of a short word", {288, 36}, false, {324, 66}},
    };
    for (const Size& s : sizes)
        EXPECT_EQ(s.isLong ? Bubble::answerSize(s.measured) : Bubble::wordSize(s.measured), s.size) << s.what;
    // Measured in the system font of 15: one line is about 15 to 20 points high; long text wraps
    // at 396 points, short text at 288.
    const QSizeF line = Bubble::measure(QStringLiteral("Готуюсь…"), false);
    // Bounds and not exact numbers, since the system font differs from one machine to the next.
    EXPECT_GT(line.height(), 14);
    EXPECT_LT(line.height(), 22);
    EXPECT_LE(Bubble::measure(repeated("слово ", 200), true).width(), 396);
    EXPECT_LE(Bubble::measure(repeated("слово ", 40), false).width(), 288);

    // The stay grows with the length at 13 characters a second, but is never under 4 s: 65
    // characters give 5 s and 130 give 10 s, while 20 would give about 1.5 s and are raised to 4.
    struct Stay {
        int characters;
        Duration stay;
    } stays[] = {{20, 4s}, {52, 4s}, {65, 5s}, {130, 10s}};
    // The computed time may be a fraction, so it is rounded to milliseconds before it is compared.
    for (const Stay& s : stays)
        EXPECT_EQ(std::chrono::round<std::chrono::milliseconds>(Bubble::stay(repeated("ж", s.characters))), s.stay)
            << s.characters;
}

TEST(Bubble, AShortWordGoesByItselfOnTheClockOrAtATap) {
    Fixture f;
    f.show(QStringLiteral("  Слухаю, скажи що треба  \n"));
    ASSERT_EQ(f.bubble.look(), Look::word);
    EXPECT_TRUE(f.bubble.isVisible());
    EXPECT_EQ(static_cast<WordView*>(f.bubble.content())->text(), QStringLiteral("Слухаю, скажи що треба"));
    // The two steps stand on either side of the 4 s limit, at 3.9 s and 4.1 s.
    f.pass(3900ms);
    EXPECT_TRUE(f.bubble.isVisible());
    f.pass(200ms);
    EXPECT_FALSE(f.bubble.isVisible()) << "22 characters stay 4 s";
    EXPECT_EQ(f.closes, 1);

    // A new word within the time replaces the old one and its timer.
    f.show(repeated("ж", 130));
    // The 130 characters would stay 10 s and are replaced halfway through. The new word has 4 s of
    // its own, counted from when it was shown.
    f.pass(5s);
    f.show(QStringLiteral("Готово"));
    f.pass(4100ms);
    EXPECT_FALSE(f.bubble.isVisible());
    EXPECT_EQ(f.closes, 2) << "the replaced word's close is never called";
    // Passes the moment when the replaced word's 10 s would have ended, so a timer left running
    // would show up as a third close.
    f.pass(10s);
    EXPECT_EQ(f.closes, 2);

    // A tap closes it at once.
    f.show(QStringLiteral("Торкнись"));
    // A tap is a press and a release at one point, sent straight to the card's widget. On the
    // release the left button is no longer held, hence NoButton as the state.
    QWidget* card = f.bubble.content();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), card->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), card->mapToGlobal(QPointF(10, 10)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card, &press);
    QCoreApplication::sendEvent(card, &release);
    EXPECT_FALSE(f.bubble.isVisible());
    EXPECT_EQ(f.closes, 3);
    f.pass(10s);
    EXPECT_EQ(f.closes, 3) << "its timer went with it";
}

TEST(Bubble, ABlankTextHidesWithoutClosing) {
    Fixture f;
    // 30 pieces of 16 characters make 480, past the limit of 240, so this is an answer without the
    // stays flag.
    f.show(repeated("довга відповідь ", 30));
    ASSERT_EQ(f.bubble.look(), Look::answer);
    f.show(QStringLiteral(" \n\t "));
    EXPECT_FALSE(f.bubble.isVisible());
    // Hiding for a blank text is not a close: the callback of the answer that was showing must not
    // run.
    EXPECT_EQ(f.closes, 0);
    EXPECT_FALSE(f.face.hasChild(f.bubble.panel())) << "detached from the face";
}

TEST(Bubble, ALongAnswerStaysCopiesItsRawTextAndCloses) {
    Fixture f;
    const QString text = QStringLiteral("**Зроблено** ☑\nОсь [сторінка](https://example.org/a) і `код`.");
    // With two lines and far fewer than 240 characters this would be a word; the stays flag makes
    // it an answer.
    f.show(text, true);
    ASSERT_EQ(f.bubble.look(), Look::answer);
    EXPECT_EQ(f.bubble.size().width(), 440);
    EXPECT_GE(f.bubble.size().height(), 110);
    EXPECT_LT(f.bubble.size().height(), 140) << "two lines";
    // A word of this length would be long gone after a minute.
    f.pass(60s);
    EXPECT_TRUE(f.bubble.isVisible()) << "no timer for an answer";
    auto* answer = static_cast<AnswerView*>(f.bubble.content());
    EXPECT_EQ(answer->copyButton()->toolTip(), QStringLiteral("Скопіювати"));
    EXPECT_EQ(answer->closeButton()->toolTip(), QStringLiteral("Закрити"));
    answer->copyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), text) << "the Markdown marks as they came";
    EXPECT_TRUE(answer->copied());
    answer->closeButton()->click();
    EXPECT_FALSE(f.bubble.isVisible());
    EXPECT_EQ(f.closes, 1);
}

TEST(Bubble, AnswersSitBesideTheFaceTowardsTheMiddle) {
    // The first place is counted from the right edge, so it stays near that edge whatever the
    // screen's width.
    const int width = QGuiApplication::primaryScreen()->geometry().width();
    struct Case {
        const char* what;
        QPoint face;
        bool left;
    } cases[] = {{"right half: to its left", {width - 100, 300}, true}, {"left half: to its right", {40, 300}, false}};
    for (const Case& c : cases) {
        Fixture f(c.face);
        f.show(QStringLiteral("Привіт"));
        const QRect card = f.bubble.card();
        const QRect face = f.face.frame();
        // QRect::right() is the last column inside, left + width - 1, so 1 is added to get the
        // true edge: a card at 100 with width 50 has right() 149 and ends at 150. Between the
        // edges there must be a gap of 6.
        if (c.left)
            EXPECT_EQ(card.right() + 1, face.left() - 6) << c.what;
        else
            EXPECT_EQ(card.left(), face.right() + 1 + 6) << c.what;
        // Whole-point positions can put the two centres half a point apart when one height is odd
        // and the other even.
        EXPECT_NEAR(QRectF(card).center().y(), QRectF(face).center().y(), 0.5) << c.what;
        EXPECT_TRUE(f.panels->below(f.bubble.panel(), f.face.panel())) << "the face covers the bubble where they meet";
        // Clicks pass through the margin around the card.
        const auto shape = f.panels->shapes.value(f.bubble.panel());
        // Shape points are counted from the panel's corner, and the card begins one margin in. The
        // first point lies on the card, the second 4 points outside its left edge, and the third
        // within its rectangle but cut away by the rounding.
        EXPECT_TRUE(shape.input.contains(QPoint(Bubble::margin + 20, Bubble::margin + 10)));
        EXPECT_FALSE(shape.input.contains(QPoint(Bubble::margin - 4, Bubble::margin + 10)));
        EXPECT_FALSE(shape.input.contains(QPoint(Bubble::margin + 1, Bubble::margin + 1))) << "the rounded corner";
        // It moves with the face.
        f.face.moveTo(f.face.frame().topLeft() + QPoint(0, -50));
        // Moving the face is enough to move the card by the same amount; nothing is shown anew.
        EXPECT_EQ(f.bubble.card(), card.translated(0, -50)) << c.what;
    }
}

TEST(Bubble, TheTypedRequestTakesTheKeyboardAndHandsOverOnReturnOnly) {
    Fixture f;
    f.write();
    ASSERT_TRUE(f.bubble.typing());
    EXPECT_EQ(f.panels->keyboard, f.bubble.panel()) << "the bubble holds the keyboard while the owner types";
    EXPECT_EQ(f.bubble.size(), QSizeF(340, 48));
    EXPECT_EQ(f.field()->placeholderText(), QStringLiteral("Що зробити?"));

    // An answer meanwhile never covers the field; it waits and shows once typing ends.
    f.show(QStringLiteral("Відповідь, поки пишеш"));
    // The answer is kept back and the field stays, so what the owner has typed is not lost.
    EXPECT_TRUE(f.bubble.typing());
    // A blank request closes the field and reaches no one.
    f.type(QStringLiteral("   "), Qt::Key_Return);
    // The field closes first, gives back the keyboard and then makes room for the answer that
    // waited. The blank text must not reach the callback on the way.
    EXPECT_FALSE(f.bubble.typing());
    EXPECT_TRUE(f.done.isEmpty());
    EXPECT_EQ(f.panels->keyboard, nullptr) << "given back";
    EXPECT_EQ(f.bubble.look(), Look::word) << "the answer that came while typing";
    EXPECT_EQ(static_cast<WordView*>(f.bubble.content())->text(), QStringLiteral("Відповідь, поки пишеш"));

    // The field takes the place of the word still showing. No answer comes in meanwhile, so this
    // time the bubble hides once typing ends.
    f.write();
    f.type(QStringLiteral(" відкрий калькулятор "), Qt::Key_Return);
    // Spaces are ignored when deciding whether a request is blank, but the request itself is
    // handed over with them.
    EXPECT_EQ(f.done, QStringList{QStringLiteral(" відкрий калькулятор ")}) << "as typed";
    EXPECT_FALSE(f.bubble.isVisible());

    f.write();
    f.type(QStringLiteral("не треба"), Qt::Key_Escape);
    EXPECT_FALSE(f.bubble.typing());
    EXPECT_EQ(f.done.size(), 1) << "Escape hands over nothing";

    f.write();
    f.field()->setText(QStringLiteral("клік деінде"));
    // The deactivation is sent by hand to the panel, the window that held the keyboard. The typed
    // text is then dropped, just as with Escape.
    QEvent lost(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(f.bubble.panel(), &lost);
    EXPECT_FALSE(f.bubble.typing()) << "losing the keyboard closes the field";
    EXPECT_EQ(f.done.size(), 1);
}

TEST(Bubble, MarkdownIsInlineOnly) {
    using Markdown::Span;
    // Each helper builds a span with one mark set; spans with two marks are built in place in the
    // table.
    auto plain = [](QString t) { return Span{std::move(t)}; };
    auto strong = [](QString t) { Span s{std::move(t)}; s.strong = true; return s; };
    auto emphasis = [](QString t) { Span s{std::move(t)}; s.emphasis = true; return s; };
    auto code = [](QString t) { Span s{std::move(t)}; s.code = true; return s; };
    auto struck = [](QString t) { Span s{std::move(t)}; s.struck = true; return s; };
    auto link = [](QString t, QString to) { Span s{std::move(t)}; s.link = std::move(to); return s; };
    // The later rows hold the less obvious rules. In `*a _b* c_` the marks cross: the star closes
    // first, and the underscores are left as text. A run of backticks is closed by a run of the
    // same length, so the double one in the last row stays inside the code. A link within a link
    // gives up its own target and keeps its text. Neighbouring pieces with the same marks come out
    // as one span, as "a b c" does.
    struct Case {
        QString text;
        QList<Span> spans;
    } cases[] = {
        {"просто текст", {plain("просто текст")}},
        {"**жирно** і *курсив* і _теж_", {strong("жирно"), plain(" і "), emphasis("курсив"), plain(" і "), emphasis("теж")}},
        {"***обидва***", {[] { Span s{"обидва"}; s.strong = s.emphasis = true; return s; }()}},
        {"`a*b*c` ~~ні~~", {code("a*b*c"), plain(" "), struck("ні")}},
        {"[сайт](https://example.org/x?a=1)", {link("сайт", "https://example.org/x?a=1")}},
        {"<https://example.org>", {link("https://example.org", "https://example.org")}},
        {"# Заголовок\n- пункт\n  відступ", {plain("# Заголовок\n- пункт\n  відступ")}},
        {"2 * 3 * 4 і snake_case_name", {plain("2 * 3 * 4 і snake_case_name")}},
        {"\\*не курсив\\*", {plain("*не курсив*")}},
        {"**незакрите", {plain("**незакрите")}},
        {"[не посилання] (x)", {plain("[не посилання] (x)")}},
        {"a* _b_ *c* d*", {plain("a* "), emphasis("b"), plain(" "), emphasis("c"), plain(" d*")}},
        {"*a **b** c*", {emphasis("a "), [] { Span s{"b"}; s.strong = s.emphasis = true; return s; }(), emphasis(" c")}},
        {"*a _b* c_", {emphasis("a _b"), plain(" c_")}},
        {"~~a ~b~ c~~", {struck("a b c")}},
        {"[a [b](https://x.y/b) c](https://x.y/a)", {link("a b c", "https://x.y/a")}},
        {"`a`` `b`", {code("a`` "), plain("b`")}},
    };
    // Makes a failure readable: a strong "x" prints as [S x], and a link has its target before the
    // text.
    auto shown = [](const QList<Span>& spans) {
        QString out;
        for (const Span& s : spans)
            out += QStringLiteral("[%1%2%3%4%5 %6]").arg(s.strong ? "S" : "", s.emphasis ? "E" : "", s.struck ? "X" : "",
                                                        s.code ? "C" : "", s.link, s.text);
        return out.toStdString();
    };
    for (const Case& c : cases)
        EXPECT_EQ(Markdown::parse(c.text), c.spans) << c.text.toStdString() << " read as " << shown(Markdown::parse(c.text));
}

// What the model writes may nest without end: links deeper than a few levels are text, and the
// reading never recurses with the input's depth.
TEST(Bubble, MarkdownNestingIsBounded) {
    // Deep enough that a parser calling itself once per bracket would be likely to run out of
    // stack.
    const int deep = 20000;
    QString text = QString("[").repeated(deep) + "x" + QString("](https://a.b)").repeated(deep);
    const QList<Markdown::Span> spans = Markdown::parse(text);
    ASSERT_FALSE(spans.isEmpty());
    QString all;
    for (const Markdown::Span& span : spans)
        all += span.text;
    EXPECT_TRUE(all.contains(u'x'));
    // Asks for the first 100 brackets and not all 20,000, so how many inner levels still become
    // links is left open.
    EXPECT_TRUE(all.startsWith(QString("[").repeated(100)));
    // Every run of `*a ` opens and none closes: all of it stays text.
    const QString stars = QStringLiteral("*a ").repeated(64000);
    // The one span means that the openers were joined back with their text. With 64,000 of them,
    // looking through the rest of the text again from each would take very long, so the row also
    // guards the running time.
    EXPECT_EQ(Markdown::parse(stars), QList<Markdown::Span>{Markdown::Span{stars}});
}

TEST(Bubble, OnlyWebLinksOpen) {
    struct Case {
        const char* link;
        bool opens;
    } cases[] = {
        {"https://example.org/a", true}, {"http://example.org", true},   {"HTTPS://Example.org", true},
        {"file:///etc/passwd", false},   {"javascript:alert(1)", false}, {"smb://host/share", false},
        {"mailto:a@b.c", false},         {"https:///nohost", false},     {"relative/path", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Markdown::opens(QUrl(QString::fromUtf8(c.link))), c.opens) << c.link;

    // In the answer other links are plain text, and a click on a web link opens it.
    Fixture f;
    f.show(QStringLiteral("[лист](file:///etc/passwd) і [сайт](https://example.org/a)"), true);
    auto* answer = static_cast<AnswerView*>(f.bubble.content());
    QStringList anchors;
    // A text document keeps links as character formats, so every fragment of every block is asked
    // whether it is an anchor.
    for (QTextBlock block = answer->body()->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                anchors << it.fragment().charFormat().anchorHref();
    EXPECT_EQ(anchors, QStringList{QStringLiteral("https://example.org/a")});
    // The signal is raised by hand because the file link is no anchor in the document and could
    // not be clicked. The click handler has to refuse it by itself, without relying on the parser.
    emit answer->body()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit answer->body()->anchorClicked(QUrl(QStringLiteral("https://example.org/a")));
    EXPECT_EQ(f.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/a"))});
}

TEST(Bubble, CheckMarksTurnGreenAndBold) {
    QTextDocument document;
    Markdown::style(document, QStringLiteral("☑ перше\n✓ друге"));
    // The boxed mark is replaced by the plain tick, so both lines end up with the same sign.
    EXPECT_EQ(document.toPlainText(), QStringLiteral("✓ перше\n✓ друге"));
    int ticks = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // A fragment is a stretch of text in one format, so the colour and weight read here
            // hold for the tick itself.
            const QTextFragment piece = it.fragment();
            if (piece.text().contains(QStringLiteral("✓"))) {
                ++ticks;
                EXPECT_EQ(piece.charFormat().foreground().color(), QColor::fromRgbF(0.24f, 0.8f, 0.4f));
                EXPECT_EQ(piece.charFormat().fontWeight(), QFont::Bold);
            }
        }
    // Without the count, a document in which no tick was found would pass.
    EXPECT_EQ(ticks, 2);
}

TEST(Bubble, PicturesOfEveryForm) {
    for (bool composited : {true, false}) {
        Fixture f(QPoint(QGuiApplication::primaryScreen()->geometry().width() - 100, 260));
        // Set before anything is shown, so the first form is already shaped for this kind of
        // screen.
        f.panels->compositor = composited;
        struct Form {
            const char* name;
            std::function<void()> make;
        } forms[] = {
            {"word", [&] { f.show(QStringLiteral("Відкрив Калькулятор")); }},
            {"word-two-lines", [&] { f.show(QStringLiteral("Не вдалося відкрити Telegram: такої програми тут немає")); }},
            {"answer",
             [&] {
                 f.show(QStringLiteral("**Готово.** Ось що я зробив:\n☑ відкрив *Калькулятор*\n☑ порахував `12 × 7 = 84`\n"
                                       "✓ записав у [нотатки](https://example.org/notes)\n\nЯкщо треба ще щось — скажи. "
                                       "~~Старий~~ новий рядок, і ще трохи тексту, щоб було видно, як він переноситься."),
                        true);
             }},
            {"answer-scrolls", [&] { f.show(repeated(QStringLiteral("Довга відповідь, що не влазить у бульбашку. "), 80), true); }},
            {"write", [&] { f.write(); }},
            {"write-typed", [&] { f.write(); f.field()->setText(QStringLiteral("відкрий калькулятор")); }},
        };
        // All forms go through one bubble in turn, so each also has to replace the one before it.
        for (const Form& form : forms) {
            form.make();
            QCoreApplication::processEvents();
            QWidget* panel = f.bubble.panel();
            // Twice the pixels with a device pixel ratio of 2: the drawing is still laid out in
            // points but comes out sharper.
            QImage picture(panel->size() * 2, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(2);
            picture.fill(Qt::transparent);
            // DrawChildren alone leaves out the panel's own background, so what the card does not
            // cover stays transparent.
            panel->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
            if (!composited) {
                // What a screen without a compositor shows: only the shaped part, opaque.
                const QRegion shown = f.panels->shapes.value(panel).visible;
                // The picture is copied through a clip of the visible region. Both images have
                // ratio 2, so the region, given in points, needs no scaling.
                QImage masked(picture.size(), QImage::Format_ARGB32_Premultiplied);
                masked.setDevicePixelRatio(2);
                masked.fill(Qt::transparent);
                QPainter painter(&masked);
                painter.setClipRegion(shown);
                painter.drawImage(QPointF(0, 0), picture);
                painter.end();
                picture = masked;
            }
            // The suffix keeps the second round from overwriting the pictures of the first.
            const QString name = QStringLiteral("presence-bubble-") + QString::fromUtf8(form.name) +
                                 (composited ? QString() : QStringLiteral("-solid"));
            ASSERT_TRUE(test::onDesk(picture).save(test::picturePath(name)));
            // An open field would hold back the next text shown, so typing is ended before the
            // next form.
            if (f.bubble.typing())
                f.type({}, Qt::Key_Escape);
        }
    }
}
