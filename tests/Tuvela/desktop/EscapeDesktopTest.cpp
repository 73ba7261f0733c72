// The delegate on the test desktop with the real parts: the hot key pressed through XTest toggles
// listening, and two real Escapes stop a long task while listening stays on.

#include "MacKit/Platform.h"
#include "Tuvela/App/AppDelegate.h"
#include "Tuvela/Core/Controller.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Log.h"
#include "Tuvela/Core/Places.h"
#include "Tuvela/Desktop/Desktop.h"
#include "support/Tasks.h"
#include "Tuvela/desktop/Running.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tuvela::test {
namespace {

using Phase = Conductor::Phase;

TEST(Delegate, TheHotKeyTogglesAndTwoEscapesStopALongTask) {
    if (!std::getenv("TUVELA_DESKTOP"))
        GTEST_SKIP() << "needs the test desktop (scripts/desktop.sh)";
    QTemporaryDir dir;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"}) {
        QDir().mkpath(dir.filePath(name));
        qputenv(name, dir.filePath(name).toUtf8());
    }
    QDir().mkpath(dir.filePath("bin"));
    ASSERT_TRUE(QFile::link(TUVELA_FAKE_AGENT, dir.filePath("bin/codex")));
    qputenv("PATH", (dir.filePath("bin") + ":" + qgetenv("PATH")).toUtf8());
    // A task that takes a minute unless stopped.
    QFile script(dir.filePath("script"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("wait 60000\n----\ndone \"Готово\"\n");
    script.close();
    qputenv("FAKE_AGENT_SCRIPT", dir.filePath("script").toUtf8());

    Settings settings;
    settings.talk = Talk::mac;
    settings.recognizer = RecognizerKind::server;
    settings.serverURL = "http://127.0.0.1:9/v1/audio/transcriptions";
    settings.brain = BrainKind::codex;
    settings.hotKey = HotKey::control; // Alt+Space is the window manager's
    ASSERT_TRUE(settings.save(Defaults::shared()));
    DesktopMicrophone microphone;
    QDir().mkpath(Places::data());
    auto controller = std::make_unique<Controller>(Places::data(), Desktop::parts());
    auto app = std::make_unique<AppDelegate>(*controller, Log::shared(), controller->mac().platform().hotKey,
                                             Clock::system(), PanelSystem::system());
    app->launch(true);
    EXPECT_FALSE(Log::shared().read().contains("not grabbed")) << Log::shared().read().toStdString();

    ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+space"}), 0);
    // Listening, not still preparing: its start would put "Слухаю" over the note of the stop.
    ASSERT_TRUE(spinUntil([&] { return controller->conductor().phase() == Phase::listening; }, 30000))
        << Log::shared().read().right(2000).toStdString();

    controller->conductor().submit(QStringLiteral("зроби щось довге"));
    ASSERT_TRUE(spinUntil([&] { return controller->conductor().isWorking(); }, 30000));
    ASSERT_EQ(QProcess::execute("xdotool", {"key", "--delay", "100", "Escape", "Escape"}), 0);
    ASSERT_TRUE(spinUntil([&] { return !controller->conductor().isWorking(); }, 30000));
    // The stop is read in the log: the message that follows it may already be the next one, as
    // the desktop's one sound server carries other tests' voices into this microphone.
    EXPECT_TRUE(Log::shared().read().contains(" stops the work\n")) << Log::shared().read().right(2000).toStdString();
    EXPECT_NE(controller->conductor().phase(), Phase::off) << "listening stays on";

    ASSERT_EQ(QProcess::execute("xdotool", {"key", "ctrl+space"}), 0);
    EXPECT_TRUE(spinUntil([&] { return controller->conductor().phase() == Phase::off; }, 30000));
    app.reset();
    run(controller->quit());
}

} // namespace
} // namespace tuvela::test
