#pragma once

namespace tuvela {

// Called first thing in main, before the application object is made: the main thread's event
// loop then runs without GLib, while every other Qt thread keeps a GLib loop over a context of
// its own (so the secret store's GLib calls are served as before). libatspi ties each program's
// own connection to GLib's default context, whatever context it is given, and ties it there again
// before every call; a GLib loop on the main thread iterates that context and takes the replies
// the accessibility reader waits for on its thread, so readings come back cut short or empty.
// Does nothing when QT_NO_GLIB is already set.
void mainLoopWithoutGlib();

} // namespace tuvela
