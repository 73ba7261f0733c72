#include "Tuvela/Presence/BubbleViews.h"

#include "MacKit/Brand.h"
#include "Tuvela/Presence/Icons.h"
#include "Tuvela/Presence/Markdown.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace tuvela {

namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

QIcon symbol(Icon icon) {
    return QIcon(QPixmap::fromImage(Icons::image(icon, 18, white(0.75), 2)));
}

// Return and Escape end the field; Escape must not reach the window.
class Field final : public QLineEdit {
public:
    std::function<void()> onEscape = [] {};

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            onEscape();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

} // namespace

QFont systemFont(double pixels) {
    QFont font = QApplication::font();
    font.setPixelSize(int(pixels));
    return font;
}

void paintCard(QPainter& painter, const QRectF& rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(rect, radius, radius);
    painter.fillPath(card, Brand::dark());
    const QRectF edge = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(white(0.12), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(edge, radius - 0.5, radius - 0.5);
    painter.restore();
}

// ---- WordView

WordView::WordView(const QString& text, std::function<void()> tap, QWidget* parent)
    : QWidget(parent), text_(text), tap_(std::move(tap)) {
    setAttribute(Qt::WA_NoSystemBackground);
    document_.setDocumentMargin(0);
    document_.setDefaultFont(systemFont(15));
    QTextCursor cursor(&document_);
    QTextBlockFormat block;
    block.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat format;
    format.setForeground(Qt::white);
    format.setFont(systemFont(15));
    cursor.insertText(text_, format);
}

void WordView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCard(painter, QRectF(rect()), 16);
    // Leading, centred from top to bottom, 16 points in on either side.
    const double width = std::max(1, this->width() - 32);
    document_.setTextWidth(width);
    const double height = document_.size().height();
    painter.translate(16, (this->height() - height) / 2);
    document_.drawContents(&painter);
}

void WordView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap_();
}

// ---- AnswerView

AnswerView::AnswerView(const QString& text, std::function<void()> close, QWidget* parent)
    : QWidget(parent), text_(text) {
    setAttribute(Qt::WA_NoSystemBackground);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(22, 18, 18, 14);
    stack->setSpacing(8);

    body_ = new QTextBrowser(this);
    body_->setFrameShape(QFrame::NoFrame);
    body_->setOpenLinks(false);
    body_->setOpenExternalLinks(false);
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    body_->setFocusPolicy(Qt::NoFocus);
    body_->viewport()->setAutoFillBackground(false);
    body_->setStyleSheet(QStringLiteral(
        "QTextBrowser { background: transparent; color: white; selection-background-color: rgba(255, 184, 41, 110); }"
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 70); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    body_->document()->setDocumentMargin(0);
    Markdown::style(*body_->document(), text_);
    // From the top, however long.
    body_->moveCursor(QTextCursor::Start);
    QObject::connect(body_, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        // The model writes these links: only web links are opened.
        if (Markdown::opens(link) && openLink)
            openLink(link);
    });
    stack->addWidget(body_, 1);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    auto button = [this](Icon icon, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setIcon(symbol(icon));
        b->setIconSize(QSize(17, 17));
        b->setAutoRaise(true);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
        return b;
    };
    copy_ = button(Icon::copy, QStringLiteral("Скопіювати"));
    close_ = button(Icon::cross, QStringLiteral("Закрити"));
    row->addWidget(copy_);
    row->addWidget(close_);
    stack->addLayout(row);

    QObject::connect(copy_, &QToolButton::clicked, this, [this] {
        // The text as it came, with its Markdown marks.
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(text_);
        copied_ = true;
        copy_->setIcon(symbol(Icon::check));
    });
    QObject::connect(close_, &QToolButton::clicked, this, [close = std::move(close)] { close(); });
}

void AnswerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCard(painter, QRectF(rect()), 20);
}

// ---- WriteView

WriteView::WriteView(const QString& hint, std::function<void(std::optional<QString>)> done, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    auto* field = new Field;
    field_ = field;
    field_->setPlaceholderText(hint);
    field_->setFrame(false);
    field_->setFont(systemFont(15));
    field_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, white(0.45));
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, QColor(255, 184, 41, 140));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    field_->setPalette(palette);
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; border: none; }"));
    row->addWidget(field_);
    auto finish = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(done));
    QObject::connect(field_, &QLineEdit::returnPressed, this, [this, finish] { (*finish)(field_->text()); });
    field->onEscape = [finish] { (*finish)(std::nullopt); };
}

void WriteView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCard(painter, QRectF(rect()), 16);
}

} // namespace tuvela
