#pragma once

#include "MacKit/Platform.h"
#include "MacKit/fake/Desktop.h"
#include "MacKit/fake/FakeAX.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

namespace tuvela::fake {

// Programs on the in-memory desktop that answer what is posted to them: windows with element
// trees, text fields that take pastes and typed keys (or ignore them), select all, copy, delete,
// and a return that adds a line, sends the text, or does nothing. The screen's picture follows
// the fields' text unless the test holds it still or keeps it moving. Thread-safe enough for one
// poster at a time.
class Stage {
public:
    enum class Return { line, sends, nothing };
    enum class Screen { follows, still, moving };

    struct Field {
        std::shared_ptr<FakeElement> element;
        qint32 pid = 0;
        QRectF frame;
        QString text;
        qint64 start = 0, length = 0;  // the selection (a caret when empty), UTF-16 units
        bool takesPaste = true;
        bool takesKeys = true;
        qsizetype keysArrive = -1;     // at most this many more typed characters arrive (-1: all)
        bool readable = true;          // false: the field shows no value to the accessibility tree
        bool terminal = false;         // pastes with Ctrl+Shift+V only
        Return onReturn = Return::line;
        QStringList sent;
    };

    struct App {
        qint32 pid = 0;
        QString name;
        std::shared_ptr<FakeElement> app;
        std::shared_ptr<FakeElement> window;
        WindowInfo info;
    };

    Stage();

    std::shared_ptr<Desktop> desktop = std::make_shared<Desktop>();
    std::shared_ptr<FakeAX> ax = std::make_shared<FakeAX>();
    Platform platform() const { return Platform::fake(desktop); }

    // A program with one window, put in front of the others.
    App& program(qint32 pid, const QString& name, const QString& title, QRectF frame = QRectF(100, 100, 800, 600));
    std::shared_ptr<Field> field(qint32 pid, const QString& label, QRectF frame,
                                 const QString& role = QStringLiteral("AXTextArea"));
    std::shared_ptr<FakeElement> button(qint32 pid, const QString& label, QRectF frame);
    void focus(const std::shared_ptr<Field>& field);
    void toFront(qint32 pid);
    void refresh(const std::shared_ptr<Field>& field);

    void setScreen(Screen screen);
    // The picture changes once now.
    void changeScreen();
    // Left clicks posted, in screen points.
    QList<QPointF> clicks() const;

private:
    void posted(const Posted& event);
    void paint();
    void insert(Field& field, const QString& text);
    std::shared_ptr<Field> focusedField();

    mutable std::recursive_mutex lock_;
    QList<App> apps_;
    QList<std::shared_ptr<Field>> fields_;
    QList<QPointF> clicks_;
    Screen screen_ = Screen::follows;
    int version_ = 0;
};

} // namespace tuvela::fake
