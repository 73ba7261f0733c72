#pragma once

#include "Ink/Random.h"
#include "Ink/Stroke.h"
#include "Kernel/Cancel.h"
#include "Kernel/Clock.h"
#include "MacKit/Drawing.h"
#include "MacKit/overlays/OverlayView.h"
#include "MacKit/overlays/Shadow.h"
#include "MacKit/overlays/Writing.h"

#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tuvela {

struct MarksTimings {
    Duration expiry = std::chrono::seconds(300);
    Duration close = std::chrono::milliseconds(600); // from a clear to the emptied window's end
    double removal = 0.22;                           // from erasing a mark to dropping its ink
    double erase = 0.16;                             // the ink withdrawing
    double wipe = 0.2;                               // a label or note wiped away
    double fade = 0.25;                              // a highlight fading out
    double highlightIn = 0.35;
    double longReveal = 0.36; // a stroke of more than 60 points
    double firstReveal = 0.32;
    double laterReveal = 0.12;
    std::chrono::milliseconds frame{16};
    WritingTimings writing;
};

// One display: an identifier and its bounds in global screen points.
struct Monitor {
    QString id;
    QRect bounds;
};

// The displays of the screen, the main one first.
QList<Monitor> screenMonitors();

// The width factor of a mark: none gives 0.7333333333333334, else thickness / 6 within 0.4 ... 4.
double widthScale(std::optional<double> thickness);
// The filled shape of a stroke: its tapered outline, closed, and a disc of 0.4 x width at each end.
QPainterPath ribbon(const Stroke& stroke, const Random& random = systemRandom());
// Where a label box of `box` goes near `near` in a view of `view` without meeting `taken`.
QRectF labelSpot(QSizeF box, const QRectF& near, int side, bool below, QSizeF view, const QList<QRectF>& taken);
// The label text's font: 16 points, semibold.
QFont labelFont();

// Everything on one display: the marks' ink, highlights, labels and notes, animated, in a
// transparent, click-through window as large as the display. View coordinates are screen
// points minus the display's top-left corner.
class MarksView final : public OverlayView {
public:
    struct Ink {
        QPainterPath fill;
        QList<QPointF> points; // the reveal runs along them
        std::vector<double> lengths;
        double maskWidth = 0;
        QColor colour;
        double begin = 0, duration = 0;
        std::optional<double> erasing;
        // Its shadow as last drawn, for the part of the reveal it was drawn for.
        mutable std::optional<Shadow::Picture> shadow;
        mutable std::pair<double, double> shadowFor{-1, -1};
    };
    struct Highlight {
        QRectF rect;
        double radius = 0;
        double begin = 0;
        std::optional<double> erasing;
        // Without a compositor nothing shows through: what lay below, to paint the stripe over.
        QImage below;
        QRectF belowRect;
    };
    struct Box {
        QRectF frame;
        QString text;
        QRectF textRect;
        std::shared_ptr<Writing> note; // a note instead of a label
        std::optional<double> wiping;
    };
    struct Group {
        std::vector<Ink> inks;
        std::vector<Highlight> highlights;
        std::vector<Box> views;
        QList<QRectF> places;
        double removeAt = 0;
    };

    MarksView(std::shared_ptr<Clock> clock, MarksTimings timings, Random random);

    // What the screen shows in a rectangle of view points; set where transparency does not work.
    std::function<QImage(const QRect&)> under;

    void add(const Drawing& drawing, QPointF shift);
    void remove(int id);
    void removeAll();

    const std::map<int, Group>& groups() const { return groups_; }
    // Something still moves: ink being drawn or erased, a note being written.
    bool animating() const override;

private:
    // A frame drops the marks whose erasing has ended.
    void step(double now) override;
    void draw(const QList<Stroke>& strokes);
    void highlight(const QRectF& rect);
    void label(const QString& text, const QRectF& near, int side, bool below);
    void note(const QString& text, const QRectF& rect, const Drawing& drawing);
    void erase(Group& group, double now);
    void render(QPainter& painter, double now) const override;

    MarksTimings timings_;
    Random random_;
    std::map<int, Group> groups_;
    std::vector<Group> leaving_; // erased, still withdrawing
    Group* group_ = nullptr;
    QColor ink_;
    double scale_ = 1;
};

// The marks over the screen: one click-through window per display, made at its first mark and
// dropped when a clear leaves it empty; everything vanishes 300 s after the last mark.
// Main thread only.
class MarksOverlay {
public:
    explicit MarksOverlay(std::shared_ptr<Clock> clock = Clock::system(), MarksTimings timings = {});
    ~MarksOverlay();
    MarksOverlay(const MarksOverlay&) = delete;
    MarksOverlay& operator=(const MarksOverlay&) = delete;

    // Draws the mark on the display that holds the centre of its place and restarts the expiry.
    void show(const Drawing& drawing);
    // Erases that mark on every display, or every mark.
    void clear(std::optional<int> id = std::nullopt);

    // Called when 300 s have passed since the last mark; the owner fills it with the body's erase-all.
    std::function<void()> onExpire = [] {};
    // The displays; the screens of the application unless a test gives others.
    std::function<QList<Monitor>()> displays = screenMonitors;
    // The hand-drawn jitter.
    Random random = systemRandom();

    MarksView* window(const QString& display) const;
    std::size_t windowCount() const { return windows_.size(); }

    static NoteText noteText(const QString& text, double font, const QColor& colour) {
        return tuvela::noteText(text, font, colour);
    }
    static QSizeF noteSize(const QString& text, double font) { return tuvela::noteSize(text, font); }

private:
    struct Canvas {
        MarksView* view;
        QRect bounds;
    };
    std::optional<Canvas> canvas(const QRectF& place);
    QCoro::Task<> expire(Cancel cancel);
    QCoro::Task<> closeLater(QString display, MarksView* view, Cancel cancel);

    std::shared_ptr<Clock> clock_;
    MarksTimings timings_;
    std::map<QString, std::unique_ptr<MarksView>> windows_;
    std::optional<Cancel> hideTask_;
    // Ends the windows' pending closes when the overlay goes, so that none waits on forever.
    Cancel closing_;
    std::shared_ptr<MarksOverlay*> self_;
};

} // namespace tuvela
