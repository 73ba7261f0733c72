#pragma once

namespace tuvela {

// Ends the process once its own parts have ended: standard output flushed, leaks checked where
// the leak checker is built in, and no exit-time teardown of the libraries. The sound library's
// teardown at exit disconnects from the sound server while its own thread still runs, which now
// and then crashes a process that had finished its work.
[[noreturn]] void endProcess(int code);

} // namespace tuvela
