#include "Kernel/Wake.h"
#include "MacKit/FrontWatch.h"
#include "MacKit/linux/X11.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace tuvela {

namespace {

class X11FrontWatch final : public FrontWatch {
public:
    ~X11FrontWatch() override {
        if (thread_.joinable()) {
            char one = 1;
            (void)!::write(wake_[1], &one, 1);
            thread_.join();
        }
        for (int fd : wake_)
            if (fd >= 0)
                ::close(fd);
    }

    void start(std::function<void(std::int64_t)> changed) override {
        if (thread_.joinable())
            return;
        x_ = x11::Connection::open(nullptr);
        if (!x_ || pipe(wake_) != 0)
            return;
        active_ = x_->atom("_NET_ACTIVE_WINDOW");
        pidAtom_ = x_->atom("_NET_WM_PID");
        XSelectInput(x_->display(), x_->root(), PropertyChangeMask);
        follow(activeWindow());
        thread_ = std::thread([this, changed = std::move(changed)] { loop(changed); });
    }

private:
    // X ids are handed out again once their client has gone, so a new program's window may carry
    // the id of the front window that went before it: the front one is watched for its end, after
    // which any window coming to the front is a change.
    void follow(::Window window) {
        Display* display = x_->display();
        if (last_ != 0)
            XSelectInput(display, last_, NoEventMask); // may have gone already: only counted
        last_ = window;
        if (window == 0)
            return;
        x_->failed();
        XSelectInput(display, window, StructureNotifyMask);
        if (x_->failed())
            last_ = 0; // already gone
    }

    ::Window activeWindow() {
        const auto ids = x_->cardinals(x_->root(), active_, XA_WINDOW);
        return ids.isEmpty() ? 0 : ::Window(ids.first());
    }

    void loop(const std::function<void(std::int64_t)>& changed) {
        Display* display = x_->display();
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        while (true) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == DestroyNotify && event.xdestroywindow.window == last_) {
                    last_ = 0;
                    continue;
                }
                if (event.type != PropertyNotify || event.xproperty.atom != active_)
                    continue;
                const ::Window now = activeWindow();
                if (now == last_ || now == 0)
                    continue;
                follow(now);
                // A window that vanished meanwhile answers nothing (the error is only counted).
                const auto pids = x_->cardinals(now, pidAtom_, XA_CARDINAL);
                const std::int64_t pid = pids.isEmpty() ? 0 : std::int64_t(pids.first());
                onMain([changed, pid] { changed(pid); });
            }
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents)
                return;
        }
    }

    std::unique_ptr<x11::Connection> x_;
    Atom active_ = 0, pidAtom_ = 0;
    ::Window last_ = 0;
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace

std::unique_ptr<FrontWatch> FrontWatch::x11() { return std::make_unique<X11FrontWatch>(); }

} // namespace tuvela
