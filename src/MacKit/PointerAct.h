#pragma once

#include <QString>

#include <utility>

namespace tuvela {

// What the pointer shows at its place.
struct PointerAct {
    enum class Kind { scroll, click, doubleClick, right };
    Kind kind = Kind::click;
    QString direction; // for scroll: "up", "down", "left", "right"

    static PointerAct scroll(QString direction) { return {Kind::scroll, std::move(direction)}; }
    static PointerAct click() { return {Kind::click, {}}; }
    static PointerAct doubleClick() { return {Kind::doubleClick, {}}; }
    static PointerAct right() { return {Kind::right, {}}; }
    bool operator==(const PointerAct&) const = default;
};

} // namespace tuvela
