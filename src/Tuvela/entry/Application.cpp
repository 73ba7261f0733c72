#include "Application.h"

#include "Kernel/Job.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Places.h"
#include "Tuvela/Desktop/Desktop.h"

#include <QSocketNotifier>
#include <QThreadPool>
#include <QTextStream>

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

void print(const QString& line) {
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

} // namespace

Application::Application(bool update) {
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

    ControllerParts parts = Desktop::parts();
    parts.quit = [this] { finish(); };
    controller_ = std::make_unique<Controller>(Places::data(), std::move(parts));
    Controller* controller = controller_.get();
    settings_ = std::make_unique<SettingsOpener>(*controller);
    // Answers and notices go to the bubble beside the face.
    presence_ = std::make_unique<Presence>(*controller, [] { return new QMenu; }, FaceMemory::in(Defaults::shared()));
    // The settings petal: on the general tab while an update is on offer.
    presence_->showSettings = [this, controller] {
        if (settings_)
            settings_->open(controller->updater().offer() ? std::optional(SettingsTab::general) : std::nullopt);
    };
    controller->onUnready = [this] {
        print(QStringLiteral("Тувела: немає готового способу розмови; обери його в налаштуваннях"));
        if (settings_)
            settings_->open(SettingsTab::talk);
    };

    if (update) {
        Job<>::start([controller](Cancel) -> QCoro::Task<void> { co_await controller->update(); });
        return;
    }
    controller->updater().watch();
    controller->startRecords();
    Job<>::start([controller](Cancel) -> QCoro::Task<void> { co_await controller->chooseQuickModel(); });
    // Until there is a hot key to call it, the assistant listens from the start.
    controller->turnOn();
}

Application::~Application() {
    // The windows go before the controller they show.
    presence_.reset();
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
        presence_.reset();
        settings_.reset();
        const Instant until = clock->now() + std::chrono::seconds(2);
        for (int quiet = 0; quiet < 3 && clock->now() < until;) {
            if (QThreadPool::globalInstance()->activeThreadCount() == 0) {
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

void Application::ending() {
    if (ending_)
        return;
    ending_ = true;
    Controller* controller = controller_.get();
    Job<>::start([controller](Cancel) -> QCoro::Task<void> { co_await controller->quit(); });
}

} // namespace tuvela
