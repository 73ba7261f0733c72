#include "Hands/Mac.h"

#include "Kernel/Text.h"
#include "Kernel/TuvelaError.h"
#include "MacKit/Eyes.h"
#include "MacKit/NoteText.h"
#include "ProcessKit/Shell.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace tuvela {

const QString Mac::noField =
    QStringLiteral("failed: no message field is known to be open here; call do with the whole request");
const QString Mac::notArrived =
    QStringLiteral("not confirmed: nothing has changed on the screen, the text has not arrived");
const QString Mac::hidden = QStringLiteral("sent; this app does not show its text, check the screenshot");

namespace {

// The marker of a field that kept its old value; it never reaches the model.
const QString unchanged = QStringLiteral("unchanged");
const QString inField = QStringLiteral("ok, the text is in the field");
const QString didNotChange = QStringLiteral("not confirmed: the field did not change");
const QString stopped = QStringLiteral("failed: stopped");
const QString noSuchElement = QStringLiteral("failed: no such element");

qsizetype length(const QString& text) {
    return characters(text).size();
}

// Whitespace runs as single spaces, so that a field that wraps or indents still holds the text.
QString flat(const QString& text) {
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).join(u' ');
}

QString notInField(const QString& old, const QString& has) {
    return QStringLiteral("failed: \"") + old + QStringLiteral("\" is not in the field; it has: ") + shown(has, 300);
}

QPointF centre(const QRectF& rect) {
    return rect.center();
}

// A rectangle holds the points on its left and top edges, not those on its right and bottom ones.
bool holds(const QRectF& rect, QPointF p) {
    return p.x() >= rect.left() && p.x() < rect.left() + rect.width() && p.y() >= rect.top() &&
           p.y() < rect.top() + rect.height();
}

double seconds(Duration d) {
    return std::chrono::duration<double>(d).count();
}

Duration fromSeconds(double s) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

bool isReturn(const QString& keys) {
    // "enter" posts the same key as "return", so it sends the same way.
    return keys == u"return" || keys == u"enter";
}

} // namespace

QString shown(const QString& text, int limit) {
    QString out = text;
    out.replace(u'\n', QStringLiteral("\\n"));
    out.replace(u'"', u'\'');
    if (length(out) > limit)
        return firstCharacters(out, limit) + QChar(0x2026);
    return out;
}

QString whole(double value) {
    if (!std::isfinite(value))
        return QStringLiteral("0");
    return QString::number(static_cast<long long>(std::clamp(std::trunc(value), -1e15, 1e15)));
}

struct Mac::FocusStep {
    bool done = false;
    std::optional<QString> failure;
    QRectF rect;
};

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

Mac::Mac(Platform platform, std::shared_ptr<AXSystem> ax, std::shared_ptr<Workspace> workspace,
         std::shared_ptr<Clock> clock, MacTiming timing, QStringList folders, InputTiming inputTiming)
    : platform_(platform), clock_(clock), timing_(timing), reader_(std::move(ax), clock),
      input_(platform, clock, inputTiming), programs_(workspace, clock, std::move(folders)),
      workspace_(workspace) {
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);
    findChats = [](QString) -> QCoro::Task<QString> { co_return QStringLiteral("failed: not available"); };
    chatLink = [](QString handle) { return handle; };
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
    stop();
    pool_.waitForDone();
}

template <typename F>
auto Mac::work(F f) -> QFuture<decltype(f())> {
    return QtConcurrent::run(&pool_, std::move(f));
}

Cancel Mac::begin() {
    std::lock_guard guard(cancelLock_);
    cancel_ = Cancel();
    return cancel_;
}

void Mac::stop() {
    Cancel current;
    {
        std::lock_guard guard(cancelLock_);
        current = cancel_;
    }
    current.cancel();
}

QString Mac::chatLinkFor(const QString& prefix, const QString& id) {
    return prefix + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// --- marks and the written place ---

void Mac::eraseOld(double age) {
    QList<Drawing> copy;
    {
        std::lock_guard guard(drawnLock_);
        copy = drawn_;
    }
    for (const Drawing& drawing : copy) {
        if (seconds(clock_->now() - drawing.at) > age) {
            {
                std::lock_guard guard(drawnLock_);
                drawn_.removeIf([&](const Drawing& d) { return d.id == drawing.id; });
            }
            clearMarks(drawing.id);
        }
    }
}

void Mac::erase(std::optional<int> id) {
    {
        std::lock_guard guard(drawnLock_);
        if (id)
            drawn_.removeIf([&](const Drawing& d) { return d.id == *id; });
        else
            drawn_.clear();
    }
    clearMarks(id);
}

bool Mac::hasMarks() {
    std::lock_guard guard(drawnLock_);
    return !drawn_.isEmpty();
}

void Mac::ownerClicked() {
    {
        std::lock_guard guard(placeLock_);
        placeNow_.reset();
    }
    eraseOld(timing_.oldOnOwnerClick);
}

std::optional<Mac::Place> Mac::place() {
    std::lock_guard guard(placeLock_);
    return placeNow_;
}

QList<Drawing> Mac::drawn() {
    std::lock_guard guard(drawnLock_);
    return drawn_;
}

int Mac::add(Drawing drawing) {
    {
        std::lock_guard guard(drawnLock_);
        drawing.id = ++lastMark_;
        drawn_.append(drawing);
    }
    showMark(drawing);
    return drawing.id;
}

// --- the desktop, on the worker thread ---

std::optional<Mac::Front> Mac::frontApp() {
    if (!platform_.windows)
        return std::nullopt;
    std::optional<WindowInfo> window = platform_.windows->front();
    if (!window || window->pid <= 0)
        return std::nullopt;
    return Front{qint32(window->pid), window->className};
}

std::optional<qint32> Mac::frontPid() {
    if (auto front = frontApp())
        return front->pid;
    return std::nullopt;
}

qint32 Mac::frontProcess() {
    return frontPid().value_or(pid_);
}

std::optional<AXNode> Mac::focused() {
    return reader_.application(frontProcess()).node(QStringLiteral("AXFocusedUIElement"));
}

std::optional<QRectF> Mac::rect(const Target& target) {
    if (auto element = target.as<Target::Element>()) {
        if (element->number < 1 || element->number > elements_.size())
            return std::nullopt;
        const Element& e = elements_[element->number - 1];
        std::optional<QRectF> live = e.node.frame();
        if (live && live->width() > 0) {
            if (window_)
                if (auto frame = window_->frame()) {
                    QRectF meet = *live & *frame;
                    return meet.isEmpty() ? *live : meet;
                }
            return *live;
        }
        return e.frame;
    }
    if (auto point = target.as<Target::Point>()) {
        if (!shot_)
            return std::nullopt;
        QPointF p = shot_->toScreen(point->x, point->y);
        return QRectF(p.x() - 30, p.y() - 18, 60, 36);
    }
    if (auto span = target.as<Target::Span>()) {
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
    if (!place && window_)
        place = window_->frame();
    try {
        std::uint32_t display = Eyes::display(*platform_.capture, place);
        return Eyes::capture(*platform_.capture, display);
    } catch (...) {
        return std::nullopt;
    }
}

bool Mac::nothingCame(const Shot& before) {
    for (int i = 0; i < timing_.looks; ++i) {
        std::optional<Shot> now = picture();
        if (!now || now->shows(before))
            return false;
        clock_->block(timing_.lookAgain);
    }
    return true;
}

QString Mac::confirm(const QString& text, const std::optional<QString>& old) {
    QString value;
    for (int i = 0; i < timing_.confirmReads; ++i) {
        std::optional<AXNode> field = focused();
        if (!field)
            return hidden;
        std::optional<QString> read = field->string(QStringLiteral("AXValue"));
        if (!read)
            return hidden;
        value = *read;
        if ((!old || value != *old) && flat(value).contains(flat(text)))
            return inField;
        clock_->block(timing_.confirmPoll);
    }
    if (old && value == *old)
        return unchanged;
    if (!value.isEmpty())
        return QStringLiteral("not confirmed: the field has: ") + shown(value, 300);
    // A field that shows its value and stays empty: `hidden` only when a picture can tell more.
    return QString();
}

Mac::FocusStep Mac::focusStart(std::int64_t n) {
    FocusStep step;
    if (n < 1 || n > elements_.size()) {
        step.done = true;
        step.failure = noSuchElement;
        return step;
    }
    const AXNode& node = elements_[n - 1].node;
    if (auto now = focused(); now && *now == node) {
        step.done = true;
        return step;
    }
    node.set(QStringLiteral("AXFocused"), AXValue(true));
    clock_->block(timing_.focusPause);
    if (auto now = focused(); now && *now == node) {
        step.done = true;
        return step;
    }
    std::optional<QRectF> r = rect(Target(Target::Element{n}));
    if (!r) {
        step.done = true;
        step.failure = QStringLiteral("failed: the element has no place on the screen");
        return step;
    }
    step.rect = *r;
    return step;
}

std::optional<QString> Mac::focusFinish(std::int64_t n, QRectF r) {
    input_.click(centre(r), QStringLiteral("left"));
    clock_->block(timing_.clickPause);
    std::optional<AXNode> now = focused();
    if (now && !(*now == elements_[n - 1].node) && now->isEditable())
        if (auto frame = now->frame(); frame && !frame->intersects(r))
            return QStringLiteral("failed: another field has the focus");
    return std::nullopt;
}

std::optional<std::int64_t> Mac::insertTarget() {
    std::optional<AXNode> field = focused();
    if (field && field->isEditable())
        return std::nullopt;
    std::optional<std::int64_t> only;
    int count = 0;
    for (qsizetype i = 0; i < elements_.size(); ++i)
        if (elements_[i].editable) {
            ++count;
            only = i + 1;
        }
    if (count == 1 && !reader_.hidesPage(frontProcess()))
        return only;
    return std::nullopt;
}

QString Mac::insertRest(const QString& text) {
    std::optional<AXNode> field = focused();
    if (field)
        if (auto selected = field->string(QStringLiteral("AXSelectedText")); selected && *selected == text)
            return inField;
    std::optional<QString> old = field ? field->string(QStringLiteral("AXValue")) : std::nullopt;
    std::optional<Shot> before;
    if (!old || old->isEmpty())
        before = picture();
    input_.paste(text);
    QString r = confirm(text, old);
    const bool empty = r.isEmpty();
    if (empty)
        r = hidden;
    if ((r == hidden || r == unchanged) && before && nothingCame(*before))
        return notArrived;
    if (r == unchanged && old && !old->isEmpty()) {
        input_.characters(text);
        QString again = confirm(text, old);
        if (again == unchanged)
            return didNotChange;
        return again.isEmpty() ? hidden : again;
    }
    // The field shows its value and it stayed empty; with no picture to compare it is not "sent".
    if ((r == unchanged || empty) && !before)
        return didNotChange;
    if (r == unchanged)
        return hidden;
    return r;
}

QString Mac::setRest(const QString& text) {
    input_.press(QStringLiteral("cmd+a"));
    clock_->block(timing_.selectAllPause);
    if (text.isEmpty()) {
        input_.press(QStringLiteral("delete"));
        return QStringLiteral("ok, emptied");
    }
    std::optional<Shot> before = picture();
    input_.paste(text);
    QString r = confirm(text, std::nullopt);
    const bool empty = r.isEmpty();
    if (empty)
        r = hidden;
    if (r == hidden && before && nothingCame(*before))
        return notArrived;
    if (empty && !before)
        return didNotChange;
    return r;
}

QString Mac::replace(const QString& old, const QString& with) {
    std::optional<AXNode> field = focused();
    bool keyboard = false;
    if (!field) {
        if (!reader_.hidesPage(frontProcess()))
            return QStringLiteral("failed: nothing is focused; click the field first");
        keyboard = true;
    }
    if (!keyboard) {
        std::optional<QString> value = field->string(QStringLiteral("AXValue"));
        if (value && !value->isEmpty()) {
            qsizetype at = old.isEmpty() ? -1 : value->lastIndexOf(old, -1, Qt::CaseInsensitive);
            if (at < 0)
                return notInField(old, *value);
            keyboard = true;
            if (field->set(QStringLiteral("AXSelectedTextRange"), AXValue(AXRange{at, old.size()}))) {
                clock_->block(timing_.selectPause);
                std::optional<QString> selected = field->string(QStringLiteral("AXSelectedText"));
                if (selected && selected->compare(old, Qt::CaseInsensitive) == 0) {
                    if (with.isEmpty())
                        input_.press(QStringLiteral("delete"));
                    else
                        input_.paste(with);
                    QString expected = *value;
                    expected.replace(at, old.size(), with);
                    for (int i = 0; i < timing_.replaceReads; ++i) {
                        if (field->string(QStringLiteral("AXValue")) == expected)
                            return QStringLiteral("ok, replaced");
                        clock_->block(timing_.replacePoll);
                    }
                }
            }
        } else {
            keyboard = true;
        }
    }
    input_.press(QStringLiteral("cmd+a"));
    clock_->block(timing_.selectAllPause);
    std::optional<QString> all = input_.copySelection();
    if (!all || all->isEmpty())
        return QStringLiteral("failed: could not read the text of the field");
    qsizetype at = old.isEmpty() ? -1 : all->lastIndexOf(old, -1, Qt::CaseInsensitive);
    if (at < 0) {
        input_.press(QStringLiteral("right"));
        return notInField(old, *all);
    }
    std::optional<Shot> before = picture();
    QString changed = *all;
    changed.replace(at, old.size(), with);
    input_.paste(changed);
    if (before && nothingCame(*before))
        return notArrived;
    return QStringLiteral("ok, replaced");
}

QString Mac::settle(std::int64_t ms, Cancel cancel) {
    const double limit = double(ms) / 1000;
    const double still = std::clamp(0.2 * limit, 0.2, 0.7);
    if (limit <= 0.3 || !looked_) {
        clock_->block(std::chrono::milliseconds(std::max<std::int64_t>(ms, 0)), cancel);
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
        clock_->block(timing_.settlePoll);
        last = now;
    }
    if (last)
        looked_ = last;
    if (!last) {
        Duration left = fromSeconds(limit) - (clock_->now() - start);
        if (left > Duration::zero())
            clock_->block(left);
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
            return stopped;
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

QString Mac::writeRest(const QString& text) {
    std::optional<qint32> front = frontPid();
    if (!front)
        return noField;
    std::optional<AXNode> field = reader_.application(*front).node(QStringLiteral("AXFocusedUIElement"));
    const bool editable = field && field->isEditable();
    std::optional<Place> known;
    {
        std::lock_guard guard(placeLock_);
        if (placeNow_ && placeNow_->pid == *front)
            known = placeNow_;
    }
    if (!editable && !known)
        return noField;
    std::optional<QString> value = editable ? field->string(QStringLiteral("AXValue")) : std::nullopt;
    const bool shows = value && !value->isEmpty();
    QString base = shows ? *value : known ? known->text : QString();
    if (shows)
        field->set(QStringLiteral("AXSelectedTextRange"), AXValue(AXRange{value->size(), 0}));
    QString piece = text;
    if (!base.isEmpty() && !text.isEmpty() && !base.back().isSpace()) {
        const uint first = QStringView(text).toUcs4().value(0);
        if (QChar::isLetterOrNumber(first) || first == 0x00AB || first == u'"')
            piece = u' ' + text;
    }
    std::optional<Shot> before;
    if (!shows)
        before = picture();
    input_.paste(piece);
    if (editable && shows) {
        QString r = confirm(piece, value);
        if (r == unchanged)
            return QStringLiteral("failed: the field did not take the text; call do with the whole request");
        // The field changed but does not hold the piece: not written.
        static const QString has = QStringLiteral("not confirmed: the field has: ");
        if (r.startsWith(has))
            return QStringLiteral("failed: the field does not show the text; it has: ") + r.mid(has.size()) +
                   QStringLiteral("; call do with the whole request");
    } else if (before && nothingCame(*before)) {
        return QStringLiteral("failed: the text has not arrived");
    }
    acted_ = true;
    {
        std::lock_guard guard(placeLock_);
        placeNow_ = Place{*front, piece};
    }
    return QStringLiteral("ok, written");
}

QString Mac::sendRest() {
    std::optional<qint32> front = frontPid();
    std::optional<AXNode> field = focused();
    std::optional<QString> value;
    if (field && field->isEditable())
        value = field->string(QStringLiteral("AXValue"));
    if (value && !value->isEmpty()) {
        input_.press(QStringLiteral("return"));
        clock_->block(timing_.sendPause);
        for (int i = 0; i < timing_.sendReads; ++i) {
            if (field->string(QStringLiteral("AXValue")) != value)
                break;
            clock_->block(timing_.sendPoll);
        }
        std::optional<QString> after = field->string(QStringLiteral("AXValue"));
        if (after && length(*after) >= length(*value)) {
            if (length(*after) > length(*value))
                input_.press(QStringLiteral("delete"));
            return QStringLiteral("failed: return does not send here");
        }
    } else {
        bool known;
        {
            std::lock_guard guard(placeLock_);
            known = placeNow_ && front && placeNow_->pid == *front;
        }
        if (!known)
            return QStringLiteral("failed: nothing is known to be written here; call do");
        std::optional<Shot> before = picture();
        input_.press(QStringLiteral("return"));
        clock_->block(timing_.sendPause);
        if (before && nothingCame(*before))
            return QStringLiteral("failed: return has changed nothing");
    }
    acted_ = true;
    {
        std::lock_guard guard(placeLock_);
        if (placeNow_)
            placeNow_->text.clear();
    }
    return QStringLiteral("ok, sent");
}

// --- observation ---

Mac::Seen Mac::look(bool pause) {
    if (pause)
        clock_->block(timing_.lookPause);
    Seen seen;
    seen.front = frontApp();
    seen.pid = seen.front ? seen.front->pid : 0;
    seen.reading = reader_.elements(seen.pid, timing_.elementLimit, timing_.readBudget);
    std::optional<QRectF> frame;
    if (seen.reading.window) {
        seen.title = seen.reading.window->string(QStringLiteral("AXTitle")).value_or(QString());
        frame = seen.reading.window->frame();
    }
    if (platform_.capture) {
        try {
            std::uint32_t display = Eyes::display(*platform_.capture, frame);
            seen.shot = Eyes::capture(*platform_.capture, display);
        } catch (...) {
        }
    }
    seen.hidesPage = reader_.hidesPage(seen.pid);
    if (platform_.events)
        seen.pointer = platform_.events->pointer();
    qint32 selectionPid = frontPid().value_or(seen.pid);
    if (auto field = reader_.application(selectionPid).node(QStringLiteral("AXFocusedUIElement")))
        seen.selected = field->string(QStringLiteral("AXSelectedText"));
    if (platform_.windows) {
        QList<std::int64_t> seenPids;
        for (const WindowInfo& window : platform_.windows->windows()) {
            if (window.pid <= 0 || seenPids.contains(window.pid))
                continue;
            seenPids.append(window.pid);
            if (!window.className.isEmpty())
                seen.running.append(window.className);
        }
    }
    return seen;
}

QCoro::Task<Observation> Mac::observe(bool afterActing, Cancel) {
    if (!afterActing) {
        acted_ = false;
        colour_ = QStringLiteral("gold");
        thickness_.reset();
    }
    bool pause = false;
    if (acted_) {
        const bool recent = settled_ && clock_->now() - *settled_ < timing_.recentSettle;
        pause = !recent;
    }
    auto future1 = work([this, pause] { return look(pause); });
    Seen seen = co_await future1;

    QStringList entries;
    const QString name = seen.front ? seen.front->name : QString();
    entries << QStringLiteral("[front] ") + (name.isEmpty() ? QStringLiteral("?") : name) +
                   QStringLiteral(", window \"") + seen.title + u'"';
    if (acted_ && shot_ && seen.shot && shot_->difference(*seen.shot) < timing_.unchangedBelow)
        entries << QStringLiteral("[note] the screen did not change after your last commands");
    pid_ = seen.pid;
    window_ = seen.reading.window;
    elements_ = seen.reading.list;
    shot_ = seen.shot;
    looked_ = seen.shot;
    acted_ = false;
    settled_.reset();
    if (!shot_)
        entries << QStringLiteral("[note] no screenshot; use the element list");
    entries << (elements_.isEmpty()
                    ? QStringLiteral("[elements] none: this app does not describe itself, use points on the screenshot")
                    : QStringLiteral("[elements]"));
    if (!name.isEmpty() && !(afterActing && name == toldWays_)) {
        toldWays_ = name;
        const QStringList known = ways ? ways(name) : QStringList();
        if (!known.isEmpty()) {
            QString entry = QStringLiteral("[known ways] ") + name;
            for (const QString& way : known)
                entry += QStringLiteral("\n- ") + way;
            entries << entry;
        }
    }
    if (seen.hidesPage)
        entries << QStringLiteral("[note] the page in this window is not in the list: click points of the "
                                  "screenshot; click a field before you type into it");
    for (qsizetype i = 0; i < elements_.size(); ++i) {
        const Element& e = elements_[i];
        QString line = QString::number(i + 1) + u' ' + e.kind + QStringLiteral(" \"") + shown(e.label, 100) + u'"';
        if (!e.value.isEmpty())
            line += QStringLiteral(" value=\"") + shown(e.value, 300) + u'"';
        if (shot_) {
            QRectF px = shot_->toPixels(e.frame);
            line += u' ' + whole(px.x()) + u' ' + whole(px.y()) + u' ' + whole(px.width()) + u' ' + whole(px.height());
        }
        if (e.focused)
            line += QStringLiteral(" focused");
        entries << line;
    }
    if (shot_ && seen.pointer && holds(shot_->display, *seen.pointer)) {
        QRectF px = shot_->toPixels(QRectF(*seen.pointer, QSizeF(0, 0)));
        QString line = QStringLiteral("[pointer] ") + whole(px.x()) + u' ' + whole(px.y());
        std::optional<qsizetype> over;
        double area = 0;
        for (qsizetype i = 0; i < elements_.size(); ++i) {
            const QRectF& f = elements_[i].frame;
            if (!holds(f, *seen.pointer))
                continue;
            double a = f.width() * f.height();
            if (!over || a < area) {
                over = i;
                area = a;
            }
        }
        if (over) {
            const Element& e = elements_[*over];
            line += QStringLiteral(", over ") + QString::number(*over + 1) + u' ' + e.kind + QStringLiteral(" \"") +
                    shown(e.label, 60) + u'"';
        }
        entries << line;
    }
    if (seen.selected && !seen.selected->isEmpty())
        entries << QStringLiteral("[selected] \"") + shown(*seen.selected, 1500) + u'"';
    const QList<Drawing> marks = drawn();
    if (!marks.isEmpty()) {
        QStringList items;
        for (const Drawing& d : marks)
            items << QString::number(d.id) + u' ' + d.kind + QStringLiteral(" \"") + shown(d.text, 40) + u'"';
        entries << QStringLiteral("[your marks] ") + items.join(QStringLiteral("; "));
    }
    entries << QStringLiteral("[running] ") + seen.running.join(QStringLiteral(", "));

    Observation observation(entries.join(u'\n'));
    if (shot_) {
        observation.jpeg = shot_->jpeg;
        observation.size = Size{shot_->display.width() * shot_->scale, shot_->display.height() * shot_->scale};
    }
    co_return observation;
}

// --- commands ---

QCoro::Task<QString> Mac::open(QString target) {
    const Cancel none = never();
    QString result = co_await programs_.open(target, none);
    co_return result;
}

QCoro::Task<QString> Mac::close(QString name) {
    const Cancel none = never();
    QString result = co_await programs_.close(name, none);
    co_return result;
}

QCoro::Task<QString> Mac::perform(Command command, Cancel caller) {
    Cancel cancel = begin();
    const CancelLink link(caller, cancel);
    QString result;
    try {
        result = co_await act(command, cancel);
    } catch (...) {
        result = QStringLiteral("failed: ") + describe(std::current_exception());
    }
    if (result.startsWith(QLatin1String("failed")) || result.startsWith(QLatin1String("not confirmed")))
        co_return result;
    auto future2 = work([this] { return frontPid(); });
    std::optional<qint32> front = co_await future2;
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
        auto future3 = work([this, cancel] {
            input_.waitForOwner(cancel);
            return true;
        });
        (void)co_await future3;
        if (cancel.cancelled())
            co_return stopped;
    }
    if (command.is<Command::Open>() || command.is<Command::Click>() || command.is<Command::Press>() ||
        command.is<Command::Scroll>() || command.is<Command::OpenChat>())
        eraseOld(timing_.oldBeforeActing);

    if (auto c = command.as<Command::Open>()) {
        QString r = co_await programs_.open(c->text, cancel);
        co_return r;
    }
    if (auto c = command.as<Command::Click>()) {
        QString r = co_await click(c->target, c->kind, cancel);
        co_return r;
    }
    if (auto c = command.as<Command::Type>()) {
        if (c->into) {
            std::optional<QString> failure = co_await focus(*c->into, cancel);
            if (failure)
                co_return *failure;
        }
        QString r = co_await insert(c->text, cancel);
        co_return r;
    }
    if (auto c = command.as<Command::Set>()) {
        QString r = co_await set(c->element, c->text, cancel);
        co_return r;
    }
    if (auto c = command.as<Command::Replace>()) {
        QString old = c->old, with = c->with;
        auto future4 = work([this, old, with] { return replace(old, with); });
        QString r = co_await future4;
        co_return r;
    }
    if (auto c = command.as<Command::Press>()) {
        QString keys = c->keys;
        auto future5 = work([this, keys] {
            if (!input_.press(keys))
                return QStringLiteral("failed: unknown key ") + keys;
            clock_->block(timing_.pressPause);
            return QStringLiteral("pressed");
        });
        QString r = co_await future5;
        co_return r;
    }
    if (auto c = command.as<Command::Scroll>()) {
        QString r = co_await scroll(*c, cancel);
        co_return r;
    }
    if (auto c = command.as<Command::MarkAt>()) {
        Target target = c->target;
        auto future6 = work([this, target] { return rect(target); });
        std::optional<QRectF> place = co_await future6;
        co_return mark(c->mark, place, c->caption);
    }
    if (auto c = command.as<Command::Draw>())
        co_return draw(c->points, c->caption);
    if (auto c = command.as<Command::Pen>()) {
        colour_ = c->colour;
        thickness_ = c->width;
        co_return QStringLiteral("ok");
    }
    if (auto c = command.as<Command::Note>())
        co_return note(c->text, c->size);
    if (auto c = command.as<Command::Clear>()) {
        if (!c->mark) {
            erase(std::nullopt);
            co_return QStringLiteral("ok");
        }
        const QList<Drawing> now = drawn();
        const int id = int(*c->mark);
        if (*c->mark != id || std::none_of(now.begin(), now.end(), [&](const Drawing& d) { return d.id == id; }))
            co_return QStringLiteral("failed: no such mark");
        erase(id);
        co_return QStringLiteral("ok");
    }
    if (auto c = command.as<Command::Forget>()) {
        QString r = co_await forget(c->text);
        co_return r;
    }
    if (auto c = command.as<Command::Remember>()) {
        co_await remember(c->text);
        co_return QStringLiteral("ok, remembered");
    }
    if (auto c = command.as<Command::Met>()) {
        co_await met(c->said, c->name, c->app);
        co_return QStringLiteral("ok");
    }
    if (auto c = command.as<Command::Teach>()) {
        QString r = co_await teach(c->words, c->steps);
        co_return r;
    }
    if (auto c = command.as<Command::Wish>()) {
        QString r = co_await wish(c->text);
        co_return r;
    }
    if (auto c = command.as<Command::Learn>()) {
        QString r = co_await learn(c->app, c->way);
        co_return r;
    }
    if (auto c = command.as<Command::FindChat>()) {
        QString r = co_await findChats(c->text);
        co_return r;
    }
    if (auto c = command.as<Command::OpenChat>()) {
        QString r = co_await openChat(c->id, cancel);
        co_return r;
    }
    if (auto c = command.as<Command::Run>()) {
        QString r = co_await run(c->line, cancel);
        co_return r;
    }
    if (auto c = command.as<Command::Wait>()) {
        std::int64_t ms = c->ms;
        auto future7 = work([this, ms, cancel] { return settle(ms, cancel); });
        QString r = co_await future7;
        co_return r;
    }
    if (command.is<Command::YourTurn>()) {
        auto future8 = work([this, cancel] { return waitForClick(cancel); });
        QString r = co_await future8;
        co_return r;
    }
    if (command.is<Command::Rest>()) {
        co_await rest();
        co_return QStringLiteral("ok");
    }
    if (command.is<Command::Report>()) {
        QString r = co_await report();
        co_return r;
    }
    // say, ask, done, board, look, more: nothing on the desktop.
    co_return QStringLiteral("ok");
}

QCoro::Task<QString> Mac::click(Target target, QString kind, Cancel cancel) {
    std::optional<QPointF> point;
    if (auto p = target.as<Target::Point>()) {
        if (shot_)
            point = shot_->toScreen(p->x, p->y);
    } else {
        auto future9 = work([this, target] { return rect(target); });
        std::optional<QRectF> r = co_await future9;
        if (r)
            point = centre(*r);
    }
    if (!point)
        co_return noSuchElement;
    PointerAct act = kind == u"double" ? PointerAct::doubleClick()
                     : kind == u"right" ? PointerAct::right()
                                        : PointerAct::click();
    co_await glide(*point, act);
    if (cancel.cancelled())
        co_return stopped;
    const QPointF at = *point;
    const Target::Element* element = target.as<Target::Element>();
    const std::int64_t n = element ? element->number : 0;
    auto future10 = work([this, at, kind, n] {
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
    QString r = co_await future10;
    co_return r;
}

QCoro::Task<QString> Mac::scroll(Command::Scroll command, Cancel cancel) {
    std::optional<Target> target = command.at;
    auto future11 = work([this, target] {
        if (target) {
            if (auto p = target->as<Target::Point>()) {
                if (shot_)
                    return shot_->toScreen(p->x, p->y);
            } else if (auto r = rect(*target)) {
                return centre(*r);
            }
        }
        if (window_)
            if (auto frame = window_->frame())
                return centre(*frame);
        return QPointF(0, 0);
    });
    QPointF point = co_await future11;
    PointerAct act = PointerAct::scroll(command.direction);
    co_await glide(point, act);
    if (cancel.cancelled())
        co_return stopped;
    QString direction = command.direction;
    int steps = int(std::clamp<std::int64_t>(command.amount, 0, 1000));
    auto future12 = work([this, direction, steps, point] {
        input_.scroll(direction, steps, point);
        return QStringLiteral("scrolled");
    });
    QString r = co_await future12;
    co_return r;
}

QCoro::Task<std::optional<QString>> Mac::focus(std::int64_t n, Cancel cancel) {
    auto future13 = work([this, n] { return focusStart(n); });
    FocusStep step = co_await future13;
    if (step.done) {
        std::optional<QString> failure = step.failure;
        co_return failure;
    }
    const QRectF r = step.rect;
    const QPointF middle = centre(r);
    const PointerAct press = PointerAct::click();
    co_await glide(middle, press);
    if (cancel.cancelled()) {
        std::optional<QString> failure = stopped;
        co_return failure;
    }
    auto future14 = work([this, n, r] { return focusFinish(n, r); });
    std::optional<QString> failure = co_await future14;
    co_return failure;
}

QCoro::Task<QString> Mac::insert(QString text, Cancel cancel) {
    auto future15 = work([this] { return insertTarget(); });
    std::optional<std::int64_t> target = co_await future15;
    if (target) {
        std::optional<QString> failure = co_await focus(*target, cancel);
        if (failure)
            co_return *failure;
    }
    auto future16 = work([this, text] { return insertRest(text); });
    QString r = co_await future16;
    co_return r;
}

QCoro::Task<QString> Mac::set(std::int64_t n, QString text, Cancel cancel) {
    std::optional<QString> failure = co_await focus(n, cancel);
    if (failure)
        co_return *failure;
    auto future17 = work([this, text] { return setRest(text); });
    QString r = co_await future17;
    co_return r;
}

QCoro::Task<QString> Mac::openChat(QString handle, Cancel cancel) {
    const QString link = chatLink(handle);
    // Only a whole link with a scheme is handed on: never a path or an option for the handler.
    const QUrl url(link, QUrl::StrictMode);
    if (link.isEmpty() || !url.isValid() || url.scheme().isEmpty() || link.startsWith(u'-'))
        co_return QStringLiteral("failed: could not open the chat");
    const QString encoded = url.toString(QUrl::FullyEncoded);
    const bool opened = co_await workspace_->openWithHandler(encoded);
    if (!opened)
        co_return QStringLiteral("failed: could not open the chat");
    const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(timing_.chatSettle).count();
    auto future18 = work([this, ms, cancel] { return settle(ms, cancel); });
    QString r = co_await future18;
    if (r.startsWith(QLatin1String("not confirmed")))
        co_return r;
    co_return QStringLiteral("ok, opened; look before writing");
}

QCoro::Task<QString> Mac::run(QString line, Cancel cancel) {
    const QStringList arguments{QStringLiteral("-lc"), line};
    const QString bash = QStringLiteral("/bin/bash");
    const std::optional<QString> input;
    Shell::Result result = co_await Shell::run(bash, arguments, input, timing_.runTimeout, cancel, clock_);
    QString out = result.output;
    if (!result.errors.isEmpty())
        out += QStringLiteral("\n[errors] ") + result.errors;
    out = out.trimmed();
    if (out.size() > timing_.runLimit)
        out = out.left(timing_.runKeep) + QStringLiteral("\n") + QChar(0x2026) + QStringLiteral("\n") +
              out.right(timing_.runKeep);
    co_return QStringLiteral("exit ") + QString::number(result.status) + u'\n' + out;
}

QString Mac::mark(Mark kind, std::optional<QRectF> place, const QString& caption) {
    if (!place)
        return noSuchElement;
    Drawing drawing;
    drawing.kind = text(kind);
    drawing.place = *place;
    drawing.text = caption;
    drawing.colour = colour_;
    drawing.thickness = thickness_;
    drawing.font = 18;
    drawing.ground = Drawing::Ground::card;
    drawing.at = clock_->now();
    return QStringLiteral("ok, shown as mark ") + QString::number(add(drawing));
}

QString Mac::draw(const QList<double>& values, const QString& caption) {
    if (!shot_)
        return QStringLiteral("failed: no screenshot");
    QList<QPointF> points;
    for (qsizetype i = 0; i + 1 < values.size(); i += 2)
        points.append(shot_->toScreen(values[i], values[i + 1]));
    if (points.isEmpty())
        return noSuchElement;
    QRectF place(points.first(), QSizeF(0, 0));
    for (const QPointF& p : points) {
        place.setLeft(std::min(place.left(), p.x()));
        place.setTop(std::min(place.top(), p.y()));
        place.setRight(std::max(place.right(), p.x()));
        place.setBottom(std::max(place.bottom(), p.y()));
    }
    Drawing drawing;
    drawing.kind = QStringLiteral("draw");
    drawing.place = place;
    drawing.points = points;
    drawing.text = caption;
    drawing.colour = colour_;
    drawing.thickness = thickness_;
    drawing.font = 18;
    drawing.ground = Drawing::Ground::card;
    drawing.at = clock_->now();
    return QStringLiteral("ok, shown as mark ") + QString::number(add(drawing));
}

QString Mac::note(const QString& text, std::optional<std::int64_t> size) {
    const double font = size ? double(std::clamp<std::int64_t>(*size, 12, 64)) : 18.0;
    const QSizeF card = noteSize(text, font);
    const QList<Drawing> now = drawn();
    QList<QRectF> avoid;
    for (const Drawing& d : now)
        avoid.append(d.place);
    std::optional<QRectF> near;
    if (!now.isEmpty())
        near = now.last().place;
    Drawing drawing;
    drawing.kind = QStringLiteral("note");
    drawing.text = text;
    drawing.colour = colour_;
    drawing.thickness = thickness_;
    drawing.font = font;
    drawing.at = clock_->now();
    if (shot_) {
        drawing.place = shot_->quietPlace(card, avoid, near);
        Calm::Tone tone = shot_->tone(drawing.place);
        drawing.ground = tone.busy > 5      ? Drawing::Ground::card
                         : tone.light > 0.55 ? Drawing::Ground::light
                                             : Drawing::Ground::dark;
    } else {
        drawing.place = QRectF(QPointF(80, 80), card);
        drawing.ground = Drawing::Ground::card;
    }
    return QStringLiteral("ok, shown as mark ") + QString::number(add(drawing));
}

QCoro::Task<QString> Mac::writeNow(QString text) {
    Cancel cancel = begin();
    auto future19 = work([this, cancel] {
        input_.waitForOwner(cancel);
        return true;
    });
    (void)co_await future19;
    if (cancel.cancelled())
        co_return stopped;
    auto future20 = work([this, text] { return writeRest(text); });
    QString r = co_await future20;
    co_return r;
}

QCoro::Task<QString> Mac::sendNow() {
    Cancel cancel = begin();
    auto future21 = work([this, cancel] {
        input_.waitForOwner(cancel);
        return true;
    });
    (void)co_await future21;
    if (cancel.cancelled())
        co_return stopped;
    auto future22 = work([this] { return sendRest(); });
    QString r = co_await future22;
    co_return r;
}

} // namespace tuvela
