#pragma once

#include <chrono>
#include <memory>

namespace tuvela {

// Work handed to a thread of its own whose end a task on the main thread awaits. The program's
// end waits until none is left: a task whose work comes back after the event loop has gone is
// never resumed, and its thread then runs on while the application is taken down.
class Underway {
public:
    // Held by the work from when it is queued until it is done with; copies share the one count.
    // It has no move: the thread pool moves a task's function out to call it, and a mark moved
    // along with it would end before the result is handed back.
    class Mark {
    public:
        Mark(const Mark&) = default;
        Mark& operator=(const Mark&) = default;
        ~Mark() = default;

    private:
        friend class Underway;
        explicit Mark(std::shared_ptr<void> held) : held_(std::move(held)) {}
        std::shared_ptr<void> held_;
    };

    static Mark begin();
    static int count();
    // Blocks until none is left, or `limit` has passed; whether none is left.
    static bool waitForNone(std::chrono::milliseconds limit);
};

} // namespace tuvela
