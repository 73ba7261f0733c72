#include "AssistantContracts/Command.h"

#include "Kernel/Overloaded.h"

#include <array>

namespace tuvela {

namespace {
constexpr std::array<std::pair<Mark, const char*>, 8> markTexts{{
    {Mark::frame, "frame"}, {Mark::circle, "circle"}, {Mark::arrow, "arrow"}, {Mark::underline, "underline"},
    {Mark::highlight, "highlight"}, {Mark::bracket, "bracket"}, {Mark::draw, "draw"}, {Mark::note, "note"},
}};
} // namespace

std::optional<Mark> markFrom(const QString& text) {
    for (const auto& [mark, name] : markTexts)
        if (text == QLatin1String(name))
            return mark;
    return std::nullopt;
}

QString text(Mark mark) {
    for (const auto& [each, name] : markTexts)
        if (each == mark)
            return QString::fromLatin1(name);
    return {};
}

Target Target::scaled(double sx, double sy) const {
    if (auto p = as<Point>())
        return Point{p->x * sx, p->y * sy};
    if (auto b = as<Box>())
        return Box{b->x * sx, b->y * sy, b->width * sx, b->height * sy};
    return *this;
}

Command Command::scaled(double sx, double sy) const {
    return std::visit(Overloaded{
                          [&](const Click& c) -> Command { return Click{c.target.scaled(sx, sy), c.kind}; },
                          [&](const Scroll& s) -> Command {
                              Scroll copy = s;
                              if (copy.at)
                                  copy.at = copy.at->scaled(sx, sy);
                              return copy;
                          },
                          [&](const MarkAt& m) -> Command { return MarkAt{m.mark, m.target.scaled(sx, sy), m.caption}; },
                          [&](const Draw& d) -> Command {
                              Draw copy = d;
                              for (qsizetype i = 0; i < copy.points.size(); ++i)
                                  copy.points[i] *= (i % 2 == 0) ? sx : sy;
                              return copy;
                          },
                          [&](const auto&) -> Command { return *this; },
                      },
                      value);
}

bool Command::endsTurn() const {
    return is<FindChat>() || is<Run>() || is<Ask>() || is<Done>() || is<YourTurn>() || is<Look>() || is<More>();
}

} // namespace tuvela
