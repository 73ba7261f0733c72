#include "Tuvela/SelfTest/CalculatorScenario.h"

#include "Assistant/Quick.h"
#include "Hands/Mac.h"
#include "Tuvela/SelfTest/SelfTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tuvela {

using namespace std::chrono_literals;

namespace {

std::optional<int> equalsButton(const Observation& seen) {
    const std::optional<int> named = SelfTest::number(seen, QStringLiteral("\"Equals\""));
    return named ? named : SelfTest::number(seen, QStringLiteral("\"=\""));
}

// What the calculator in front shows, copied with its own key; the clipboard as it was after.
QCoro::Task<QString> displayed(SelfTest& test) {
    std::shared_ptr<Clipboard> board = test.platform.clipboard;
    const std::uint64_t before = board->changeCount();
    const ClipContent kept = board->read();
    test.mac->input().press(QStringLiteral("cmd+c"));
    // Nothing copied is nothing shown, never the owner's own text.
    if (!co_await test.until([&] { return board->changeCount() != before; }, 5s))
        co_return QString();
    const QString text = board->text().value_or(QString()).trimmed();
    board->write(kept);
    co_return text;
}

} // namespace

bool nameCalculator(const QString& dataHome) {
    QFile system(QStringLiteral("/usr/share/applications/galculator.desktop"));
    if (!system.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = system.readAll();
    text.replace("\nName=Galculator\n", QStringLiteral("\nName=Galculator\nName[uk]=Калькулятор\nName[ru]=Калькулятор\n").toUtf8());
    const QString folder = dataHome + QStringLiteral("/applications");
    QDir().mkpath(folder);
    QSaveFile entry(folder + QStringLiteral("/galculator.desktop"));
    if (!entry.open(QIODevice::WriteOnly))
        return false;
    entry.write(text);
    return entry.commit();
}

QCoro::Task<void> calculator(SelfTest& test) {
    const Catalogue::Apps apps = co_await test.mac->installedApps();
    const std::optional<Quick::Match> match = Quick::match(QStringLiteral("Відкрий калькулятор"), apps.keys(), Catalogue::categories(apps));
    if (match && match->kind == Quick::Match::Kind::open) {
        const QStringList command = apps.value(match->app).command;
        test.check(!command.isEmpty() && QFileInfo(command.first()).fileName() == QLatin1String("galculator"),
                   QStringLiteral("open Galculator by a Ukrainian name"), match->app);
    } else {
        test.check(false, QStringLiteral("open Galculator by a Ukrainian name"), QString());
    }

    QString result = co_await test.act(Command::Open{QStringLiteral("Galculator")});
    test.check(result.startsWith(QLatin1String("ok")), QStringLiteral("Galculator is in front"), result);

    // Its window describes itself a while after it shows: the keys wait for its buttons.
    std::shared_ptr<Mac> mac = test.mac;
    for (int i = 0; i < 40 && !equalsButton(co_await mac->observe(false)); ++i)
        co_await test.clock->sleep(250ms);
    for (const QString& key : {QStringLiteral("7"), QStringLiteral("*"), QStringLiteral("6")}) {
        test.mac->input().characters(key);
        co_await test.clock->sleep(150ms);
    }
    const Observation seen = co_await test.lookUntil(
        QStringLiteral("calculator"), [](const Observation& o) { return bool(equalsButton(o)); }, 20s);
    const std::optional<int> equals = equalsButton(seen);
    if (equals)
        co_await test.act(Command::Click{Target::Element{*equals}, QStringLiteral("left")});
    else
        test.check(false, QStringLiteral("the = button is listed"), seen.state);
    test.check(!test.mac->input().ownerIsActive(), QStringLiteral("own clicks are not taken for the owner's"), QString());

    co_await test.look(QStringLiteral("calculator-after"));
    // Its display is not in the accessibility tree: what it shows is read by its own copy, and
    // the owner's clipboard is put back at once.
    const QString shown = co_await displayed(test);
    test.check(shown == QLatin1String("42"), QStringLiteral("7 × 6 = 42 by a click"), shown);

    result = co_await test.mac->close(QStringLiteral("Galculator"));
    test.check(result.startsWith(QLatin1String("ok")), QStringLiteral("an app is closed"), result);
}

} // namespace tuvela
