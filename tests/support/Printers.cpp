#include "support/Printers.h"

#include <sstream>

namespace tuvela {

namespace {
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
std::string q(const QString& s) { return '"' + s.toStdString() + '"'; }
template <typename T>
std::string opt(const std::optional<T>& v) {
    if (!v)
        return "none";
    std::ostringstream out;
    out << *v;
    return out.str();
}
} // namespace

std::string debugText(const Target& target) {
    return std::visit(Overloaded{
                          [](const Target::Element& e) { return "element(" + std::to_string(e.number) + ")"; },
                          [](const Target::Point& p) { return "point(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; },
                          [](const Target::Span& s) { return "span(" + std::to_string(s.first) + "," + std::to_string(s.last) + ")"; },
                          [](const Target::Box& b) {
                              return "box(" + std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.width) +
                                     "," + std::to_string(b.height) + ")";
                          },
                      },
                      target.value);
}

std::string debugText(const Command& command) {
    using C = Command;
    return std::visit(
        Overloaded{
            [](const C::Open& c) { return "open " + q(c.text); },
            [](const C::Click& c) { return "click " + debugText(c.target) + " " + q(c.kind); },
            [](const C::Type& c) { return "type " + q(c.text) + " into " + opt(c.into); },
            [](const C::Set& c) { return "set " + std::to_string(c.element) + " " + q(c.text); },
            [](const C::Replace& c) { return "replace " + q(c.old) + " " + q(c.with); },
            [](const C::Press& c) { return "press " + q(c.keys); },
            [](const C::Scroll& c) {
                return "scroll " + q(c.direction) + " " + std::to_string(c.amount) + " at " +
                       (c.at ? debugText(*c.at) : std::string("none"));
            },
            [](const C::MarkAt& c) { return "mark " + text(c.mark).toStdString() + " " + debugText(c.target) + " " + q(c.caption); },
            [](const C::Draw& c) {
                std::string s = "draw [";
                for (double v : c.points)
                    s += std::to_string(v) + " ";
                return s + "] " + q(c.caption);
            },
            [](const C::Pen& c) { return "pen " + q(c.colour) + " " + opt(c.width); },
            [](const C::Note& c) { return "note " + q(c.text) + " size " + opt(c.size); },
            [](const C::Board& c) { return "board " + q(c.title) + " " + q(c.text); },
            [](const C::Clear& c) { return "clear " + opt(c.mark); },
            [](const C::Forget& c) { return "forget " + q(c.text); },
            [](const C::Remember& c) { return "remember " + q(c.text); },
            [](const C::Met& c) { return "met " + q(c.said) + " " + q(c.name) + " " + q(c.app); },
            [](const C::Teach& c) { return "teach " + q(c.words) + " " + q(c.steps); },
            [](const C::Wish& c) { return "wish " + q(c.text); },
            [](const C::Learn& c) { return "learn " + q(c.app) + " " + q(c.way); },
            [](const C::FindChat& c) { return "findChat " + q(c.text); },
            [](const C::OpenChat& c) { return "openChat " + q(c.id); },
            [](const C::Run& c) { return "run " + q(c.line); },
            [](const C::Wait& c) { return "wait " + std::to_string(c.ms); },
            [](const C::Say& c) { return "say " + q(c.text); },
            [](const C::Ask& c) { return "ask " + q(c.text); },
            [](const C::Done& c) { return "done " + q(c.text); },
            [](const C::YourTurn&) { return std::string("yourTurn"); },
            [](const C::Rest&) { return std::string("rest"); },
            [](const C::Report&) { return std::string("report"); },
            [](const C::Look&) { return std::string("look"); },
            [](const C::More&) { return std::string("more"); },
        },
        command.value);
}

std::string debugText(const AgentEvent& event) {
    using E = AgentEvent;
    return std::visit(Overloaded{
                          [](const E::Acting& e) { return "acting(" + debugText(e.command) + ")"; },
                          [](const E::Result& e) { return "result(" + debugText(e.command) + " -> " + q(e.text) + ")"; },
                          [](const E::Say& e) { return "say(" + q(e.text) + ")"; },
                          [](const E::Asked& e) { return "asked(" + q(e.text) + ")"; },
                          [](const E::Finished& e) { return "finished(" + q(e.text) + ")"; },
                          [](const E::Failed& e) { return "failed(" + q(e.text) + ")"; },
                          [](const E::Thinking&) { return std::string("thinking"); },
                          [](const E::More&) { return std::string("more"); },
                      },
                      event.value);
}

} // namespace tuvela
