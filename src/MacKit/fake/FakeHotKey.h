#pragma once

#include "MacKit/GlobalHotKey.h"

#include <QSet>

namespace tuvela::fake {

// Hot keys in memory: combinations listed in `taken` are held by another program; `press`
// fires the grabbed one.
class FakeHotKey final : public GlobalHotKey {
public:
    QString grab(unsigned modifiers) override {
        release();
        if (taken.contains(modifiers))
            return QStringLiteral("the combination is held by another program");
        grabbed = modifiers;
        return {};
    }
    void release() override { grabbed = -1; }
    // True when a grabbed combination fired.
    bool press(unsigned modifiers) {
        if (grabbed != int(modifiers))
            return false;
        onPressed();
        return true;
    }

    QSet<unsigned> taken;
    int grabbed = -1;
};

} // namespace tuvela::fake
