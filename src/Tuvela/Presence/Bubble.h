#pragma once

#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"

#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tuvela {

class Face;

struct BubbleTimings {
    double perSecond = 13;                            // a short word stays one second per 13 characters ...
    Duration least = std::chrono::seconds(4);         // ... and at least this long
};

// The answer bubble beside the face: a short word that goes by itself, a long answer that stays
// with copy and close buttons, or the typed-request field, the only time the assistant takes the
// keyboard. It sits on the side of the face that looks to the middle of the screen, below the face
// where they meet, and moves with it. Main thread only.
class Bubble final : public QObject {
public:
    enum class Look { hidden, word, answer, typing };

    explicit Bubble(Face& face, std::shared_ptr<Clock> clock = Clock::system(), BubbleTimings timings = {});
    ~Bubble() override;

    // Shows an answer or a notice: long when `stays` or by `isLong`, else a short word. `close` runs
    // when the bubble closes it (its time is up, a tap, the close button), not when it is replaced.
    // An empty text hides the bubble. While the owner types, the latest answer waits and shows
    // when the typing ends.
    void show(const QString& text, bool stays, std::function<void()> close);
    // Opens the typed-request field with `hint`: Return hands the text as typed to `done` (never a
    // blank one), Escape or the bubble losing the keyboard closes it without calling `done`.
    void write(const QString& hint, std::function<void(const QString&)> done);
    // Sizes the card and puts it beside the face.
    void place(QSizeF size);

    // The one rule for a long answer: more than 240 characters or more than 4 line feeds.
    static bool isLong(const QString& text);
    // The card's size for a text measured in the system font of 15 points (for a box 396 wide when
    // long, 288 when short).
    static QSizeF measure(const QString& text, bool isLong);
    static QSizeF answerSize(QSizeF measured);
    static QSizeF wordSize(QSizeF measured);
    // How long a short word stays: max(characters / 13, 4) seconds.
    static Duration stay(const QString& text, const BubbleTimings& timings = {});

    Look look() const { return look_; }
    bool typing() const { return look_ == Look::typing; }
    bool isVisible() const;
    // The card's size as last placed.
    QSizeF size() const { return size_; }
    // The card's frame in screen points.
    QRect card() const;
    QWidget* panel() const { return panel_; }
    QWidget* content() const { return content_; }

    // Opens a web link of an answer; the desktop's handler unless replaced.
    std::function<void(const QUrl&)> openLink;
    // Whether the petals are out now: the bubble then stands clear of them.
    std::function<bool()> petalsOut = [] { return false; };

    // Space around the card for its shadow; clicks there pass through.
    static constexpr int margin = 16;

private:
    struct Waiting {
        QString text;
        bool stays = false;
        std::function<void()> close;
    };

    void setContent(QWidget* content, Look look);
    void closeWith(const std::function<void()>& close);
    void dismiss();
    void finish(std::optional<QString> text, const std::function<void(const QString&)>& done);
    void reshape();

    QPointer<Face> face_;
    std::shared_ptr<Clock> clock_;
    BubbleTimings timings_;
    QWidget* panel_;
    QWidget* content_ = nullptr;
    Look look_ = Look::hidden;
    QSizeF size_;
    std::optional<Cancel> hiding_;
    std::optional<Waiting> waiting_;
    std::function<void(const QString&)> done_; // the open field's
    int generation_ = 0;                         // counts the contents shown
};

} // namespace tuvela
