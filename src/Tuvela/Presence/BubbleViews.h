#pragma once

#include <QLineEdit>
#include <QString>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace tuvela {

// The bubble's common card: dark, with continuous rounded corners and a faint white border.
void paintCard(QPainter& painter, const QRectF& rect, double radius);
// The system font at `pixels`.
QFont systemFont(double pixels);

// A short word: the text on a small card; a tap anywhere on it closes it.
class WordView final : public QWidget {
public:
    WordView(const QString& text, std::function<void()> tap, QWidget* parent = nullptr);
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString text_;
    std::function<void()> tap_;
    QTextDocument document_;
};

// A long answer: lightly formatted, selectable text that scrolls, with copy and close buttons.
class AnswerView final : public QWidget {
public:
    AnswerView(const QString& text, std::function<void()> close, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    bool copied() const { return copied_; }
    // Opens a link of the text; only web links get here.
    std::function<void(const QUrl&)> openLink;

    QTextBrowser* body() const { return body_; }
    QToolButton* copyButton() const { return copy_; }
    QToolButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    bool copied_ = false;
    QTextBrowser* body_;
    QToolButton* copy_;
    QToolButton* close_;
};

// The typed-request field: Return hands over the draft, Escape gives up.
class WriteView final : public QWidget {
public:
    WriteView(const QString& hint, std::function<void(std::optional<QString>)> done, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* field_;
};

} // namespace tuvela
