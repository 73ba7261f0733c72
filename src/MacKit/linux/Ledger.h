#pragma once

#include <chrono>
#include <deque>
#include <mutex>

namespace tuvela::x11 {

// What we posted through the XTest devices and have not seen come back yet. An event from an XTest
// device that matches an entry is ours; any other (another program posting through XTest, such as
// a remote-control tool, or a real device) is the owner's.
class Ledger {
public:
    enum class Kind { keyDown, keyUp, buttonDown, buttonUp, motion };

    void posted(Kind kind, int detail) {
        std::lock_guard guard(lock_);
        forget();
        entries_.push_back({kind, detail, std::chrono::steady_clock::now()});
    }

    // Takes the entry of an event seen coming back, when there is one.
    bool claim(Kind kind, int detail) {
        std::lock_guard guard(lock_);
        forget();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->kind == kind && (kind == Kind::motion || it->detail == detail)) {
                entries_.erase(it);
                return true;
            }
        }
        return false;
    }

private:
    struct Entry {
        Kind kind;
        int detail;
        std::chrono::steady_clock::time_point at;
    };
    // Entries that never came back (the server merged motions, a device went away) do not linger.
    void forget() {
        auto horizon = std::chrono::steady_clock::now() - std::chrono::seconds(2);
        while (!entries_.empty() && entries_.front().at < horizon)
            entries_.pop_front();
    }
    std::mutex lock_;
    std::deque<Entry> entries_;
};

} // namespace tuvela::x11
