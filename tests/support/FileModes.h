#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace tuvela::test {

// Runs `work` on a thread of its own that file modes hold even when the tests run as root (as CI
// does): the thread gives up the rights to read, write and search past them. A thread's rights
// are its own on Linux, so the rest of the test program keeps them. False when they could not be
// given up.
inline bool heldToFileModes(const std::function<void()>& work) {
    bool held = false;
    std::thread thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return;
        for (int right : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            data[CAP_TO_INDEX(right)].effective &= ~CAP_TO_MASK(right);
        if (::syscall(SYS_capset, &header, data) != 0)
            return;
        held = true;
        work();
    });
    thread.join();
    return held;
}

} // namespace tuvela::test
