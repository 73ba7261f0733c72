#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace tuvela {

class SelfTest;

// The body against a web page in the browser (Debian's chromium, a fresh profile, accessibility
// on): a page the element list does not show is said to be so, typing, replacing and writing at
// once work inside it, a page button is clicked by its place, and after that click nothing is
// written blindly.
QCoro::Task<void> browser(SelfTest& test);

// The page: a message field and a send button whose places on the screen the window title tells
// while the field is empty; then the title is the field's text, and after sending "надіслано: " and it.
QString chatPage();

} // namespace tuvela
