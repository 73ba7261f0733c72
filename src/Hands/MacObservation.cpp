/*
 * Looks at the screen and turns what it finds into an Observation. observe waits for its turn,
 * runs look on a worker, then stores the resulting elements and screenshot in the members and
 * builds the text and picture from them. It also records which elements are secure; focusedOn and
 * clickedAt keep the focus part of that record current between looks, and isSecret consults it to
 * tell whether a command would write into a secure field.
 */
#include "Hands/Mac.h"
#include "Hands/MacShared.h"
#include "Hands/ObservationText.h"

#include "Kernel/Underway.h"
#include "MacKit/Eyes.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace tuvela {

// Carries one look's results from the worker back to observe, which alone copies them into the
// members. pid stays 0 when there is no front app.
struct Mac::Seen {
    std::optional<Front> front;
    qint32 pid = 0;
    Screenreader::Reading reading;
    QString title;
    std::optional<Shot> shot;
    bool hidesPage = false;
    std::optional<QPointF> pointer;
    std::optional<QString> selected;
    QStringList running;
};

Mac::Seen Mac::look(bool pause) {
    if (pause)
        clock_->block(timing_.lookPause);
    Seen seen;
    seen.front = frontApp();
    seen.pid = seen.front ? seen.front->pid : 0;
    // The screenshot needs only the window's place, so it is taken on its own thread while the
    // walk goes on; the two share nothing but that place, handed over by value.
    std::optional<QFuture<std::optional<Shot>>> capturing;
    // Starts at most one capture per look: once capturing is set, or when the platform has no
    // capture, a further call does nothing.
    auto capture = [this, &capturing](std::optional<QRectF> frame) {
        if (!platform_.capture || capturing)
            return;
        capturing = QtConcurrent::run(&eyes_, [capture = platform_.capture, frame,
                                               underway = Underway::begin()]() -> std::optional<Shot> {
            try {
                return Eyes::capture(*capture, Eyes::display(*capture, frame));
            } catch (...) {
                // A failed capture counts as no screenshot, so the rest of the look still yields
                // an observation.
                return std::nullopt;
            }
        });
    };
    seen.reading = reader_.elements(seen.pid, timing_.elementLimit, timing_.readBudget,
                                    [&](const Screenreader::Reading& window) { capture(window.frame); });
    // Covers the case where the reader never reported a window during the walk; otherwise the
    // guard in the lambda makes this a no-op.
    capture(seen.reading.frame);
    seen.title = seen.reading.title;
    // A window that does not name itself to the reader still has the name its title bar shows.
    if (seen.title.isEmpty() && seen.front)
        seen.title = seen.front->title;
    // result() blocks until the capture thread has finished.
    if (capturing)
        seen.shot = capturing->result();
    seen.hidesPage = reader_.hidesPage(seen.pid);
    if (platform_.events)
        seen.pointer = platform_.events->pointer();
    qint32 selectionPid = frontPid().value_or(seen.pid);
    // A password field's selection is its secret.
    if (auto field = reader_.application(selectionPid).node(QStringLiteral("AXFocusedUIElement")))
        if (!field->isSecure())
            seen.selected = field->string(QStringLiteral("AXSelectedText"));
    if (platform_.windows) {
        QList<std::int64_t> seenPids;
        for (const WindowInfo& window : ofOwnersPrograms(platform_.windows->windows())) {
            // One entry per process: a pid that was already met is skipped, so an app with three
            // windows is listed once.
            if (window.pid <= 0 || seenPids.contains(window.pid))
                continue;
            seenPids.append(window.pid);
            if (!window.className.isEmpty())
                seen.running.append(window.className);
        }
    }
    return seen;
}

QCoro::Task<Observation> Mac::observe(bool afterActing, Cancel caller) {
    Call call(calls_, caller);
    const bool mine = co_await call.turn();
    // A caller that stopped waiting, or a body that went meanwhile, has no observation.
    if (!mine || call.gone())
        throw Cancelled();
    // A look that does not follow an action starts afresh: clearing acted_ rules out both the
    // pause and the unchanged verdict below, and marks return to the default colour and thickness.
    if (!afterActing) {
        acted_ = false;
        colour_ = QStringLiteral("gold");
        thickness_.reset();
    }
    bool pause = false;
    if (acted_) {
        // The pause is needed only after an action, and is skipped when the screen settled less
        // than recentSettle ago.
        const bool recent = settled_ && clock_->now() - *settled_ < timing_.recentSettle;
        pause = !recent;
    }
    auto looking = work([this, pause] { return look(pause); });
    // work throws Cancelled if the body ended meanwhile, so the members below are reached only
    // while it lives.
    Seen seen = co_await looking;

    ObservationScene scene;
    scene.front = seen.front ? seen.front->name : QString();
    scene.title = seen.title;
    // Must come before shot_ is replaced and acted_ cleared, as it compares the previous
    // screenshot with the new one.
    scene.unchanged = acted_ && shot_ && seen.shot && shot_->difference(*seen.shot) < timing_.unchangedBelow;
    pid_ = seen.pid;
    window_ = seen.reading.window;
    elements_ = seen.reading.list;
    lookedAt(elements_);
    shot_ = seen.shot;
    looked_ = seen.shot;
    acted_ = false;
    settled_.reset();
    const QString& name = scene.front;
    // After an action the ways are given only if the front app's name differs from the one last
    // told; a fresh look repeats them.
    if (!name.isEmpty() && !(afterActing && name == toldWays_)) {
        toldWays_ = name;
        scene.ways = ways ? ways(name) : QStringList();
    }
    scene.shot = shot_;
    scene.elements = elements_;
    // The note that the page is missing, only where it is: what the tree tells of a page is listed.
    scene.hidesPage = seen.hidesPage && !seen.reading.pageListed;
    scene.undescribed = seen.reading.undescribed;
    scene.pointer = seen.pointer;
    scene.selected = seen.selected;
    scene.marks = drawn();
    scene.running = seen.running;

    Observation observation(observationText(scene));
    if (shot_) {
        // Without a screenshot the observation carries text only.
        observation.jpeg = shot_->jpeg;
        // Whole pixels, as the picture has them.
        observation.size = Size{std::floor(shot_->display.width() * shot_->scale),
                                std::floor(shot_->display.height() * shot_->scale)};
    }
    co_return observation;
}

// --- password fields

void Mac::lookedAt(const QList<Element>& elements) {
    // One lock covers both the list and the focus flag, so isSecret cannot see a half-replaced
    // record.
    std::lock_guard guard(secureLock_);
    secure_.clear();
    focusSecure_ = false;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const Element& element = elements.at(i);
        // Elements are numbered from 1, so index 0 is stored as 1; focusedOn and isSecret compare
        // against these numbers.
        if (element.secure)
            secure_.append({i + 1, element.frame});
        if (element.focused)
            focusSecure_ = element.secure;
    }
}

void Mac::focusedOn(std::int64_t element) {
    std::lock_guard guard(secureLock_);
    // An element that is not in the secure list sets the flag back to false.
    focusSecure_ = std::any_of(secure_.begin(), secure_.end(), [&](const auto& s) { return s.first == element; });
}

void Mac::clickedAt(QPointF point) {
    std::lock_guard guard(secureLock_);
    // Uses the frames from the last look; a click outside all of them clears the flag.
    focusSecure_ = std::any_of(secure_.begin(), secure_.end(), [&](const auto& s) { return s.second.contains(point); });
}

bool Mac::isSecret(const Command& command) {
    std::optional<std::int64_t> named;
    if (auto type = command.as<Command::Type>())
        named = type->into;
    else if (auto set = command.as<Command::Set>())
        named = set->element;
    else if (!command.is<Command::Replace>())
        return false;
    std::lock_guard guard(secureLock_);
    // Text with no named target goes to the focus, so the flag decides. A named element is judged
    // by its own number: with only 3 secure, typing into 4 is not secret even while 3 has the
    // focus.
    if (!named)
        return focusSecure_;
    return std::any_of(secure_.begin(), secure_.end(), [&](const auto& s) { return s.first == *named; });
}

} // namespace tuvela
