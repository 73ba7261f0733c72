#include "AssistantContracts/Describe.h"

#include "Kernel/Overloaded.h"

namespace tuvela {

namespace {
QString q(const QString& s) { return u'"' + s + u'"'; }
QString n(double v) { return QString::number(v, 'g', 10); }
template <typename T>
QString opt(const std::optional<T>& v) {
    return v ? QString::number(*v) : QStringLiteral("none");
}
} // namespace

QString describe(const Target& target) {
    return std::visit(Overloaded{
                          [](const Target::Element& e) { return QStringLiteral("element %1").arg(e.number); },
                          [](const Target::Point& p) { return QStringLiteral("point %1 %2").arg(n(p.x), n(p.y)); },
                          [](const Target::Span& s) { return QStringLiteral("span %1 %2").arg(s.first).arg(s.last); },
                          [](const Target::Box& b) {
                              return QStringLiteral("box %1 %2 %3 %4").arg(n(b.x), n(b.y), n(b.width), n(b.height));
                          },
                      },
                      target.value);
}

QString describe(const Command& command, bool hideTyped) {
    using C = Command;
    auto typed = [&](const QString& s) { return hideTyped ? QStringLiteral("(hidden)") : q(s); };
    return std::visit(
        Overloaded{
            [](const C::Open& c) { return QStringLiteral("open ") + q(c.text); },
            [](const C::Click& c) { return QStringLiteral("click ") + describe(c.target) + u' ' + c.kind; },
            [&](const C::Type& c) {
                return QStringLiteral("type ") + typed(c.text) + (c.into ? QStringLiteral(" into %1").arg(*c.into) : QString());
            },
            [&](const C::Set& c) { return QStringLiteral("set %1 ").arg(c.element) + typed(c.text); },
            [&](const C::Replace& c) { return QStringLiteral("replace ") + typed(c.old) + u' ' + typed(c.with); },
            [](const C::Press& c) { return QStringLiteral("press ") + c.keys; },
            [](const C::Scroll& c) {
                return QStringLiteral("scroll %1 %2").arg(c.direction).arg(c.amount) +
                       (c.at ? QStringLiteral(" at ") + describe(*c.at) : QString());
            },
            [](const C::MarkAt& c) { return text(c.mark) + u' ' + describe(c.target) + u' ' + q(c.caption); },
            [](const C::Draw& c) {
                QStringList points;
                for (double v : c.points)
                    points << n(v);
                return QStringLiteral("draw ") + points.join(u' ') + u' ' + q(c.caption);
            },
            [](const C::Pen& c) { return QStringLiteral("pen ") + c.colour + (c.width ? u' ' + n(*c.width) : QString()); },
            [](const C::Note& c) { return QStringLiteral("note ") + q(c.text) + (c.size ? QStringLiteral(" %1").arg(*c.size) : QString()); },
            [](const C::Board& c) { return QStringLiteral("board ") + q(c.title) + u' ' + q(c.text); },
            [](const C::Clear& c) { return QStringLiteral("clear ") + opt(c.mark); },
            [](const C::Forget& c) { return QStringLiteral("forget ") + q(c.text); },
            [](const C::Remember& c) { return QStringLiteral("remember ") + q(c.text); },
            [](const C::Met& c) { return QStringLiteral("met ") + q(c.said) + u' ' + q(c.name) + u' ' + q(c.app); },
            [](const C::Teach& c) { return QStringLiteral("teach ") + q(c.words) + u' ' + q(c.steps); },
            [](const C::Wish& c) { return QStringLiteral("wish ") + q(c.text); },
            [](const C::Learn& c) { return QStringLiteral("learn ") + q(c.app) + u' ' + q(c.way); },
            [](const C::FindChat& c) { return QStringLiteral("find_chat ") + q(c.text); },
            [](const C::OpenChat& c) { return QStringLiteral("open_chat ") + q(c.id); },
            [](const C::Run& c) { return QStringLiteral("run ") + q(c.line); },
            [](const C::Wait& c) { return QStringLiteral("wait %1").arg(c.ms); },
            [](const C::Say& c) { return QStringLiteral("say ") + q(c.text); },
            [](const C::Ask& c) { return QStringLiteral("ask ") + q(c.text); },
            [](const C::Done& c) { return QStringLiteral("done ") + q(c.text); },
            [](const C::YourTurn&) { return QStringLiteral("your_turn"); },
            [](const C::Rest&) { return QStringLiteral("rest"); },
            [](const C::Report&) { return QStringLiteral("report"); },
            [](const C::Look&) { return QStringLiteral("look"); },
            [](const C::More&) { return QStringLiteral("more"); },
        },
        command.value);
}

QString describe(const AgentEvent& event, bool hideTyped) {
    using E = AgentEvent;
    return std::visit(Overloaded{
                          [&](const E::Acting& e) { return QStringLiteral("acting: ") + describe(e.command, hideTyped); },
                          [&](const E::Result& e) {
                              return QStringLiteral("result: ") + describe(e.command, hideTyped) + QStringLiteral(" -> ") + e.text;
                          },
                          [](const E::Say& e) { return QStringLiteral("say: ") + e.text; },
                          [](const E::Asked& e) { return QStringLiteral("asked: ") + e.text; },
                          [](const E::Finished& e) { return QStringLiteral("finished: ") + e.text; },
                          [](const E::Failed& e) { return QStringLiteral("failed: ") + e.text; },
                          [](const E::Thinking&) { return QStringLiteral("thinking"); },
                          [](const E::More&) { return QStringLiteral("more"); },
                      },
                      event.value);
}

} // namespace tuvela
