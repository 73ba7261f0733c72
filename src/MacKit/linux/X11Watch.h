#pragma once

#include "MacKit/Events.h"
#include "MacKit/linux/Ledger.h"
#include "MacKit/linux/X11.h"

#include <atomic>
#include <memory>
#include <set>
#include <thread>

namespace tuvela::x11 {

// Every input event of the desktop, from the XInput 2 raw events of the root window, on a
// thread of its own. An event from an XTest device that matches the ledger is marked as ours.
class X11Watch final : public InputWatch {
public:
    X11Watch(std::unique_ptr<Connection> connection, std::shared_ptr<Ledger> ledger);
    ~X11Watch() override;

    void start(std::function<void(const OwnerEvent&)> handler) override;

private:
    void run();
    void handle(XIRawEvent* raw);
    void findTestDevices();

    std::unique_ptr<Connection> x_;
    std::shared_ptr<Ledger> ledger_;
    std::function<void(const OwnerEvent&)> handler_;
    std::thread thread_;
    int wake_[2] = {-1, -1};
    int opcode_ = 0;
    std::set<int> testDevices_;
    bool leftHeld_ = false;
};

} // namespace tuvela::x11
