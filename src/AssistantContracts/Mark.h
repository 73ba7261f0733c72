#pragma once

#include <QString>

#include <optional>

namespace tuvela {

// The kind of an on-screen mark.
enum class Mark { frame, circle, arrow, underline, highlight, bracket, draw, note };

// Exact, case-sensitive: "circle" is a mark, "Circle" and " circle" are not.
std::optional<Mark> markFrom(const QString& text);
QString text(Mark mark);

} // namespace tuvela
