#include "Tuvela/SelfTest/LooksScenario.h"

#include "Kernel/Ways.h"
#include "Tuvela/Core/Controller.h"
#include "Tuvela/Core/Notebooks.h"
#include "Tuvela/SelfTest/OwnStore.h"
#include "Tuvela/SelfTest/SelfTest.h"

#include "MacKit/Brand.h"
#include "Tuvela/Presence/Assets.h"
#include "Tuvela/Presence/Orb.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace tuvela {

namespace {

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString listed(const QStringList& texts) {
    QStringList quoted;
    for (const QString& text : texts)
        quoted << QLatin1Char('"') + text + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

using Phase = Conductor::Phase;
using Doing = Conductor::Doing;
using Ending = Conductor::Ending;

// Every look of the orb side by side on grey, for a person to judge.
class Gallery final : public QWidget {
public:
    Gallery() {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(100, 300, 980, 90);
        orbs_ << Orb{Phase::off} << Orb{Phase::listening} << Orb{Phase::hearing, 0.7f} << Orb{Phase::thinking};
        for (Doing doing : {Doing::opening, Doing::clicking, Doing::writing, Doing::showing, Doing::searching,
                            Doing::running, Doing::waiting})
            orbs_ << Orb{Phase::acting, 0, doing};
        for (Ending ending : {Ending::done, Ending::failed, Ending::silent})
            orbs_ << Orb{Phase::listening, 0, std::nullopt, ending};
        for (Orb& orb : orbs_)
            orb.gold = Brand::gold();
    }

    // Drawn once on the screen: its picture can be taken.
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        painted = true;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(128, 128, 128));
        const double side = 48, gap = 20;
        const double row = orbs_.size() * side + (orbs_.size() - 1) * gap;
        double x = (width() - row) / 2;
        for (const Orb& orb : orbs_) {
            orb.paint(painter, QRectF(x, (height() - side) / 2 - 6, side, side), 0.3, orb.ringWidth(), Assets::face());
            x += side + gap;
        }
    }

private:
    QList<Orb> orbs_;
};

} // namespace

QCoro::Task<void> looks(SelfTest& test) {
    {
        Gallery gallery;
        gallery.show();
        const std::function<bool()> drawn = [&gallery] { return gallery.painted; };
        co_await test.until(drawn, std::chrono::seconds(10));
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).copy(gallery.geometry()).save(QDir(test.folder).filePath(QStringLiteral("looks.png")),
                                                               "PNG");
        gallery.hide();
    }

    const QString home = test.home;
    const Playbook commands{home + QStringLiteral("/Команди.md")};
    commands.create();
    test.check(commands.text().isEmpty(), QStringLiteral("the examples in the file of commands are not commands"),
               commands.text());

    const QString taught[] = {
        commands.teach(QStringLiteral("План на сьогодні"), QStringLiteral("Відкрий календар")),
        commands.teach(QStringLiteral("Відпиши колезі"), QStringLiteral("Прочитай і запропонуй")),
        commands.teach(QStringLiteral("план на сьогодні"), QStringLiteral("Запитай Планер")),
    };
    const QString written = commands.text();
    bool allOk = true;
    for (const QString& result : taught)
        allOk = allOk && result.startsWith(QLatin1String("ok"));
    test.check(allOk && written.contains(QStringLiteral("Запитай Планер")) &&
                   !written.contains(QStringLiteral("Відкрий календар")) && written.contains(QStringLiteral("Відпиши колезі")),
               QStringLiteral("a command is written down, the same one is replaced"), written);

    Wishes wishes;
    wishes.url = home + QStringLiteral("/Побажання.md");
    wishes.add(QStringLiteral("перше"));
    wishes.add(QStringLiteral("друге"));
    const QString wished = readText(wishes.url);
    test.check(wished.contains(QStringLiteral(" перше\n- ")) && wished.endsWith(QStringLiteral(" друге\n")),
               QStringLiteral("wishes are written one under another"), wished);

    const WaysFile ways{home + QStringLiteral("/Способи.md")};
    const QString learned = ways.learn(QStringLiteral("Mousepad"), QStringLiteral("зберегти: cmd+s"));
    auto waysText = [&] {
        QFile file(ways.url);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : WaysFile::start();
    };
    const QStringList own = Ways::of(QStringLiteral("Mousepad"), waysText());
    const QStringList other = Ways::of(QStringLiteral("AnyDesk"), waysText());
    test.check(learned.startsWith(QLatin1String("ok")) && own == QStringList{QStringLiteral("зберегти: cmd+s")} &&
                   !other.isEmpty() && other.first().startsWith(QStringLiteral("вставити текст на іншому комп'ютері")),
               QStringLiteral("a way of doing is kept beside the first one"), listed(other));

    Controller controller(home, ownParts());
    const QString ownersRules = controller.settings().rules;
    auto withRules = [&](const QString& rules) {
        Settings next = controller.settings();
        next.rules = rules;
        controller.setSettings(next);
    };
    withRules(QString());
    controller.remember(QStringLiteral("не надсилай, поки я не скажу «відправ»"));
    controller.remember(QStringLiteral("Не надсилай, поки я не скажу відправ"));
    controller.remember(QStringLiteral("пиши коротко"));
    test.check(controller.settings().rules == QStringLiteral("- не надсилай, поки я не скажу «відправ»\n- пиши коротко"),
               QStringLiteral("a rule is kept once"), controller.settings().rules);
    controller.forget(QStringLiteral("не надсилай, поки не скажу"));
    const bool dropped = controller.settings().rules == QStringLiteral("- пиши коротко") &&
                         controller.forget(QStringLiteral("щось інше")).startsWith(QLatin1String("failed"));
    test.check(dropped, QStringLiteral("a rule is dropped"), controller.settings().rules);
    withRules(ownersRules);
    co_return;
}

} // namespace tuvela
