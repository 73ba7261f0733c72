#include "SpeechInput/hearing/SpokenPhrase.h"
#include "support/Tasks.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace tuvela {
namespace {

// A sound server of this test's own (the desktop's serves the other tests at the same time): a
// null output, its monitor remapped into a plain source as the default input, on a socket in
// `dir`. Ended by its process id.
struct OwnSoundServer {
    QString dir;
    QString socket() const { return dir + "/native"; }
    QString address() const { return "unix:" + socket(); }
    std::unique_ptr<QProcess> process;

    bool start() {
        QDir().mkpath(dir + "/run");
        QDir().mkpath(dir + "/state");
        process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_RUNTIME_PATH", dir + "/run");
        env.insert("PULSE_STATE_PATH", dir + "/state");
        env.remove("PULSE_SERVER");
        // Off the session bus, whose sound-server name the desktop's own server holds.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir + "/no-bus");
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start("pulseaudio", {"--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n",
                                      "--use-pid-file=no",
                                      "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket(),
                                      "--load=module-null-sink sink_name=null", "--load=module-always-sink",
                                      "--load=module-remap-source source_name=tuvela_mic master=null.monitor"});
        if (!process->waitForStarted(10000))
            return false;
        const bool up = test::spinUntil([&] { return pactl({"info"}) == 0; }, 20000);
        if (!up)
            std::fprintf(stderr, "the sound server: %s\n", process->readAll().constData());
        return up && pactl({"set-default-source", "tuvela_mic"}) == 0 && pactl({"set-default-sink", "null"}) == 0;
    }
    void stop() {
        if (!process)
            return;
        process->terminate();
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished(5000);
        }
        process.reset();
    }
    ~OwnSoundServer() { stop(); }

    int pactl(const QStringList& args) const {
        QProcess tool;
        tool.start("pactl", QStringList{"-s", address()} + args);
        tool.waitForFinished(10000);
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }
    bool play(const QString& file) const {
        return QProcess::execute("paplay", {"-s", address(), file}) == 0;
    }
};

// The sound server goes away while the program listens and comes back: the listener notices the
// silence, opens the microphone on the new server and hears a phrase played there.
TEST(Hearing, TheMicrophoneComesBackAfterTheSoundServerRestarts) {
    if (qEnvironmentVariable("TUVELA_DESKTOP") != "1")
        GTEST_SKIP() << "needs the test desktop";
    QString why;
    if (!detectorHere(&why))
        GTEST_SKIP() << why.toStdString();
    const Samples phrase = spoken(phraseText);
    ASSERT_FALSE(phrase.empty());
    QTemporaryDir dir;
    const QString file = dir.filePath("phrase.wav");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(Audio::wav(withSilence(phrase, 1.0, 2.0), Audio::rate));
    }
    OwnSoundServer server{dir.filePath("pulse")};
    ASSERT_TRUE(server.start());
    // This process hears the test's own server (set before its first use of sound).
    qputenv("PULSE_SERVER", server.address().toUtf8());

    Ears ears;
    Heard heard;
    heard.attach(ears);
    QStringList notes;
    ears.onNote = [&](const QString& n) { notes << n; };
    test::run(ears.start(true));
    ASSERT_TRUE(test::spinUntil([&] { return heard.levels > 0; }, 20000));
    ASSERT_TRUE(server.play(file));
    ASSERT_TRUE(test::spinUntil([&] { return heard.got().size() == 1; }, 20000));

    server.stop();
    // Away for two of the listener's tries to reopen it (longer than the sound library's own
    // one try to reconnect), then back.
    const qsizetype tried = notes.size();
    ASSERT_TRUE(test::spinUntil([&] { return notes.size() >= tried + 2; }, 30000)) << notes.join(" | ").toStdString();
    ASSERT_TRUE(server.start());
    // Played until heard: the listener comes back on its own within a few seconds of silence.
    bool back = false;
    for (int i = 0; i < 8 && !back; ++i) {
        ASSERT_TRUE(server.play(file));
        back = test::spinUntil([&] { return heard.got().size() >= 2; }, 4000);
    }
    EXPECT_TRUE(back) << notes.join(" | ").toStdString();
    EXPECT_TRUE(notes.filter("the microphone is opened again").size() >= 1) << notes.join(" | ").toStdString();
    ears.stop();
}

} // namespace
} // namespace tuvela
