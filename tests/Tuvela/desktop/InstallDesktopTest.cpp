// scripts/install.sh in a fresh home on the test desktop: what it puts where, the program started
// from its launcher with the speech toolkit from its own folder, the login entry it writes, and
// the removal that takes all of it away.

#include "MacKit/AXNode.h"
#include "MacKit/linux/AtspiSystem.h"
#include "MacKit/overlays/Pictures.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Settings.h"
#include "Tuvela/desktop/Installed.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

namespace tuvela::test {
namespace {

QString contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Clicks, as the owner would, the control of the program's accessibility tree that has this
// name (not the label beside it that shows the same words).
bool click(qint64 pid, const QString& name) {
    AtspiSystem ax;
    std::function<std::optional<QRectF>(const AXNode&, int)> find = [&](const AXNode& node, int depth) -> std::optional<QRectF> {
        if ((node.string("AXTitle") == name || node.string("AXDescription") == name) && node.role() != "AXStaticText")
            return node.frame();
        if (depth > 30)
            return std::nullopt;
        for (const AXNode& child : node.nodes("AXChildren"))
            if (auto frame = find(child, depth + 1))
                return frame;
        return std::nullopt;
    };
    const std::optional<QRectF> frame = find(ax.application(qint32(pid)), 0);
    if (!frame || frame->isEmpty())
        return false;
    const QPoint at = frame->center().toPoint();
    return QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}) == 0;
}

// The geometry of a window, as xdotool gives it.
QRect geometryOf(const QString& id) {
    static const QRegularExpression field(R"(^(X|Y|WIDTH|HEIGHT)=(-?\d+)$)", QRegularExpression::MultilineOption);
    QMap<QString, int> g;
    for (auto matches = field.globalMatch(tool("xdotool", {"getwindowgeometry", "--shell", id})); matches.hasNext();) {
        const auto m = matches.next();
        g[m.captured(1)] = m.captured(2).toInt();
    }
    return QRect(g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]);
}

// The program's face: its visible square panel (the panels share one title; the tray icon is
// embedded in the tray host).
std::optional<QString> face(qint64 pid) {
    for (const QString& id : tool("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", "^Тувела$"})
                                 .split('\n', Qt::SkipEmptyParts)) {
        const QRect g = geometryOf(id);
        if (g.width() == g.height() && g.width() >= 40 && !tool("xprop", {"-id", id, "_NET_WM_STATE"}).isEmpty())
            return id;
    }
    return std::nullopt;
}

TEST(Install, InAFreshHomeFromTheLauncherToTheLoginEntryAndAwayAgain) {
    TUVELA_NEEDS_DESKTOP();
    Home home;
    const QSet<QString> before = home.tree();
    QString said;
    ASSERT_EQ(home.install({}, &said), 0) << said.toStdString();
    const QSet<QString> installed = home.tree() - before;

    // What the desktop reads, valid by its own tools.
    const QString entry = home.data + "/applications/ua.tuvela.Tuvela.desktop";
    const QString metainfo = home.data + "/metainfo/ua.tuvela.Tuvela.metainfo.xml";
    EXPECT_EQ(QProcess::execute("desktop-file-validate", {entry}), 0);
    EXPECT_EQ(QProcess::execute("appstreamcli", {"validate", "--no-net", metainfo}), 0);
    const QString text = contents(entry);
    for (const QString& line : {"Exec=" + home.program, QString("Icon=ua.tuvela.Tuvela"), QString("Name=Tuvela"),
                                QString("Name[uk]=Тувела"), QString("StartupNotify=false")})
        EXPECT_TRUE(text.contains("\n" + line + "\n")) << line.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains("\nCategories=")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nComment=")) << text.toStdString();
    for (const QString& icon : {"scalable/apps/ua.tuvela.Tuvela.svg", "48x48/apps/ua.tuvela.Tuvela.png",
                                "256x256/apps/ua.tuvela.Tuvela.png"})
        EXPECT_TRUE(QFile::exists(home.data + "/icons/hicolor/" + icon)) << icon.toStdString();
    EXPECT_EQ(QFileInfo(home.launcher).canonicalFilePath(), home.program);
    EXPECT_EQ(contents(home.app + "/info.json").trimmed(), QString(R"({"version": "%1"})").arg(TUVELA_PROJECT_VERSION));
    EXPECT_TRUE(QFile::exists(home.app + "/files.json") && QFile::exists(home.app + "/files.json.sig"));

    // Installed again over itself: the same places, nothing left beside them.
    ASSERT_EQ(home.install({}, &said), 0) << said.toStdString();
    EXPECT_EQ(home.tree() - before, installed);

    // The launcher starts the installed program; its face shows and it names itself.
    Settings settings;
    settings.hotKey = HotKey::control; // Alt+Space is the window manager's
    Defaults defaults(home.config + "/Tuvela/defaults.json");
    ASSERT_TRUE(settings.save(defaults));
    Program program(home);
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(spinUntil([&] { return home.log().contains("Tuvela " TUVELA_PROJECT_VERSION " from " + home.app + "\n"); },
                          60000))
        << home.log().toStdString();
    std::optional<QString> shown;
    ASSERT_TRUE(spinUntil([&] { return bool(shown = face(program.pid())); }, 60000)) << "no face";
    EXPECT_TRUE(tool("xprop", {"-id", *shown, "_NET_WM_ICON"}).contains("_NET_WM_ICON(CARDINAL) ="))
        << "the window has no icon";

    // The speech toolkit came from the install folder, not from the source tree it was built in.
    ASSERT_TRUE(spinUntil([&] { return home.log().contains(" speech toolkit"); }, 60000)) << home.log().toStdString();
    const QString library = home.app + "/lib/speech/libsherpa-onnx-c-api.so";
    if (QFile::exists(library)) {
        EXPECT_TRUE(home.log().contains(" speech toolkit 1.13.4 from " + library + "\n")) << home.log().toStdString();
        EXPECT_TRUE(contents(QString("/proc/%1/maps").arg(program.pid())).contains(library));
    } else {
        // The source tree had no toolkit to carry (scripts/deps.sh not run): it is looked for inside all the same.
        EXPECT_TRUE(home.log().contains(" speech toolkit: none, no speech toolkit at " + library)) << home.log().toStdString();
    }

    // The face as drawn by now (it fades in).
    const QRect g = geometryOf(*shown);
    QImage picture;
    spinUntil([&] {
        picture = QGuiApplication::primaryScreen()->grabWindow(0, g.x() - 20, g.y() - 20, g.width() + 40, g.height() + 40).toImage();
        return picture.pixelColor(picture.rect().center()) != QColor(Qt::black);
    }, 10000);
    picture.save(picturePath("installed-face"));

    // The login switch of the settings window (a second start hands over and opens it) writes an
    // entry that starts the installed program with its icon.
    Program second(home);
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(spinUntil([&] { return second.process.state() == QProcess::NotRunning; }, 30000));
    ASSERT_TRUE(spinUntil([&] { return click(program.pid(), "Загальні"); }, 60000)) << "no general tab";
    const QString login = home.config + "/autostart/tuvela.desktop";
    // Until the click lands on the shown tab's switch.
    ASSERT_TRUE(spinUntil(
        [&] {
            return QFile::exists(login) || (click(program.pid(), "Запускати разом з комп'ютером") &&
                                            spinUntil([&] { return QFile::exists(login); }, 5000));
        },
        60000))
        << "no login entry";
    const QString loginText = contents(login);
    EXPECT_TRUE(loginText.contains("\nExec=" + home.program + "\n")) << loginText.toStdString();
    EXPECT_TRUE(loginText.contains("\nIcon=ua.tuvela.Tuvela\n")) << loginText.toStdString();
    EXPECT_EQ(QProcess::execute("desktop-file-validate", {login}), 0);

    // The removal stops the program and takes away everything the install put there, and the
    // login entry; what the program itself keeps (settings, log, data) stays.
    ASSERT_EQ(home.install({"--remove"}, &said), 0) << said.toStdString();
    EXPECT_FALSE(program.alive());
    EXPECT_FALSE(QFile::exists(login));
    const QSet<QString> left = home.tree();
    for (const QString& path : installed) {
        if (!left.contains(path))
            continue;
        // Only a folder that the program's own files still need.
        bool needed = false;
        for (const QString& other : left)
            needed = needed || (other.startsWith(path + "/") && !installed.contains(other));
        EXPECT_TRUE(needed) << "left behind: " << path.toStdString();
    }
}

} // namespace
} // namespace tuvela::test
