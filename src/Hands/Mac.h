#pragma once

#include "AssistantContracts/Body.h"
#include "Hands/ObservationText.h"
#include "Hands/Programs.h"
#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "MacKit/AXNode.h"
#include "MacKit/Drawing.h"
#include "MacKit/Element.h"
#include "MacKit/Input.h"
#include "MacKit/Platform.h"
#include "MacKit/PointerAct.h"
#include "MacKit/Screenreader.h"
#include "MacKit/Shot.h"

#include <QFuture>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tuvela {

using namespace std::chrono_literals;

// Every pause and limit of the body.
struct MacTiming {
    Duration recentSettle = 300ms;   // a settle this recent spares observation its look pause
    Duration lookPause = 180ms;      // before looking after acting
    int elementLimit = 140;
    Duration readBudget = 700ms;
    double unchangedBelow = 0.0004;  // screenshot difference under which the screen "did not change"

    Duration pressPause = 80ms;
    Duration clickPause = 120ms;
    Duration focusPause = 60ms;
    Duration selectAllPause = 60ms;
    Duration confirmPoll = 50ms;
    int confirmReads = 10;
    Duration textEvent = 15ms;       // the most a look at a field during a paste waits for its next text event
    Duration lookAgain = 150ms;      // between the looks that tell whether anything came
    int looks = 5;
    Duration selectPause = 40ms;
    Duration replacePoll = 50ms;
    int replaceReads = 12;

    Duration settlePoll = 100ms;
    Duration chatSettle = 3000ms;
    Duration ownerAction = 180s;
    Duration afterOwnerAction = 500ms;

    Duration sendPause = 150ms;
    Duration sendPoll = 50ms;
    int sendReads = 8;

    double runTimeout = 90;          // seconds
    int runLimit = 6000;             // characters of output kept whole
    int runKeep = 3000;              // characters kept of each end of a longer output

    double oldBeforeActing = 2.5;    // seconds: marks older than this go before the screen changes
    double oldOnOwnerClick = 0.5;
};

// The body: what the model sees of the desktop and every command it gives, carried out with
// synthetic input and checked through the accessibility tree or the screen. Blocking work runs on
// the body's one worker thread; callers await it. Its calls (observe, perform, writeNow, sendNow)
// run one at a time, in the order they came, whoever makes them; the mark and place bookkeeping
// may be called from any thread. A body destroyed while calls are under way ends them: they
// answer "failed: stopped" (an observation throws Cancelled) and touch nothing of it.
class Mac final : public Body {
public:
    // Where text was last written: the process that had the focus and the text (empty once sent).
    struct Place {
        qint32 pid = 0;
        QString text;
        bool operator==(const Place&) const = default;
    };

    Mac(Platform platform, std::shared_ptr<AXSystem> ax, std::shared_ptr<Workspace> workspace,
        std::shared_ptr<Clock> clock = Clock::system(), MacTiming timing = {},
        QStringList folders = Catalogue::xdgFolders(), InputTiming inputTiming = {});
    ~Mac() override;
    Mac(const Mac&) = delete;
    Mac& operator=(const Mac&) = delete;

    // The desktop services it works on; the application takes its hot keys from it.
    const Platform& platform() const { return platform_; }

    // --- slots the application fills once, before any command ---
    std::function<QCoro::Task<QString>(QString words)> findChats;
    std::function<QString(QString handle)> chatLink;
    // The other computer a found chat lives on, where this computer cannot open it; empty for one here.
    std::function<QString(QString handle)> chatPlace;
    // Must return at once. Called on the main thread only, never once the body is gone.
    std::function<void(Drawing drawing)> showMark;
    std::function<void(std::optional<int> id)> clearMarks;
    std::function<QCoro::Task<void>(QPointF at, PointerAct act)> glide;
    std::function<QCoro::Task<void>(QString said, QString name, QString app)> met;
    std::function<QCoro::Task<QString>(QString text)> wish;
    std::function<QCoro::Task<void>()> rest;
    std::function<QCoro::Task<QString>()> report;
    // Called during observation, synchronously.
    std::function<QStringList(QString app)> ways;
    std::function<QCoro::Task<QString>(QString app, QString way)> learn;
    std::function<QCoro::Task<QString>(QString words, QString steps)> teach;
    std::function<QCoro::Task<void>(QString rule)> remember;
    std::function<QCoro::Task<QString>(QString words)> forget;

    // --- Body ---
    QCoro::Task<Observation> observe(bool afterActing, Cancel cancel = never()) override;
    QCoro::Task<QString> perform(Command command, Cancel cancel = never()) override;

    // Ends the waits of every call under way or waiting for its turn ("failed: stopped" where a
    // wait was cut short). The owner calls it when the work driving the body is stopped.
    void stop() override;
    // Waits, at most this long, until the call under way has returned.
    bool waitIdle(Duration atMost);

    // --- the live path ---
    QCoro::Task<QString> writeNow(QString text);
    QCoro::Task<QString> sendNow();

    // --- programs ---
    QCoro::Task<Catalogue::Apps> installedApps() { return programs_.installedApps(); }
    QCoro::Task<QStringList> names() { return programs_.names(); }
    QStringList knownNames() { return programs_.knownNames(); }
    ProgramNames::Categories knownCategories() { return programs_.knownCategories(); }
    QCoro::Task<QString> open(QString target);
    QCoro::Task<QString> close(QString name);
    // The program in front now: its process id, name (the window's class) and the front window's
    // title, if any.
    struct Front {
        qint32 pid = 0;
        QString name;
        QString title;
    };
    std::optional<Front> frontApp();

    // Whether a command writes into a password field: the element it names, or else the one
    // focused after the last look (or the click or focus since), so that the owner keeps its text
    // out of the log. Any thread.
    bool isSecret(const Command& command);

    // --- marks and the written place; any thread ---
    void eraseOld(double age);
    void erase(std::optional<int> id = std::nullopt);
    bool hasMarks();
    void ownerClicked();
    std::optional<Place> place();
    QList<Drawing> drawn();

    // The keyboard, mouse and owner watch (the application starts the watch).
    Input& input() { return input_; }
    Programs& programs() { return programs_; }

    // A link to reopen a chat: the id percent-encoded after the fixed prefix, so that no id can
    // change the link's scheme, host, path or query.
    static QString chatLinkFor(const QString& prefix, const QString& id);

    static const QString noField;
    static const QString notArrived;
    static const QString hidden;

private:
    struct FocusStep;
    struct Seen;
    struct Calls;
    class Call;

    // Blocking work on the worker thread. Awaiting it throws Cancelled once the body is gone, so
    // that a call resumed then unwinds without touching the body.
    template <typename F>
    auto work(F f) -> QCoro::Task<decltype(f())>;
    QCoro::Task<QString> whenOwnerQuiet(std::function<QString()> rest);
    // The same for an owner's callback and any other awaited task.
    template <typename T>
    QCoro::Task<T> guarded(QCoro::Task<T> task);
    // The overlay's calls, on the main thread.
    void toOverlay(std::function<void()> call);

    QCoro::Task<QString> act(const Command& command, Cancel cancel);
    // One for each of the command's alternatives.
    QCoro::Task<QString> carry(Command::Open c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Click c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Type c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Set c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Replace c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Press c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Scroll c, Cancel cancel);
    QCoro::Task<QString> carry(Command::MarkAt c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Draw c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Pen c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Note c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Board c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Clear c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Forget c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Remember c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Met c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Teach c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Wish c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Learn c, Cancel cancel);
    QCoro::Task<QString> carry(Command::FindChat c, Cancel cancel);
    QCoro::Task<QString> carry(Command::OpenChat c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Run c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Wait c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Say c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Ask c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Done c, Cancel cancel);
    QCoro::Task<QString> carry(Command::YourTurn c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Rest c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Report c, Cancel cancel);
    QCoro::Task<QString> carry(Command::Look c, Cancel cancel);
    QCoro::Task<QString> carry(Command::More c, Cancel cancel);
    QCoro::Task<QString> click(Target target, QString kind, Cancel cancel);
    QCoro::Task<QString> scroll(Command::Scroll scroll, Cancel cancel);
    QCoro::Task<std::optional<QString>> focus(std::int64_t n, Cancel cancel);
    QCoro::Task<QString> insert(QString text, Cancel cancel);
    QCoro::Task<QString> set(std::int64_t n, QString text, Cancel cancel);
    QCoro::Task<QString> openChat(QString handle, Cancel cancel);
    QCoro::Task<QString> run(QString line, Cancel cancel);
    QString mark(Mark kind, std::optional<QRectF> place, const QString& caption);
    QString draw(const QList<double>& values, const QString& caption);
    QString note(const QString& text, std::optional<std::int64_t> size);
    int add(Drawing drawing);

    // On the worker thread.
    Seen look(bool sleep);
    std::optional<qint32> frontPid();
    qint32 frontProcess();
    std::optional<AXNode> focused();
    std::optional<QRectF> rect(const Target& target);
    struct Aim;
    Aim aim(const Target& target, const QString& kind);
    bool onScreen(QPointF point);
    FocusStep focusStart(std::int64_t n);
    std::optional<QString> focusFinish(std::int64_t n, QRectF r);
    std::optional<std::int64_t> insertTarget();
    QString insertRest(const QString& text);
    // After keys that landed only in part (`result` says what the field has): what they added
    // after the field's old text is deleted again, so that nothing half-typed is left (a terminal
    // would run it on the next return). The answer for the model.
    QString takeBack(const std::optional<AXNode>& field, const QString& old, const QString& result);
    // The keys the front program pastes with: a terminal's own (by its role in the tree, or by
    // its desktop entry's TerminalEmulator category), else Ctrl+V.
    PasteKeys pasteKeys(const std::optional<AXNode>& field);
    QString setRest(const QString& text);
    // `watch`: the field's text events, which end each pause between reads as they come.
    QString confirm(const QString& text, const std::optional<QString>& old,
                    const std::shared_ptr<AXTextWatch>& watch = nullptr);
    std::optional<Shot> picture();
    // A picture of a screen that has stopped changing (a prompt still being drawn, a window
    // still opening), taken before keys whose effect only the screen can tell; at most `looks`
    // looks, then the last one.
    std::optional<Shot> stillPicture();
    bool nothingCame(const Shot& before);
    QString replace(const QString& old, const QString& with);
    QString settle(std::int64_t ms, Cancel cancel);
    QString waitForClick(Cancel cancel);
    QString writeRest(const QString& text);
    QString sendRest();

    Platform platform_;
    std::shared_ptr<Clock> clock_;
    MacTiming timing_;
    Screenreader reader_;
    Input input_;
    Programs programs_;
    std::shared_ptr<Workspace> workspace_;

    QString toldWays_;
    QList<Element> elements_;
    std::optional<AXNode> window_;
    qint32 pid_ = 0;
    std::optional<Shot> shot_;
    bool acted_ = false;
    std::optional<Shot> looked_;
    std::optional<Instant> settled_;
    QString colour_ = QStringLiteral("gold");
    std::optional<double> thickness_;

    std::mutex drawnLock_;
    QList<Drawing> drawn_;
    int lastMark_ = 0;

    std::mutex placeLock_;
    std::optional<Place> placeNow_;

    // The password fields of the last look, by number and place, and whether the focus is in one.
    std::mutex secureLock_;
    QList<std::pair<std::int64_t, QRectF>> secure_;
    bool focusSecure_ = false;
    void lookedAt(const QList<Element>& elements);
    void focusedOn(std::int64_t element);
    void clickedAt(QPointF point);

    // The calls under way: their tokens, whose turn it is, and whether the body still lives.
    std::shared_ptr<Calls> calls_;

    // The screenshot of an observation, taken while the worker reads the element list.
    QThreadPool eyes_;
    // Last, so that it is destroyed first and waits for the work under way.
    QThreadPool pool_;
};

} // namespace tuvela
