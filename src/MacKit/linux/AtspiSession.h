#pragma once

// libatspi before Qt: its GLib headers use names that Qt defines as keywords.
#include <atspi/atspi.h>

#include "Kernel/Clock.h"

#include <QString>

#include <memory>
#include <mutex>

namespace tuvela::atspi {

// libatspi is not safe for use by several threads at once: every call into it, and every
// release of its objects, happens while a Held lives. Its D-Bus traffic, the programs' own
// connections included, runs on a main context of its own, pumped under the lock, so the Qt event
// loop never dispatches into it.
class Held {
public:
    // Takes the lock and releases the objects handed to `release` meanwhile.
    Held();
    ~Held();

private:
    std::lock_guard<std::mutex> guard_;
};

// Hands an object over to be released the next time a thread holds the lock, so that dropping a
// node never waits for another thread's request.
void release(AtspiAccessible* accessible);

// Reaches the accessibility bus once, on first use; false without a session bus (libatspi would
// abort the process) or when the bus cannot be reached. With the lock held.
bool startAtspi();
// Applies the events that arrived since the last request, so cached states and children are
// fresh. With the lock held.
void pump();
// Waits at most `ms` for the next events and applies them. With the lock held.
void pumpFor(int ms);
// The time-out of the requests that follow. With the lock held.
void useTimeout(int ms);
int milliseconds(Duration d);

template <typename T>
struct Unref {
    void operator()(T* p) const { if (p) g_object_unref(p); }
};
// An owned reference to a GLib object.
template <typename T>
using Ref = std::unique_ptr<T, Unref<T>>;

// The text, freed.
QString take(gchar* text);
// Whether a call succeeded; clears its error.
bool ok(GError*& error);
// An object's role, asked once for the object's life: libatspi keeps one object per element of a
// program, and an element's role does not change. ATSPI_ROLE_INVALID when the program does not say.
AtspiRole roleOf(AtspiAccessible* a);
// Where the role is kept on the object (its quark, the role plus one).
GQuark roleKey();

} // namespace tuvela::atspi
