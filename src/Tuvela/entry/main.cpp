#include "Application.h"

#include "Kernel/Job.h"
#include "Kernel/ProcessEnd.h"
#include "Kernel/Wake.h"
#include "Tuvela/App/QtWords.h"
#include "Tuvela/Core/Permissions.h"
#include "Tuvela/Core/StartMode.h"
#include "Tuvela/SelfTest/SelfTest.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QTextStream>

#include <cstdio>

using namespace tuvela;

namespace {

// The program's four modes: the assistant, the self-test, the load test and the permissions
// report (which needs no display and shows nothing).
int run(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const StartMode mode = StartMode::from(arguments);

    if (mode.kind == StartMode::Kind::permissions) {
        // The microphone's check needs an application object; nothing here opens a window.
        QCoreApplication app(argc, argv);
        Permissions::write(mode.report, Permissions::report(Permissions::desktop().current()));
        return 0;
    }

    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        QTextStream(stderr) << "Tuvela needs an X display (DISPLAY is not set).\n";
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tuvela"));
    QApplication::setApplicationVersion(QStringLiteral(TUVELA_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);
    // The desktop matches the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("ua.tuvela.Tuvela"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("ua.tuvela.Tuvela"), QIcon(QStringLiteral(":/tuvela/face.png"))));
    QtWords::install(app);

    switch (mode.kind) {
    case StartMode::Kind::selfTest: {
        auto test = std::make_shared<SelfTest>(mode.folder, mode.hearing);
        Job<>::start([test](Cancel) -> QCoro::Task<void> {
            co_await Later{}; // inside the running loop, so that its end ends the loop
            co_await test->run();
        });
        return app.exec();
    }
    case StartMode::Kind::load: {
        const QString folder = mode.folder;
        Job<>::start([folder](Cancel) -> QCoro::Task<void> {
            co_await Later{};
            co_await LoadTest::run(folder);
            QCoreApplication::exit(0);
        });
        app.exec();
        return 0;
    }
    default: {
        // One start runs; every later one, however many start at once, hands over and ends.
        QString why;
        const std::optional<QString> socket = SingleInstance::socketPath(&why);
        if (!socket)
            QTextStream(stderr) << "Tuvela: no private folder for the one-instance socket: " << why << "\n";
        else
            switch (SingleInstance::arrive(*socket)) {
            case SingleInstance::Arrival::first:
                break;
            case SingleInstance::Arrival::handedOver:
                return 0;
            case SingleInstance::Arrival::unanswered:
                QTextStream(stderr) << "Tuvela: another start is running but does not answer\n";
                return 1;
            }
        Application application(mode.update, socket);
        app.exec();
        return 0;
    }
    }
}

} // namespace

// Everything of ours has ended by the time `run` returns; the libraries' exit-time teardown is
// skipped (see endProcess).
int main(int argc, char** argv) { endProcess(run(argc, argv)); }
