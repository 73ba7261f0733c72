#include "Application.h"

#include "Kernel/Job.h"
#include "Kernel/Underway.h"
#include "MacKit/DisplayLoss.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Log.h"
#include "Tuvela/Core/Places.h"
#include "Tuvela/Desktop/Desktop.h"

#include <QSocketNotifier>
#include <QThreadPool>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tuvela {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    char one = 1;
    (void)!::write(signalPipe[1], &one, 1);
}

// The release key this program trusts: the build's; tests/ makes a copy of the program that
// trusts a test key instead.
UpdaterConfig release() {
    UpdaterConfig config;
#ifdef TUVELA_TRUSTED_KEY
    config.publicKey = QStringLiteral(TUVELA_TRUSTED_KEY);
    config.testSignature = QStringLiteral(TUVELA_TRUSTED_TEST_SIGNATURE);
#endif
    return config;
}

} // namespace

Application::Application(bool update, std::optional<QString> instance) {
    // From the first window on: without a display nothing can go on, and the threads that still
    // use it must not see the libraries torn down under them.
    DisplayLoss::watch([] {
        Log::shared().add(QStringLiteral("the display went away: ending"), false);
        (void)Log::shared().read(); // written before the process ends
    });
    // The signal only writes a byte; the event loop does the rest.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        signals_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(signals_, &QSocketNotifier::activated, this, [this] {
            char byte;
            (void)!::read(signalPipe[0], &byte, 1);
            ending();
        });
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    }

    // Listening before the launch: later starts wait for its end, the hand-over is answered then.
    if (instance) {
        instance_.onReopen = [this] {
            if (delegate_)
                delegate_->reopen();
        };
        QString why;
        if (!instance_.listen(*instance, &why))
            Log::shared().add(QStringLiteral("one instance: cannot listen: ") + why, false);
    }

    ControllerParts parts = Desktop::parts(release());
    parts.quit = [this] { finish(); };
    controller_ = std::make_unique<Controller>(Places::data(), std::move(parts));
    Controller* controller = controller_.get();
    delegate_ = std::make_unique<AppDelegate>(*controller, Log::shared(), controller->mac().platform().hotKey,
                                              Clock::system(), PanelSystem::system(), FaceMemory::in(Defaults::shared()));
    delegate_->launch(update);
}

Application::~Application() {
    // The windows go before the controller they show.
    delegate_.reset();
}

void Application::ending() {
    if (ending_ || !delegate_)
        return;
    ending_ = true;
    delegate_->quit();
}

void Application::finish() {
    if (finishing_)
        return;
    finishing_ = true;
    std::shared_ptr<Clock> clock = controller_->parts().clock;
    Job<>::start([this, clock](Cancel) -> QCoro::Task<void> {
        co_await Later{};
        // The windows end while the loop still runs, and so do the tasks that their end and the
        // controller's woke: a task left suspended when the loop has gone is never finished.
        delegate_.reset();
        const Instant until = clock->now() + std::chrono::seconds(2);
        for (int quiet = 0; quiet < 3 && clock->now() < until;) {
            if (QThreadPool::globalInstance()->activeThreadCount() == 0 && Underway::count() == 0) {
                ++quiet;
                co_await Later{};
            } else {
                quiet = 0;
                co_await clock->sleep(std::chrono::milliseconds(10));
            }
        }
        QCoreApplication::quit();
    });
}

} // namespace tuvela
