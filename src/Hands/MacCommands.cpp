#include "Hands/Mac.h"
#include "Hands/MacShared.h"
#include "Hands/ObservationText.h"
#include "Hands/Reach.h"

#include "Kernel/Text.h"
#include "Kernel/TuvelaError.h"
#include "ProcessKit/Shell.h"

#include <QUrl>

#include <algorithm>

#include <unistd.h>

namespace tuvela {

namespace {

bool isReturn(const QString& keys) {
    // "enter" posts the same key as "return", so it sends the same way.
    return keys == u"return" || keys == u"enter";
}

} // namespace

QCoro::Task<QString> Mac::perform(Command command, Cancel caller) {
    Call call(calls_, caller);
    const bool mine = co_await call.turn();
    if (!mine || call.gone())
        co_return answers::stopped;
    const Cancel cancel = call.token;
    QString result;
    try {
        result = co_await act(command, cancel);
    } catch (...) {
        // Gone meanwhile: the body is not touched again.
        if (call.gone())
            co_return answers::stopped;
        result = QStringLiteral("failed: ") + describe(std::current_exception());
    }
    if (result.startsWith(QLatin1String("failed")) || result.startsWith(QLatin1String("not confirmed")))
        co_return result;
    auto frontNow = work([this] { return frontPid(); });
    std::optional<qint32> front = co_await frontNow;
    if (!front)
        co_return result;
    std::lock_guard guard(placeLock_);
    if (command.is<Command::Open>() || command.is<Command::Click>() || command.is<Command::OpenChat>())
        placeNow_.reset();
    else if (auto type = command.as<Command::Type>())
        placeNow_ = Place{*front, type->text};
    else if (auto set = command.as<Command::Set>())
        placeNow_ = Place{*front, set->text};
    else if (auto replace = command.as<Command::Replace>())
        placeNow_ = Place{*front, replace->with};
    else if (auto press = command.as<Command::Press>(); press && isReturn(press->keys)) {
        if (placeNow_ && placeNow_->pid == *front)
            placeNow_->text.clear();
    }
    co_return result;
}

QCoro::Task<QString> Mac::act(const Command& command, Cancel cancel) {
    // A place the model names must be a number near the displays before anything moves.
    auto reaching = work([this, command]() -> std::optional<QString> {
        if (!shot_)
            return std::nullopt;
        const QList<DisplayInfo> displays = platform_.capture ? platform_.capture->displays() : QList<DisplayInfo>{};
        return Reach::refusal(command, *shot_, displays);
    });
    std::optional<QString> refused = co_await reaching;
    if (refused)
        co_return *refused;
    const bool changes = command.is<Command::Open>() || command.is<Command::Click>() || command.is<Command::Type>() ||
                         command.is<Command::Set>() || command.is<Command::Replace>() ||
                         command.is<Command::Press>() || command.is<Command::Scroll>() ||
                         command.is<Command::OpenChat>();
    if (changes)
        acted_ = true;
    const bool input = command.is<Command::Click>() || command.is<Command::Type>() || command.is<Command::Set>() ||
                       command.is<Command::Replace>() || command.is<Command::Press>() ||
                       command.is<Command::Scroll>();
    if (input) {
        auto ownerQuiet = work([this, cancel] {
            input_.waitForOwner(cancel);
            return true;
        });
        (void)co_await ownerQuiet;
        if (cancel.cancelled())
            co_return answers::stopped;
    }
    if (command.is<Command::Open>() || command.is<Command::Click>() || command.is<Command::Press>() ||
        command.is<Command::Scroll>() || command.is<Command::OpenChat>())
        eraseOld(timing_.oldBeforeActing);

    QCoro::Task<QString> carrying = std::visit([&](const auto& c) { return carry(c, cancel); }, command.value);
    QString r = co_await carrying;
    co_return r;
}

// --- each command ---

QCoro::Task<QString> Mac::carry(Command::Open c, Cancel cancel) {
    QString r = co_await guarded(programs_.open(c.text, cancel));
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::Click c, Cancel cancel) {
    QString r = co_await click(c.target, c.kind, cancel);
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::Type c, Cancel cancel) {
    if (c.into) {
        std::optional<QString> failure = co_await focus(*c.into, cancel);
        if (failure)
            co_return *failure;
    }
    QString r = co_await insert(c.text, cancel);
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::Set c, Cancel cancel) {
    QString r = co_await set(c.element, c.text, cancel);
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::Replace c, Cancel) {
    QString old = c.old, with = c.with;
    auto replacing = work([this, old, with] { return replace(old, with); });
    QString r = co_await replacing;
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::Press c, Cancel) {
    QString keys = c.keys;
    auto pressing = work([this, keys] {
        if (!input_.press(keys))
            return QStringLiteral("failed: unknown key ") + keys;
        clock_->block(timing_.pressPause);
        return QStringLiteral("pressed");
    });
    QString r = co_await pressing;
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::Scroll c, Cancel cancel) {
    QString r = co_await scroll(c, cancel);
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::MarkAt c, Cancel) {
    Target target = c.target;
    auto locating = work([this, target] { return rect(target); });
    std::optional<QRectF> place = co_await locating;
    co_return mark(c.mark, place, c.caption);
}

QCoro::Task<QString> Mac::carry(Command::Draw c, Cancel) {
    co_return draw(c.points, c.caption);
}

QCoro::Task<QString> Mac::carry(Command::Pen c, Cancel) {
    colour_ = c.colour;
    thickness_ = c.width;
    co_return QStringLiteral("ok");
}

QCoro::Task<QString> Mac::carry(Command::Note c, Cancel) {
    co_return note(c.text, c.size);
}

QCoro::Task<QString> Mac::carry(Command::Clear c, Cancel) {
    if (!c.mark) {
        erase(std::nullopt);
        co_return QStringLiteral("ok");
    }
    const QList<Drawing> now = drawn();
    const int id = int(*c.mark);
    if (*c.mark != id || std::none_of(now.begin(), now.end(), [&](const Drawing& d) { return d.id == id; }))
        co_return QStringLiteral("failed: no such mark");
    erase(id);
    co_return QStringLiteral("ok");
}

QCoro::Task<QString> Mac::carry(Command::Forget c, Cancel) {
    QString r = co_await guarded(forget(c.text));
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::Remember c, Cancel) {
    co_await guarded(remember(c.text));
    co_return QStringLiteral("ok, remembered");
}

QCoro::Task<QString> Mac::carry(Command::Met c, Cancel) {
    co_await guarded(met(c.said, c.name, c.app));
    co_return QStringLiteral("ok");
}

QCoro::Task<QString> Mac::carry(Command::Teach c, Cancel) {
    QString r = co_await guarded(teach(c.words, c.steps));
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::Wish c, Cancel) {
    QString r = co_await guarded(wish(c.text));
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::Learn c, Cancel) {
    QString r = co_await guarded(learn(c.app, c.way));
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::FindChat c, Cancel) {
    QString r = co_await guarded(findChats(c.text));
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::OpenChat c, Cancel cancel) {
    QString r = co_await openChat(c.id, cancel);
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::Run c, Cancel cancel) {
    QString r = co_await run(c.line, cancel);
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::Wait c, Cancel cancel) {
    std::int64_t ms = c.ms;
    auto waiting = work([this, ms, cancel] { return settle(ms, cancel); });
    QString r = co_await waiting;
    // A longer wait was asked for: the model must know that it got less.
    if (c.capped && r != answers::stopped) {
        const QString ceiling = QStringLiteral("waited %1 s, the most a wait may last").arg(double(ms) / 1000);
        if (r == u"waited")
            r = ceiling;
        else
            r += QStringLiteral(" (") + ceiling + u')';
    }
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::YourTurn, Cancel cancel) {
    auto waiting = work([this, cancel] { return waitForClick(cancel); });
    QString r = co_await waiting;
    co_return r;
}

QCoro::Task<QString> Mac::carry(Command::Rest, Cancel) {
    co_await guarded(rest());
    co_return QStringLiteral("ok");
}

QCoro::Task<QString> Mac::carry(Command::Report, Cancel) {
    QString r = co_await guarded(report());
    co_return r;
}

// Nothing on the desktop: what the agent itself carries out.
QCoro::Task<QString> Mac::carry(Command::Board, Cancel) { co_return QStringLiteral("ok"); }
QCoro::Task<QString> Mac::carry(Command::Say, Cancel) { co_return QStringLiteral("ok"); }
QCoro::Task<QString> Mac::carry(Command::Ask, Cancel) { co_return QStringLiteral("ok"); }
QCoro::Task<QString> Mac::carry(Command::Done, Cancel) { co_return QStringLiteral("ok"); }
QCoro::Task<QString> Mac::carry(Command::Look, Cancel) { co_return QStringLiteral("ok"); }
QCoro::Task<QString> Mac::carry(Command::More, Cancel) { co_return QStringLiteral("ok"); }

// Where a click goes, or the answer that ends it without one.
struct Mac::Aim {
    std::optional<QPointF> point;
    std::optional<QString> answer;
};

bool Mac::onScreen(QPointF point) {
    const QList<DisplayInfo> displays = platform_.capture ? platform_.capture->displays() : QList<DisplayInfo>{};
    // Nothing known to measure by: the point is let through.
    return displays.isEmpty() ||
           std::any_of(displays.begin(), displays.end(), [&](const DisplayInfo& d) { return d.bounds.contains(point); });
}

namespace {

// An element as the model's list would name it: its kind and its label.
QString named(const AXNode& node) {
    const QString role = node.role();
    QString kind = Screenreader::kinds().value(role);
    if (kind.isEmpty())
        kind = role.startsWith(QLatin1String("AX")) ? role.mid(2).toLower() : role;
    QString label = node.string(QStringLiteral("AXTitle")).value_or(QString());
    if (label.isEmpty())
        label = node.string(QStringLiteral("AXDescription")).value_or(QString());
    return label.isEmpty() ? kind : kind + QStringLiteral(" \"") + shown(label, 60) + u'"';
}

} // namespace

Mac::Aim Mac::aim(const Target& target, const QString& kind) {
    const Target::Element* element = target.as<Target::Element>();
    if (!element) {
        std::optional<QPointF> point;
        if (auto p = target.as<Target::Point>()) {
            if (shot_)
                point = shot_->toScreen(p->x, p->y);
        } else if (auto r = rect(target)) {
            point = r->center();
        }
        if (!point)
            return {std::nullopt, answers::noSuchElement};
        if (!onScreen(*point))
            return {std::nullopt, QStringLiteral("failed: that place is outside every screen")};
        return {point, std::nullopt};
    }
    const std::int64_t n = element->number;
    if (n < 1 || n > elements_.size())
        return {std::nullopt, answers::noSuchElement};
    const AXNode node = elements_[n - 1].node;
    // The element's own action, where a click at its place cannot reach it.
    const auto pressInstead = [&](const QString& why) -> Aim {
        const QString action = kind == u"left" ? QStringLiteral("AXPress")
                               : kind == u"right" ? QStringLiteral("AXShowMenu")
                                                  : QString();
        if (!action.isEmpty() && node.perform(action))
            return {std::nullopt, QStringLiteral("pressed")};
        return {std::nullopt, QStringLiteral("failed: ") + why};
    };
    std::optional<QRectF> r = rect(target);
    if (!r)
        return pressInstead(QStringLiteral("the element has no place on the screen"));
    const QPointF point = r->center();
    if (!onScreen(point))
        return pressInstead(QStringLiteral("the element is outside every screen"));
    // What the program itself says is at the point: a click there must reach this element.
    if (std::optional<AXNode> there = reader_.application(pid_).elementAt(point))
        if (!node.holds(*there) && !there->holds(node))
            return pressInstead(QStringLiteral("at the element's place is ") + named(*there) +
                                QStringLiteral(", not element ") + QString::number(n));
    return {point, std::nullopt};
}

QCoro::Task<QString> Mac::click(Target target, QString kind, Cancel cancel) {
    auto aiming = work([this, target, kind] { return aim(target, kind); });
    const Aim aimed = co_await aiming;
    if (aimed.answer)
        co_return *aimed.answer;
    const QPointF at = *aimed.point;
    PointerAct act = kind == u"double" ? PointerAct::doubleClick()
                     : kind == u"right" ? PointerAct::right()
                                        : PointerAct::click();
    co_await guarded(glide(at, act));
    if (cancel.cancelled())
        co_return answers::stopped;
    clickedAt(at);
    const Target::Element* element = target.as<Target::Element>();
    const std::int64_t n = element ? element->number : 0;
    auto clicking = work([this, at, kind, n] {
        if (n > 0 && kind == u"left") {
            std::optional<qint32> owner = reader_.owner(at);
            if (owner && *owner != pid_ && *owner != qint32(::getpid()) && n <= elements_.size() &&
                elements_[n - 1].node.perform(QStringLiteral("AXPress")))
                return QStringLiteral("pressed");
        }
        input_.click(at, kind);
        clock_->block(timing_.clickPause);
        return QStringLiteral("clicked");
    });
    QString r = co_await clicking;
    co_return r;
}

QCoro::Task<QString> Mac::scroll(Command::Scroll command, Cancel cancel) {
    std::optional<Target> target = command.at;
    auto aiming = work([this, target] {
        if (target) {
            if (auto p = target->as<Target::Point>()) {
                if (shot_)
                    return shot_->toScreen(p->x, p->y);
            } else if (auto r = rect(*target)) {
                return r->center();
            }
        }
        if (window_)
            if (auto frame = window_->frame())
                return frame->center();
        return QPointF(0, 0);
    });
    QPointF point = co_await aiming;
    PointerAct act = PointerAct::scroll(command.direction);
    co_await guarded(glide(point, act));
    if (cancel.cancelled())
        co_return answers::stopped;
    QString direction = command.direction;
    int steps = int(std::clamp<std::int64_t>(command.amount, 0, 1000));
    auto scrolling = work([this, direction, steps, point] {
        input_.scroll(direction, steps, point);
        return QStringLiteral("scrolled");
    });
    QString r = co_await scrolling;
    co_return r;
}

QCoro::Task<QString> Mac::openChat(QString handle, Cancel cancel) {
    // Its link would open this computer's program, which does not have it.
    if (const QString place = chatPlace(handle); !place.isEmpty())
        co_return QStringLiteral("failed: that chat is on ") + oneLine(place) +
                  QStringLiteral(", not on this computer; it cannot be opened from here");
    const QString link = chatLink(handle);
    // Only a whole link with a scheme is handed on: never a path or an option for the handler.
    const QUrl url(link, QUrl::StrictMode);
    if (link.isEmpty() || !url.isValid() || url.scheme().isEmpty() || link.startsWith(u'-'))
        co_return QStringLiteral("failed: could not open the chat");
    const QString encoded = url.toString(QUrl::FullyEncoded);
    const bool opened = co_await guarded(workspace_->openWithHandler(encoded));
    if (!opened)
        co_return QStringLiteral("failed: could not open the chat");
    const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(timing_.chatSettle).count();
    auto settling = work([this, ms, cancel] { return settle(ms, cancel); });
    QString r = co_await settling;
    if (r.startsWith(QLatin1String("not confirmed")))
        co_return r;
    co_return QStringLiteral("ok, opened; look before writing");
}

QCoro::Task<QString> Mac::run(QString line, Cancel cancel) {
    const QStringList arguments{QStringLiteral("-lc"), line};
    const QString bash = QStringLiteral("/bin/bash");
    const std::optional<QString> input;
    Shell::Result result = co_await guarded(Shell::run(bash, arguments, input, timing_.runTimeout, cancel, clock_));
    QString out = result.output;
    if (!result.errors.isEmpty())
        out += QStringLiteral("\n[errors] ") + result.errors;
    out = out.trimmed();
    // Counted in characters, so that no character is split at either cut.
    const QStringList all = characters(out);
    if (all.size() > timing_.runLimit)
        out = all.first(timing_.runKeep).join(QString()) + QStringLiteral("\n") + QChar(0x2026) +
              QStringLiteral("\n") + all.last(timing_.runKeep).join(QString());
    co_return QStringLiteral("exit ") + QString::number(result.status) + u'\n' + out;
}

QString Mac::settle(std::int64_t ms, Cancel cancel) {
    const double limit = double(ms) / 1000;
    const double still = std::clamp(0.2 * limit, 0.2, 0.7);
    // A stopped wait ends at once, whichever of its pauses it is in.
    const auto stoppedNow = [&] {
        settled_ = clock_->now();
        return answers::stopped;
    };
    if (limit <= 0.3 || !looked_) {
        clock_->block(std::chrono::milliseconds(std::max<std::int64_t>(ms, 0)), cancel);
        if (cancel.cancelled())
            return stoppedNow();
        settled_ = clock_->now();
        return QStringLiteral("waited");
    }
    const Instant start = clock_->now();
    Instant motion = start;
    const Shot base = *looked_;
    std::optional<Shot> last;
    bool changed = false;
    while (seconds(clock_->now() - start) < limit && !cancel.cancelled()) {
        std::optional<Shot> now = picture();
        if (!now)
            break;
        if (last && now->shows(*last))
            motion = clock_->now();
        changed = now->shows(base);
        if (changed && seconds(clock_->now() - motion) >= still) {
            looked_ = now;
            settled_ = clock_->now();
            return QString::asprintf("the screen has changed and is still after %.1f s",
                                     seconds(clock_->now() - start));
        }
        clock_->block(timing_.settlePoll, cancel);
        last = now;
    }
    if (last)
        looked_ = last;
    if (cancel.cancelled())
        return stoppedNow();
    if (!last) {
        Duration left = fromSeconds(limit) - (clock_->now() - start);
        if (left > Duration::zero())
            clock_->block(left, cancel);
        if (cancel.cancelled())
            return stoppedNow();
        settled_ = clock_->now();
        return QStringLiteral("waited");
    }
    settled_ = clock_->now();
    return changed ? QStringLiteral("not confirmed: the screen is still moving")
                   : QStringLiteral("not confirmed: nothing has changed on the screen");
}

QString Mac::waitForClick(Cancel cancel) {
    std::optional<OwnerAction> action = input_.nextOwnerAction(timing_.ownerAction, cancel);
    if (!action) {
        if (cancel.cancelled())
            return answers::stopped;
        return QStringLiteral("the owner did nothing for three minutes; ask whether to go on");
    }
    erase(std::nullopt);
    clock_->block(timing_.afterOwnerAction, cancel);
    if (action->place && shot_) {
        QRectF at = shot_->toPixels(QRectF(*action->place, QSizeF(0, 0)));
        return QStringLiteral("the owner clicked at ") + whole(at.x()) + u' ' + whole(at.y());
    }
    // A click without a picture to place it in is still a click.
    if (action->place)
        return QStringLiteral("the owner clicked");
    return QStringLiteral("the owner pressed return");
}

} // namespace tuvela
