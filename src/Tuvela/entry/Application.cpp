#include "Application.h"

#include "Kernel/Job.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Places.h"
#include "Tuvela/Desktop/Desktop.h"

#include <QSocketNotifier>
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

    controller_ = std::make_unique<Controller>(Places::data(), Desktop::parts());
    Controller* controller = controller_.get();
    settings_ = std::make_unique<SettingsOpener>(*controller);
    // Answers and notices go to the bubble beside the face.
    presence_ = std::make_unique<Presence>(*controller, [] { return new QMenu; }, FaceMemory::in(Defaults::shared()));
    // The settings petal: on the general tab while an update is on offer.
    presence_->showSettings = [this, controller] {
        settings_->open(controller->updater().offer() ? std::optional(SettingsTab::general) : std::nullopt);
    };
    controller->onUnready = [this] {
        print(QStringLiteral("Тувела: немає готового способу розмови; обери його в налаштуваннях"));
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

void Application::ending() {
    if (ending_)
        return;
    ending_ = true;
    Controller* controller = controller_.get();
    Job<>::start([controller](Cancel) -> QCoro::Task<void> { co_await controller->quit(); });
}

} // namespace tuvela
