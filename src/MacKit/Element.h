#pragma once

#include "MacKit/AXNode.h"

#include <QRectF>
#include <QString>

namespace tuvela {

// Whether an element can be switched on and off, and how it is (a toggle button, a checkable
// menu item).
enum class Toggle { none, off, on };

// One on-screen element worth telling the model about.
struct Element {
    AXNode node;
    QString kind;    // a short kind name: button, field, text, ...
    QString label;   // what it is called; may be empty
    QString value;   // its value, empty for kinds whose value is not told
    QRectF frame;    // its visible part, in global screen points (origin top-left)
    bool focused = false;
    bool editable = false;
    bool secure = false; // a password field ("AXSecureTextField"): what is typed into it is secret
    bool enabled = true; // false: greyed out, it does nothing when used
    Toggle toggle = Toggle::none;
};

} // namespace tuvela
