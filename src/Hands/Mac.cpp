/*
 * Sets up and tears down the body, and reads the desktop for it: the front program, the place of a
 * target and pictures of the screen. Targets are resolved against the element list, window and
 * screenshot kept in the members, so they mean what that last look showed. Two picture loops build
 * on one capture method: one waits for the screen to settle, the other tells whether it changed.
 */
#include "Hands/Mac.h"
#include "Hands/MacShared.h"

#include "MacKit/Eyes.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace tuvela {

const QString Mac::noField =
    QStringLiteral("failed: no message field is known to be open here; call do with the whole request");
const QString Mac::notArrived =
    QStringLiteral("not confirmed: nothing has changed on the screen, the text has not arrived");
const QString Mac::hidden = QStringLiteral("sent; this app does not show its text, check the screenshot");

Mac::Mac(Platform platform, std::shared_ptr<AXSystem> ax, std::shared_ptr<Workspace> workspace,
         std::shared_ptr<Clock> clock, MacTiming timing, QStringList folders, InputTiming inputTiming)
    : platform_(platform), clock_(clock), timing_(timing), reader_(std::move(ax), clock),
      input_(platform, clock, inputTiming), programs_(workspace, clock, std::move(folders)),
      workspace_(workspace), calls_(std::make_shared<Calls>()) {
    // One thread that never expires, so work given to the pool runs one piece at a time and on the
    // same thread.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
    eyes_.setMaxThreadCount(1);
    eyes_.setExpiryTimeout(-1);
    // Each slot starts with a harmless answer, because calling an empty std::function would throw.
    findChats = [](QString) -> QCoro::Task<QString> { co_return QStringLiteral("failed: not available"); };
    chatLink = [](QString handle) { return handle; };
    chatPlace = [](QString) { return QString(); };
    showMark = [](Drawing) {};
    clearMarks = [](std::optional<int>) {};
    glide = [](QPointF, PointerAct) -> QCoro::Task<void> { co_return; };
    met = [](QString, QString, QString) -> QCoro::Task<void> { co_return; };
    wish = [](QString) -> QCoro::Task<QString> { co_return QStringLiteral("failed: not available"); };
    rest = []() -> QCoro::Task<void> { co_return; };
    report = []() -> QCoro::Task<QString> { co_return QStringLiteral("failed: not available"); };
    ways = [](QString) { return QStringList(); };
    learn = [](QString, QString) -> QCoro::Task<QString> { co_return QStringLiteral("failed: not available"); };
    teach = [](QString, QString) -> QCoro::Task<QString> { co_return QStringLiteral("failed: not available"); };
    remember = [](QString) -> QCoro::Task<void> { co_return; };
    forget = [](QString) -> QCoro::Task<QString> { co_return QStringLiteral("failed: not available"); };
}

Mac::~Mac() {
    // Cleared before the wait below, so overlay calls still queued for the main thread are dropped
    // when they run.
    calls_->alive = false;
    stop();
    // The worker may itself wait for the main thread (the clipboard during a paste): served
    // meanwhile, it ends its work instead of waiting for a main thread that waits for it.
    waitServing([this] { return pool_.waitForDone(0); });
}

void Mac::stop() {
    std::vector<Cancel> tokens;
    {
        std::lock_guard guard(calls_->lock);
        // Copied so that the lock is not held while the tokens are cancelled.
        tokens = calls_->tokens;
    }
    for (Cancel& token : tokens)
        token.cancel();
}

void Mac::toOverlay(std::function<void()> call) {
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        call();
        return;
    }
    // The queued call holds the shared state itself, not the body, so it can check `alive` even
    // after the body is gone.
    std::shared_ptr<Calls> calls = calls_;
    onMain([calls, call = std::move(call)] {
        if (calls->alive)
            call();
    });
}

bool Mac::waitIdle(Duration atMost) {
    return pool_.waitForDone(int(std::chrono::duration_cast<std::chrono::milliseconds>(atMost).count()));
}

QString Mac::chatLinkFor(const QString& prefix, const QString& id) {
    // Encoding leaves only ASCII, so Latin-1 loses nothing: "a/b?c" becomes "a%2Fb%3Fc".
    return prefix + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// --- the desktop, on the worker thread ---

std::optional<Mac::Front> Mac::frontApp() {
    if (!platform_.windows)
        return std::nullopt;
    std::optional<WindowInfo> window = platform_.windows->front();
    if (!window || window->pid <= 0)
        return std::nullopt;
    return Front{qint32(window->pid), window->className, window->title};
}

std::optional<qint32> Mac::frontPid() {
    if (auto front = frontApp())
        return front->pid;
    return std::nullopt;
}

qint32 Mac::frontProcess() {
    // With no front window known, the process kept in `pid_` stands in.
    return frontPid().value_or(pid_);
}

std::optional<AXNode> Mac::focused() {
    return reader_.application(frontProcess()).node(QStringLiteral("AXFocusedUIElement"));
}

// Gives a target's place on the screen, or nothing if it has none. Element numbers count from 1,
// and points and boxes are in screenshot pixels, so they need a screenshot to be converted.
std::optional<QRectF> Mac::rect(const Target& target) {
    if (auto element = target.as<Target::Element>()) {
        if (element->number < 1 || element->number > elements_.size())
            return std::nullopt;
        const Element& e = elements_[element->number - 1];
        std::optional<QRectF> live = e.node.frame();
        if (live && !live->isEmpty()) {
            if (window_)
                if (auto frame = window_->frame()) {
                    QRectF meet = *live & *frame;
                    // Clipped to the window so that a partly scrolled-out element is aimed at
                    // where it shows; with no overlap at all, the whole frame is kept.
                    return meet.isEmpty() ? *live : meet;
                }
            return *live;
        }
        // The element answers but gives no frame, or an empty one: it has no place (the list
        // shows it where its parent is). Only a program that does not answer now keeps the
        // frame of the list.
        if (live || e.frame.isEmpty() || !e.node.role().isEmpty())
            return std::nullopt;
        return e.frame;
    }
    if (auto point = target.as<Target::Point>()) {
        if (!shot_)
            return std::nullopt;
        QPointF p = shot_->toScreen(point->x, point->y);
        // A point becomes a 60 by 36 area centred on it: (100, 100) gives 70 to 130 across and 82
        // to 118 down.
        return QRectF(p.x() - 30, p.y() - 18, 60, 36);
    }
    if (auto span = target.as<Target::Span>()) {
        // The ends may come in either order and are cut to the list: 5 to 2 in a list of three
        // covers 2 and 3. Elements without a place are skipped, and if none has one the result is
        // empty.
        std::int64_t from = std::max<std::int64_t>(1, std::min(span->first, span->last));
        std::int64_t to = std::min<std::int64_t>(elements_.size(), std::max(span->first, span->last));
        std::optional<QRectF> all;
        for (std::int64_t n = from; n <= to; ++n)
            if (auto one = rect(Target(Target::Element{n})))
                all = all ? all->united(*one) : *one;
        return all;
    }
    if (auto box = target.as<Target::Box>()) {
        if (!shot_)
            return std::nullopt;
        QPointF origin = shot_->toScreen(box->x, box->y);
        // Sizes are divided by the scale as well: 200 pixels at scale 2 are 100 units wide.
        return QRectF(origin, QSizeF(box->width / shot_->scale, box->height / shot_->scale));
    }
    return std::nullopt;
}

std::optional<Shot> Mac::picture() {
    if (!platform_.capture)
        return std::nullopt;
    std::optional<QRectF> place;
    if (auto front = frontPid())
        if (auto window = reader_.application(*front).node(QStringLiteral("AXFocusedWindow")))
            place = window->frame();
    // Reached also when the focused window exists but gives no frame.
    if (!place && window_)
        place = window_->frame();
    try {
        std::uint32_t display = Eyes::display(*platform_.capture, place);
        return Eyes::capture(*platform_.capture, display);
    } catch (...) {
        // A failed capture is reported as no picture, which the callers below handle as a case of
        // its own.
        return std::nullopt;
    }
}

std::optional<Shot> Mac::stillPicture() {
    std::optional<Shot> last = picture();
    // Takes one picture, then up to `looks` more: with the defaults, five pauses of 150 ms, so
    // about 750 ms at most besides the captures.
    for (int i = 0; last && i < timing_.looks; ++i) {
        clock_->block(timing_.lookAgain);
        std::optional<Shot> now = picture();
        // `shows` is true when the pictures differ, so an unchanged screen ends the loop; a failed
        // capture ends it too, with the last good picture.
        if (!now || !now->shows(*last))
            return last;
        last = std::move(now);
    }
    return last;
}

// True only if every look matched `before`. The first look comes at once, and a change ends the
// wait early.
bool Mac::nothingCame(const Shot& before) {
    for (int i = 0; i < timing_.looks; ++i) {
        std::optional<Shot> now = picture();
        // Without a picture nothing can be said, so this does not claim that nothing came.
        if (!now || now->shows(before))
            return false;
        clock_->block(timing_.lookAgain);
    }
    return true;
}

// --- programs ---

QCoro::Task<QString> Mac::open(QString target) {
    // This token is not among those `stop` cancels, so stopping the body does not cut the opening
    // short through it.
    const Cancel none = never();
    QString result = co_await programs_.open(target, none);
    co_return result;
}

QCoro::Task<QString> Mac::close(QString name) {
    const Cancel none = never();
    QString result = co_await programs_.close(name, none);
    co_return result;
}

} // namespace tuvela
