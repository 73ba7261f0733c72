#include "Hands/FieldCheck.h"
#include "Hands/Mac.h"
#include "Hands/MacShared.h"
#include "Hands/Processes.h"

#include "Kernel/Text.h"

#include <algorithm>

namespace tuvela {

namespace {

// A look at the field while a paste lands: whether its value already holds what the paste brings.
// With the field's text events, each look after the first waits for the next event (at most
// `pause`) instead of asking the program again at once.
std::function<PasteLook()> lookAt(const std::optional<AXNode>& field, std::function<bool(const QString&)> holds,
                                  const std::shared_ptr<AXTextWatch>& watch = nullptr, Duration pause = {}) {
    if (!field)
        return {};
    return [field = *field, holds = std::move(holds), watch, pause, first = true]() mutable {
        if (watch && !first)
            watch->wait(pause);
        first = false;
        std::optional<QString> value = field.string(QStringLiteral("AXValue"));
        if (!value)
            return PasteLook::unreadable;
        return holds(*value) ? PasteLook::shown : PasteLook::notYet;
    };
}

// The field changed and holds the text, as `confirm` reads it.
std::function<bool(const QString&)> holding(const QString& text, const std::optional<QString>& old) {
    return [text, old](const QString& value) { return (!old || value != *old) && holdsText(value, text); };
}

QString notInField(const QString& old, const QString& has) {
    return QStringLiteral("failed: \"") + old + QStringLiteral("\" is not in the field; it has: ") + shown(has, 300);
}

} // namespace

struct Mac::FocusStep {
    bool done = false;
    std::optional<QString> failure;
    QRectF rect;
};

QString Mac::confirm(const QString& text, const std::optional<QString>& old,
                     const std::shared_ptr<AXTextWatch>& watch) {
    QString value;
    // With events the reads follow them, as many as come, within the time the polls would take.
    const Instant until = clock_->now() + timing_.confirmPoll * timing_.confirmReads;
    for (int i = 0; watch || i < timing_.confirmReads; ++i) {
        std::optional<AXNode> field = focused();
        if (!field)
            return hidden;
        std::optional<QString> read = field->string(QStringLiteral("AXValue"));
        if (!read)
            return hidden;
        value = *read;
        if ((!old || value != *old) && holdsText(value, text))
            return answers::inField;
        if (!watch) {
            clock_->block(timing_.confirmPoll);
            continue;
        }
        const Instant now = clock_->now();
        if (now >= until)
            break;
        watch->wait(std::min<Duration>(timing_.confirmPoll, until - now));
    }
    if (old && value == *old)
        return answers::unchanged;
    if (!value.isEmpty())
        return QStringLiteral("not confirmed: the field has: ") + shown(value, 300);
    // A field that shows its value and stays empty: `hidden` only when a picture can tell more.
    return QString();
}

PasteKeys Mac::pasteKeys(const std::optional<AXNode>& field) {
    if (field && field->string(QStringLiteral("AXSubrole")) == QLatin1String("AXTerminal"))
        return PasteKeys::terminal;
    const std::optional<qint32> front = frontPid();
    if (!front)
        return PasteKeys::standard;
    const Running running{Processes::find(*front).value_or(Process{*front, 0}), QString(),
                          Processes::executable(*front)};
    if (running.executable.isEmpty())
        return PasteKeys::standard;
    const Catalogue::Apps apps = programs_.catalogue().installedApps();
    for (const Launchable& program : apps)
        if (program.categories.contains(QLatin1String("TerminalEmulator")) && workspace_->runs(running, program))
            return PasteKeys::terminal;
    return PasteKeys::standard;
}

Mac::FocusStep Mac::focusStart(std::int64_t n) {
    FocusStep step;
    if (n < 1 || n > elements_.size()) {
        step.done = true;
        step.failure = answers::noSuchElement;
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
    input_.click(r.center(), QStringLiteral("left"));
    clock_->block(timing_.clickPause);
    std::optional<AXNode> now = focused();
    if (now && !(*now == elements_[n - 1].node) && now->isEditable())
        if (auto frame = now->frame(); frame && !meets(*frame, r))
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
            return answers::inField;
    std::optional<QString> old = field ? field->string(QStringLiteral("AXValue")) : std::nullopt;
    std::optional<Shot> before;
    // A change still under way would read as the paste's own and the text would never be typed.
    if (!old || old->isEmpty())
        before = stillPicture();
    const std::shared_ptr<AXTextWatch> watch = old ? field->watchText() : nullptr;
    input_.paste(text, lookAt(field, holding(text, old), watch, timing_.textEvent), pasteKeys(field));
    QString r = confirm(text, old, watch);
    const bool empty = r.isEmpty();
    if (empty)
        r = hidden;
    // Nothing came of the paste on the screen either: the text goes key by key, and only a
    // screen that stays still after that too is "not arrived".
    if ((r == hidden || r == answers::unchanged) && before && nothingCame(*before)) {
        input_.characters(text);
        if (nothingCame(*before))
            return notArrived;
        const QString again = field ? confirm(text, old, watch) : hidden;
        if (again.isEmpty() || again == answers::unchanged)
            return hidden;
        return old ? takeBack(field, *old, again) : again;
    }
    if (r == answers::unchanged && old && !old->isEmpty()) {
        input_.characters(text);
        QString again = confirm(text, old, watch);
        if (again == answers::unchanged)
            return answers::didNotChange;
        return again.isEmpty() ? hidden : takeBack(field, *old, again);
    }
    // The field shows its value and it stayed empty; with no picture to compare it is not "sent".
    if ((r == answers::unchanged || empty) && !before)
        return answers::didNotChange;
    if (r == answers::unchanged)
        return hidden;
    return r;
}

QString Mac::takeBack(const std::optional<AXNode>& field, const QString& old, const QString& result) {
    static const QString has = QStringLiteral("not confirmed: the field has: ");
    if (!field || !result.startsWith(has))
        return result;
    const std::optional<QString> value = field->string(QStringLiteral("AXValue"));
    if (!value)
        return result;
    // Only text added where the old one ended is measured (a terminal pads its rows with
    // blanks after the line being typed); text typed elsewhere is left as it is.
    auto trimmedEnd = [](const QString& t) {
        qsizetype end = t.size();
        while (end > 0 && t[end - 1].isSpace())
            --end;
        return t.left(end);
    };
    const QString before = trimmedEnd(old), now = trimmedEnd(*value);
    qsizetype common = 0;
    while (common < old.size() && common < now.size() && old[common] == now[common])
        ++common;
    if (common < before.size() || now.size() <= common)
        return result;
    for (qsizetype n = characterCount(now.mid(common)); n > 0; --n)
        input_.press(QStringLiteral("delete"));
    for (int i = 0; i < timing_.confirmReads; ++i) {
        if (const std::optional<QString> back = field->string(QStringLiteral("AXValue")); back && trimmedEnd(*back) == before)
            return answers::didNotChange;
        clock_->block(timing_.confirmPoll);
    }
    const std::optional<QString> left = field->string(QStringLiteral("AXValue"));
    return left ? has + shown(*left, 300) : result;
}

QString Mac::setRest(const QString& text) {
    input_.press(QStringLiteral("cmd+a"));
    clock_->block(timing_.selectAllPause);
    if (text.isEmpty()) {
        input_.press(QStringLiteral("delete"));
        return QStringLiteral("ok, emptied");
    }
    std::optional<Shot> before = picture();
    // The selected text is still there until the paste lands: the look waits for a change.
    std::optional<AXNode> field = focused();
    std::optional<QString> selected = field ? field->string(QStringLiteral("AXValue")) : std::nullopt;
    const std::shared_ptr<AXTextWatch> watch = selected ? field->watchText() : nullptr;
    input_.paste(text,
                 selected ? lookAt(field, holding(text, selected), watch, timing_.textEvent)
                          : std::function<PasteLook()>(),
                 pasteKeys(field));
    QString r = confirm(text, std::nullopt, watch);
    const bool empty = r.isEmpty();
    if (empty)
        r = hidden;
    if (r == hidden && before && nothingCame(*before))
        return notArrived;
    if (empty && !before)
        return answers::didNotChange;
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
                    QString expected = *value;
                    expected.replace(at, old.size(), with);
                    if (with.isEmpty())
                        input_.press(QStringLiteral("delete"));
                    else
                        input_.paste(with, lookAt(field, [expected](const QString& now) { return now == expected; }));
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
    const std::shared_ptr<AXTextWatch> watch = editable && shows ? field->watchText() : nullptr;
    input_.paste(piece,
                 editable && shows ? lookAt(field, holding(piece, value), watch, timing_.textEvent)
                                   : std::function<PasteLook()>(),
                 pasteKeys(field));
    if (editable && shows) {
        QString r = confirm(piece, value, watch);
        if (r == answers::unchanged)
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
        if (after && characterCount(*after) >= characterCount(*value)) {
            if (characterCount(*after) > characterCount(*value))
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

QCoro::Task<std::optional<QString>> Mac::focus(std::int64_t n, Cancel cancel) {
    focusedOn(n);
    auto focusing = work([this, n] { return focusStart(n); });
    FocusStep step = co_await focusing;
    if (step.done) {
        std::optional<QString> failure = step.failure;
        co_return failure;
    }
    const QRectF r = step.rect;
    const QPointF middle = r.center();
    const PointerAct press = PointerAct::click();
    co_await guarded(glide(middle, press));
    if (cancel.cancelled()) {
        std::optional<QString> failure = answers::stopped;
        co_return failure;
    }
    auto clickingIn = work([this, n, r] { return focusFinish(n, r); });
    std::optional<QString> failure = co_await clickingIn;
    co_return failure;
}

QCoro::Task<QString> Mac::insert(QString text, Cancel cancel) {
    auto choosing = work([this] { return insertTarget(); });
    std::optional<std::int64_t> target = co_await choosing;
    if (target) {
        std::optional<QString> failure = co_await focus(*target, cancel);
        if (failure)
            co_return *failure;
    }
    auto inserting = work([this, text] { return insertRest(text); });
    QString r = co_await inserting;
    co_return r;
}

QCoro::Task<QString> Mac::set(std::int64_t n, QString text, Cancel cancel) {
    std::optional<QString> failure = co_await focus(n, cancel);
    if (failure)
        co_return *failure;
    auto setting = work([this, text] { return setRest(text); });
    QString r = co_await setting;
    co_return r;
}

QCoro::Task<QString> Mac::writeNow(QString text) {
    auto writing = whenOwnerQuiet([this, text] { return writeRest(text); });
    QString r = co_await writing;
    co_return r;
}

QCoro::Task<QString> Mac::sendNow() {
    auto sending = whenOwnerQuiet([this] { return sendRest(); });
    QString r = co_await sending;
    co_return r;
}

// A call of its own, made once the owner has stopped typing or clicking.
QCoro::Task<QString> Mac::whenOwnerQuiet(std::function<QString()> rest) {
    Call call(calls_, never());
    const bool mine = co_await call.turn();
    if (!mine || call.gone())
        co_return answers::stopped;
    const Cancel cancel = call.token;
    QString r;
    try {
        auto ownerQuiet = work([this, cancel] {
            input_.waitForOwner(cancel);
            return true;
        });
        (void)co_await ownerQuiet;
        if (cancel.cancelled())
            co_return answers::stopped;
        auto doing = work(std::move(rest));
        r = co_await doing;
    } catch (const Cancelled&) {
        r = answers::stopped; // the body has gone
    }
    co_return r;
}

} // namespace tuvela
