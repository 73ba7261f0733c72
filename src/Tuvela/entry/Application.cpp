#include "Application.h"

#include "Kernel/Job.h"
#include "Tuvela/Core/Defaults.h"
#include "Tuvela/Core/Log.h"
#include "Tuvela/Core/Places.h"
#include "Tuvela/Desktop/Desktop.h"

#include <QSocketNotifier>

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

} // namespace

Application::Application(bool update, std::optional<QString> instance) {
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
    delegate_ = std::make_unique<AppDelegate>(*controller, Log::shared(), controller->mac().platform().hotKey,
                                              Clock::system(), PanelSystem::system(), FaceMemory::in(Defaults::shared()));
    delegate_->launch(update);
    if (instance) {
        instance_.onReopen = [this] { delegate_->reopen(); };
        QString why;
        if (!instance_.listen(*instance, &why))
            Log::shared().add(QStringLiteral("one instance: cannot listen: ") + why, false);
    }
}

Application::~Application() {
    // The windows go before the controller they show.
    delegate_.reset();
}

void Application::ending() {
    if (ending_)
        return;
    ending_ = true;
    delegate_->quit();
}

} // namespace tuvela
