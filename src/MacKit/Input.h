#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "MacKit/Platform.h"

#include <QPointF>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tuvela {

struct InputTiming {
    Duration keyPause = std::chrono::milliseconds(12);     // after each key event and typed chunk
    Duration beforeClick = std::chrono::milliseconds(30);  // after moving to the point
    Duration buttonPause = std::chrono::milliseconds(25);  // after each button event
    Duration beforeReturn = std::chrono::milliseconds(40); // before putting the pointer back
    Duration scrollPause = std::chrono::milliseconds(15);  // after each wheel step
    Duration afterPaste = std::chrono::milliseconds(300);  // the most a paste is given to land
    Duration pastePoll = std::chrono::milliseconds(5);     // between looks at the field meanwhile
    Duration copyPoll = std::chrono::milliseconds(20);
    int copyPolls = 20;
    Duration ownerQuiet = std::chrono::milliseconds(700);  // the owner counts as active this long
    Duration ownerPoll = std::chrono::milliseconds(100);
    int ownerPolls = 100;
    Duration actionPoll = std::chrono::milliseconds(60);
};

// What a look at the field tells while a paste lands.
enum class PasteLook { shown, notYet, unreadable };

// The keys a program pastes with: Ctrl+V, or a terminal's Ctrl+Shift+V (its shell reads Ctrl+V
// as "insert the next key literally").
enum class PasteKeys { standard, terminal };

// A key with its modifiers, as `press` reads a combination such as "cmd+shift+a".
struct Chord {
    Key key = 0;
    Modifiers modifiers;
    bool operator==(const Chord&) const = default;
};

// The owner's next action: a left click with its place, or Return (no place).
struct OwnerAction {
    std::optional<QPointF> place;
    bool acted = true;
    bool operator==(const OwnerAction&) const = default;
};

// The body's hands on the keyboard and mouse, and its eye on the owner's own input. Posting
// blocks the calling thread for the pauses (the body's worker thread); the owner watch runs
// for as long as this object lives. One per process.
class Input {
public:
    Input(Platform platform, std::shared_ptr<Clock> clock, InputTiming timing = {});
    ~Input();

    // Key names (lower case) and modifier names; "cmd" is Ctrl here, "option" Alt.
    static std::optional<Key> keyNamed(const QString& name);
    static std::optional<Modifiers> modifierNamed(const QString& name);
    // The combination, or none when a part is not a known name or no key is named.
    static std::optional<Chord> chord(const QString& combination);
    // The text cut into runs of at most 16 UTF-16 units that never split a character (a
    // surrogate pair or a grapheme cluster); a longer cluster goes whole as a run of its own.
    static QStringList chunks(const QString& text);

    bool press(const QString& combination);
    // `kind`: "right", "double", anything else a single left click. The pointer goes back.
    void click(QPointF at, const QString& kind);
    void scroll(const QString& direction, int steps, QPointF at);
    void characters(const QString& text);
    // Through the clipboard, which gets the owner's content back afterwards: as soon as `look`
    // says that the field shows the text, else once the paste had all its time (a field that
    // cannot be read, or no look).
    void paste(const QString& text, const std::function<PasteLook()>& look = {},
               PasteKeys keys = PasteKeys::standard);
    std::optional<QString> copySelection();

    // Starts the owner watch; `scrolled` and `clicked` run on the main thread.
    void watchOwner(std::function<void()> scrolled = {}, std::function<void()> clicked = {});
    // Starts the owner watch; `escaped` runs on the main thread for each Escape the owner presses
    // (never for one this program posted). No other key is passed on.
    void watchEscape(std::function<void()> escaped);
    static bool isOwn(const OwnerEvent& event) { return event.ours; }
    bool ownerIsActive() const;
    // Blocks while the owner is active, at most about 10 s; returns at once when cancelled.
    void waitForOwner(Cancel cancel = never());
    // Blocks until the owner's next left click or Return, the time-out or the cancel.
    std::optional<OwnerAction> nextOwnerAction(Duration timeout, Cancel cancel = never());

private:
    struct State;
    void keep(const std::function<void()>& action);
    void ensureWatching();

    Platform platform_;
    std::shared_ptr<Clock> clock_;
    InputTiming timing_;
    std::shared_ptr<State> state_;
    std::uint64_t ours_ = 0; // the clipboard's change count after our own last write
};

} // namespace tuvela
