// The real program on the test desktop with its tray icon in the desktop's tray host: a second
// start hands over and ends, the menu opens on a right click, and its "Вийти" ends the program
// with nothing left behind.

#include "MacKit/overlays/Pictures.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Settings.h"
#include "Tuvela/SettingsWindow/Model/SettingsTab.h"
#include "support/Tasks.h"
#include "Tuvela/desktop/Running.h"
#include "MacKit/desktop/Desktop.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tuvela::test {
namespace {

// The icon's window, embedded in the tray host: the program's small window inside trayer's panel.
std::optional<QRect> trayIcon() {
    const QStringList lines = tool("xwininfo", {"-root", "-tree"}).split('\n');
    static const QRegularExpression geometry(R"((\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+))");
    bool inPanel = false;
    for (const QString& line : lines) {
        if (line.contains("(\"panel\" \"trayer\")"))
            inPanel = true;
        if (!inPanel || !line.contains("(\"tuvela\" \"Tuvela\")"))
            continue;
        const auto m = geometry.match(line);
        if (m.hasMatch() && m.captured(1).toInt() <= 64 && m.captured(2).toInt() <= 64)
            return QRect(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    }
    return std::nullopt;
}

QImage grab(const QRect& area) {
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

void savePicture(const QImage& picture, const QString& name) {
    EXPECT_TRUE(picture.save(picturePath(name)));
}

// The share of light pixels: a menu's background over the black root.
double light(const QImage& picture) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += picture.pixelColor(x, y).lightness() > 200;
    return double(count) / std::max(1, picture.width() * picture.height());
}

// The icon's picture is drawn: dark pixels on the tray host's light panel.
bool drawn(const QImage& picture) {
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            dark += picture.pixelColor(x, y).lightness() < 90;
    return dark > 20;
}

// The program's settings window is on the screen: a shown window titled as one of its tabs.
bool settingsShown(qint64 pid) {
    const QStringList windows =
        tool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "."}).split('\n', Qt::SkipEmptyParts);
    for (const QString& window : windows) {
        const QString name = tool("xdotool", {"getwindowname", window}).trimmed();
        for (SettingsTab tab : SettingsTabs::all())
            if (name == "Тувела — " + SettingsTabs::title(tab))
                return true;
    }
    return false;
}

TEST(Tray, TheIconIsEmbeddedASecondStartHandsOverAndQuitEndsAll) {
    if (!std::getenv("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";
    // Every permission given (the contacts' folder is there, a microphone opens), so that the
    // launch opens no settings window of its own.
    ProgramHome home;
    const QProcessEnvironment& env = home.env;
    DesktopMicrophone microphone;

    QProcess program;
    KilledAtEnd ends{program};
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(TUVELA_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(spinUntil([&] { return home.launched(); }, 60000)) << home.log().toStdString();

    std::optional<QRect> icon;
    ASSERT_TRUE(spinUntil([&] { return bool(icon = trayIcon()); }, 20000))
        << tool("xwininfo", {"-root", "-tree"}).left(4000).toStdString();
    // Inside the panel only: the black root below it would pass for a drawn icon.
    const QRect around = icon->adjusted(-60, 0, 0, 0);
    QImage picture;
    EXPECT_TRUE(spinUntil([&] { return drawn(picture = grab(around)); }, 10000)) << "the icon is drawn in the tray";
    savePicture(picture, "tray-icon");

    // A second start finds the first and ends at once; the first opens its settings.
    EXPECT_FALSE(settingsShown(program.processId())) << "every permission is given";
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(TUVELA_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(spinUntil([&] { return settingsShown(program.processId()); }, 10000));
    EXPECT_EQ(program.state(), QProcess::Running);
    QImage settingsPicture;
    EXPECT_TRUE(spinUntil([&] { return light(settingsPicture = QGuiApplication::primaryScreen()->grabWindow(0).toImage()) > 0.1; }, 10000))
        << "the settings window is drawn";
    savePicture(settingsPicture, "program-after-second-start");

    // A right click on the icon opens the menu; its last row that can be chosen is "Вийти".
    const QPoint at = icon->center();
    QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"});
    const QRect menuArea(qMax(0, at.x() - 420), 0, 440, 480);
    QImage menu;
    ASSERT_TRUE(spinUntil([&] { return light(menu = grab(menuArea)) > 0.05; }, 10000)) << "the menu is drawn";
    spinUntil([&] { return light(menu = grab(menuArea)) > 0.05 && menu == grab(menuArea); }, 5000);
    savePicture(menu, "tray-menu");
    const QList<qint64> children = descendants(program.processId());
    QProcess::execute("xdotool", {"key", "Up", "Return"});
    ASSERT_TRUE(spinUntil([&] { return program.state() == QProcess::NotRunning; }, 30000))
        << QString::fromUtf8(program.readAll()).toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    for (qint64 child : children)
        EXPECT_TRUE(spinUntil([&] { return !alive(child); }, 5000)) << "child " << child << " outlived the program";
}

} // namespace
} // namespace tuvela::test
