#include "Tuvela/SelfTest/EditorScenario.h"

#include "Hands/Mac.h"
#include "Tuvela/SelfTest/Guest.h"
#include "Tuvela/SelfTest/Screen.h"
#include "Tuvela/SelfTest/SelfTest.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

namespace tuvela {

namespace {

using namespace std::chrono_literals;

const QString wholeField = QStringLiteral("Рядок один\nРядок два 🙂");

double secondsOf(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// The mark number at the end of a mark's result; 0 when there is none.
int markNumber(const QString& result) {
    const QStringList words = result.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    const int n = words.isEmpty() ? 0 : words.last().toInt(&ok);
    return ok ? n : 0;
}

QString bracketLines(const QString& state) {
    QStringList lines;
    for (const QString& line : state.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1Char('[')))
            lines << line;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QCoro::Task<void> textEditor(SelfTest& test) {
    const QDir folder(test.folder);
    const QString note = folder.absoluteFilePath(QStringLiteral("note-%1.txt").arg(QCoreApplication::applicationPid()));
    {
        QSaveFile empty(note);
        if (empty.open(QIODevice::WriteOnly))
            empty.commit();
    }
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("буфер власника"));

    Guest editor(test.folder, QStringLiteral("mousepad"), QStringLiteral("mousepad"), {note});
    // Its window, rather than a fixed pause: the next check shows whether it came.
    co_await test.toFront(editor.pid(), 20s);

    QString result = co_await test.act(Command::Open{QStringLiteral("Mousepad")});
    test.check(result.startsWith(QLatin1String("ok")), QStringLiteral("open Mousepad"), result);
    // Typed only once its text field has come up on the accessibility bus.
    co_await test.lookUntil(
        QStringLiteral("textedit"),
        [](const Observation& o) { return SelfTest::number(o, QStringLiteral("field")).has_value(); }, 20s);

    result = co_await test.act(Command::Type{QStringLiteral("Привіт, це тест"), std::nullopt});
    test.check(result.startsWith(QLatin1String("ok")), QStringLiteral("type into the only field"), result);

    result = co_await test.act(Command::Replace{QStringLiteral("тест"), QStringLiteral("перевірка «Тувели»")});
    test.check(result == QLatin1String("ok, replaced"), QStringLiteral("replace a word"), result);

    const QString replaced = QStringLiteral("value=\"Привіт, це перевірка «Тувели»\"");
    // The accessibility bus may be slow to tell the new text: looked for again, for a while.
    const Observation after = co_await test.lookUntil(
        QStringLiteral("textedit-after"), [&](const Observation& o) { return o.state.contains(replaced); }, 20s);
    test.check(after.state.contains(replaced),
               QStringLiteral("text is right"), after.state);

    result = co_await test.mac->writeNow(QStringLiteral("допиши"));
    test.check(result == QLatin1String("ok, written"), QStringLiteral("words are added at once"), result);
    co_await test.look(QStringLiteral("textedit-wait"));

    co_await test.act(Command::Press{QStringLiteral("cmd+n")});
    QElapsedTimer timer;
    timer.start();
    result = co_await test.act(Command::Wait{5000});
    double seconds = secondsOf(timer);
    test.check(result.contains(QLatin1String("has changed")) && seconds < 3,
               QStringLiteral("a wait ends as soon as the screen is still"),
               result + QLatin1Char(' ') + QString::number(seconds));

    // Only the new, empty document is closed: a lost key would otherwise close the note itself.
    std::shared_ptr<Windows> windows = test.platform.windows;
    const std::function<bool()> untitledInFront = [windows] {
        const std::optional<WindowInfo> front = windows->front();
        return front && front->title.contains(QLatin1String("Untitled"));
    };
    if (co_await test.until(untitledInFront, 5s))
        co_await test.act(Command::Press{QStringLiteral("cmd+w")});
    co_await test.act(Command::Wait{2000});
    co_await test.look(QStringLiteral("textedit-wait"));

    co_await test.act(Command::Press{QStringLiteral("cmd+shift+right")});
    timer.restart();
    result = co_await test.act(Command::Wait{1000});
    seconds = secondsOf(timer);
    // Its time is told, not judged: on a loaded machine the screen's pictures alone take longer.
    test.check(result.startsWith(QLatin1String("not confirmed")), QStringLiteral("a wait tells that nothing has changed"),
               result + QLatin1Char(' ') + QString::number(seconds));

    const QString joined = QStringLiteral("value=\"Привіт, це перевірка «Тувели» допиши\"");
    const Observation added = co_await test.lookUntil(
        QStringLiteral("textedit-added"), [&](const Observation& o) { return o.state.contains(joined); }, 20s);
    test.check(added.state.contains(joined),
               QStringLiteral("they stand after a space"), added.state);

    result = co_await test.act(Command::Replace{QStringLiteral("немає такого"), QStringLiteral("x")});
    test.check(result.startsWith(QLatin1String("failed")), QStringLiteral("a missing word is reported"), result);

    test.check(QGuiApplication::clipboard()->text() == QStringLiteral("буфер власника"),
               QStringLiteral("the clipboard is given back"), QString());

    // The body numbers the elements of its latest look.
    const std::optional<int> field = SelfTest::number(added, QStringLiteral("field"));
    if (!field) {
        // Said rather than left out: without the field the rest cannot be checked.
        test.check(false, QStringLiteral("the text field is listed"), added.state);
        co_await test.act(Command::Press{QStringLiteral("cmd+s")});
        co_return;
    }

    Command::Set setting;
    setting.element = *field;
    setting.text = wholeField;
    result = co_await test.act(setting);
    test.check(result.startsWith(QLatin1String("ok")), QStringLiteral("set the whole field"), result);

    using Box = Target::Box;
    const Command drawn[] = {
        Command::MarkAt{Mark::frame, Target::Element{*field}, QStringLiteral("1. Поле для тексту")},
        Command::MarkAt{Mark::circle, Box{420, 330, 150, 40}, QStringLiteral("2. Кружечок")},
        Command::MarkAt{Mark::arrow, Box{900, 200, 90, 30}, QStringLiteral("3. Сюди")},
        Command::MarkAt{Mark::underline, Box{640, 520, 200, 24}, QStringLiteral("4. Важливе число")},
        Command::MarkAt{Mark::bracket, Box{130, 380, 160, 170}, QStringLiteral("Ці чотири")},
        Command::MarkAt{Mark::highlight, Box{120, 620, 220, 26}, QStringLiteral("5. Рядок")},
        Command::MarkAt{Mark::arrow, Box{560, 640, 120, 26}, QStringLiteral("1")},
        Command::Pen{QStringLiteral("red"), 8.0},
        Command::Draw{{980, 330, 1080, 290, 1150, 360, 1250, 300}, QStringLiteral("Шлях")},
    };
    for (const Command& command : drawn)
        co_await test.act(command);
    const QString extra =
        co_await test.act(Command::MarkAt{Mark::circle, Box{1100, 600, 60, 30}, QStringLiteral("Зайве")});
    co_await test.act(Command::Pen{QStringLiteral("gold"), std::nullopt});

    result = co_await test.act(Command::Clear{markNumber(extra)});
    test.check(result == QLatin1String("ok"), QStringLiteral("one mark is removed"), result);

    co_await test.act(Command::Note{QStringLiteral("Ось як це зробити:\n1. Натисни «Файл»\n2. Обери «Зберегти»"),
                                    std::nullopt});
    // Two moments of the note's writing, for the eye.
    co_await test.clock->sleep(700ms);
    Screen::photograph(folder.filePath(QStringLiteral("frame-writing.png")));
    co_await test.clock->sleep(1300ms);
    Screen::photograph(folder.filePath(QStringLiteral("frame.png")));

    test.mac->input().press(QStringLiteral("cmd+a"));
    co_await test.clock->sleep(300ms);
    const Observation marked = co_await test.lookUntil(
        QStringLiteral("textedit-marks"), [](const Observation& o) { return o.state.contains(QLatin1String("[selected]")); },
        10s);
    const QString& state = marked.state;
    test.check(state.contains(QLatin1String("[your marks]")) && state.contains(QStringLiteral("Шлях")) &&
                   !state.contains(QStringLiteral("Зайве")) &&
                   state.contains(QStringLiteral("[selected] \"Рядок один")) && state.contains(QLatin1String("[pointer]")),
               QStringLiteral("the model knows its marks, the selection and the pointer"), bracketLines(state));
    test.check(!test.mac->input().ownerIsActive(), QStringLiteral("own keys are not taken for the owner's"), QString());

    if (const QString ended = editor.ending(); !ended.isEmpty())
        test.say(QStringLiteral("mousepad is gone: ") + ended);
    test.mac->erase();
    test.mac->input().press(QStringLiteral("right"));
    co_await test.act(Command::Press{QStringLiteral("cmd+s")});
    // Saved before the editor goes: its end would otherwise ask about the changes.
    co_await test.until([&] { return QFile(note).size() > 0; }, 20s);
}

} // namespace tuvela
