#pragma once

#include <cstdint>
#include <variant>

namespace tuvela {

// Where a command acts: an element of the numbered list, a point, a run of elements or a box.
// Points and boxes are in screenshot pixels by the time a command reaches the body.
struct Target {
    struct Element {
        std::int64_t number = 0;
        bool operator==(const Element&) const = default;
    };
    struct Point {
        double x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };
    struct Span {
        std::int64_t first = 0, last = 0;
        bool operator==(const Span&) const = default;
    };
    struct Box {
        double x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Box&) const = default;
    };

    std::variant<Element, Point, Span, Box> value;

    Target(Element v) : value(v) {}
    Target(Point v) : value(v) {}
    Target(Span v) : value(v) {}
    Target(Box v) : value(v) {}

    template <typename T>
    const T* as() const { return std::get_if<T>(&value); }

    Target scaled(double sx, double sy) const;
    bool operator==(const Target&) const = default;
};

} // namespace tuvela
