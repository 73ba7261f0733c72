#include "Tuvela/SelfTest/BrowserScenario.h"

#include "Hands/Mac.h"
#include "Tuvela/SelfTest/Guest.h"
#include "Tuvela/SelfTest/SelfTest.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

#include <unistd.h>

namespace tuvela {

namespace {

using namespace std::chrono_literals;

// The four numbers after "window "місця " in the state text: the field's and the button's centres.
QList<double> places(const QString& state) {
    const QString start = QStringLiteral("window \"місця ");
    const qsizetype at = state.indexOf(start);
    if (at < 0)
        return {};
    const QStringList pieces = state.mid(at + start.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<double> numbers;
    for (const QString& piece : pieces.mid(0, 4)) {
        bool ok = false;
        const double n = piece.toDouble(&ok);
        if (ok)
            numbers << n;
    }
    return numbers;
}

} // namespace

QString chatPage() {
    return QStringLiteral(
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>початок</title></head>"
        "<body style=\"font:20px sans-serif\"><h1>Чат</h1><p>Останнє: завтра о 10</p>"
        "<div id=\"m\" contenteditable=\"true\" role=\"textbox\" aria-label=\"Повідомлення\" "
        "style=\"border:1px solid;padding:20px;margin:40px;width:500px\" "
        "oninput=\"document.title=this.innerText\"></div>"
        "<button id=\"b\" onclick=\"document.title='надіслано: '+document.getElementById('m').innerText\">Надіслати</button>"
        "<script>"
        "function centre(e){var r=e.getBoundingClientRect();"
        "return Math.round(screenX+r.x+r.width/2)+' '+Math.round(screenY+outerHeight-innerHeight+r.y+r.height/2);}"
        "setInterval(function(){var m=document.getElementById('m');"
        "if(m.innerText.trim()==='')document.title='місця '+centre(m)+' '+centre(document.getElementById('b'))+' ';},300);"
        "</script></body></html>");
}

QCoro::Task<void> browser(SelfTest& test) {
    const QString page = QDir(test.folder).absoluteFilePath(QStringLiteral("page.html"));
    {
        QSaveFile file(page);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(chatPage().toUtf8());
            file.commit();
        }
    }
    const QString program = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (program.isEmpty()) {
        test.skip(QStringLiteral("Chrome"), QStringLiteral("chromium is not installed here"));
        co_return;
    }
    QStringList arguments = {QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
                             QStringLiteral("--force-renderer-accessibility"), QStringLiteral("--password-store=basic"),
                             QStringLiteral("--user-data-dir=") + QDir(test.folder).absoluteFilePath(QStringLiteral("chromium-profile")),
                             QUrl::fromLocalFile(page).toString()};
    // Chromium refuses root without this; the page is our own local file.
    if (geteuid() == 0)
        arguments.prepend(QStringLiteral("--no-sandbox"));
    QDir(QDir(test.folder).absoluteFilePath(QStringLiteral("chromium-profile"))).removeRecursively();
    // It speaks to the accessibility bus only when told that assistive technology is wanted.
    Guest chromium(test.folder, QStringLiteral("chromium"), program, arguments,
                   {{QStringLiteral("ACCESSIBILITY_ENABLED"), QStringLiteral("1")}});
    // The page is ready when its title tells where its parts are.
    std::shared_ptr<Windows> windows = test.platform.windows;
    const qint64 pid = chromium.pid();
    const std::function<bool()> ready = [windows, pid] {
        for (const WindowInfo& window : windows->windows())
            if (window.pid == pid && window.title.startsWith(QStringLiteral("місця ")))
                return true;
        return false;
    };
    co_await test.until(ready, 60s);
    co_await test.toFront(pid, 10s);

    co_await test.act(Command::Open{QStringLiteral("Chromium")});
    const Observation seen = co_await test.lookUntil(
        QStringLiteral("chrome"), [](const Observation& o) { return places(o.state).size() == 4; }, 60s);
    // The note is written only when the page is not in the list; chromium here describes its
    // page, so then its own field and button must be listed instead.
    const bool pageListed = seen.state.contains(QStringLiteral("field \"Повідомлення\"")) &&
                            seen.state.contains(QStringLiteral("button \"Надіслати\""));
    if (pageListed)
        test.check(!seen.state.contains(QLatin1String("[note] the page in this window")),
                   QStringLiteral("the page's parts are listed, and nothing says they are not"), seen.state);
    else
        test.check(seen.state.contains(QLatin1String("[note] the page in this window")),
                   QStringLiteral("it is said that the page is not listed"), seen.state);
    test.skip(QStringLiteral("Chrome screen-reader mode"),
              QStringLiteral("chromium on Linux has no such switch; its accessibility is on from the start"));

    const QList<double> numbers = places(seen.state);
    const QImage shot = seen.jpeg ? QImage::fromData(*seen.jpeg, "JPEG") : QImage();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (numbers.size() != 4 || shot.isNull() || !screen) {
        test.check(false, QStringLiteral("the page tells where its parts are"), seen.state);
        co_return;
    }
    const double scale = double(shot.width()) / screen->geometry().width();
    co_await test.act(Command::Click{Target::Point{numbers[0] * scale, numbers[1] * scale}, QStringLiteral("left")});

    QString result = co_await test.act(Command::Type{QStringLiteral("Привіт усім"), std::nullopt});
    test.check(!result.startsWith(QLatin1String("failed")) && !result.startsWith(QLatin1String("not")),
               QStringLiteral("type in a web page"), result);
    result = co_await test.act(Command::Replace{QStringLiteral("усім"), QStringLiteral("колего")});
    test.check(!result.startsWith(QLatin1String("failed")), QStringLiteral("replace in a web page"), result);
    result = co_await test.mac->writeNow(QStringLiteral("Hello"));
    test.check(result == QLatin1String("ok, written"), QStringLiteral("words are added at once in a page"), result);

    const QString titled = QStringLiteral("window \"Привіт колего");
    const Observation after = co_await test.lookUntil(
        QStringLiteral("chrome-after"), [&](const Observation& o) { return o.state.contains(titled); }, 30s);
    test.check(after.state.contains(titled), QStringLiteral("the page has the text"),
               after.state);

    co_await test.act(Command::Click{Target::Point{numbers[2] * scale, numbers[3] * scale}, QStringLiteral("left")});
    const QString sentTitle = QStringLiteral("надіслано: Привіт колего Hello");
    const Observation sent = co_await test.lookUntil(
        QStringLiteral("chrome-sent"), [&](const Observation& o) { return o.state.contains(sentTitle); }, 30s);
    test.check(sent.state.contains(sentTitle), QStringLiteral("click a page button"),
               sent.state);

    result = co_await test.mac->writeNow(QStringLiteral("зайве"));
    test.check(result.startsWith(QLatin1String("failed")), QStringLiteral("after a click nothing is written blindly"),
               result);
}

} // namespace tuvela
