#include "Tuvela/SettingsWindow/Cards.h"
#include "Tuvela/SettingsWindow/Look.h"

#include "support/Printers.h"

#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace tuvela {
namespace {

CardGrid grid(int columns, int count, std::optional<QString> chosen = std::nullopt) {
    CardGrid grid;
    grid.columns = columns;
    grid.chosen = chosen;
    for (int i = 0; i < count; ++i)
        grid.cards.append({QString::number(i), "ear", "Картка " + QString::number(i), "Коротко", CardState::ready()});
    return grid;
}

TEST(Cards, RowsAndColumnsFollowTheGrid) {
    struct Case {
        int columns, count;
        QList<QPoint> cells; // column, row of each card
    };
    const QList<Case> cases{{3, 3, {{0, 0}, {1, 0}, {2, 0}}}, {2, 4, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}}};
    for (const Case& c : cases) {
        QWidget host;
        host.resize(512, 400);
        auto* cards = new ui::Cards(&host);
        cards->resize(512, 400);
        cards->present(grid(c.columns, c.count));
        host.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(cards->tiles().size(), c.count);
        const int width = cards->tiles()[0]->width();
        for (int i = 0; i < c.count; ++i) {
            ui::Tile* tile = cards->tiles()[i];
            EXPECT_EQ(tile->width(), width) << "columns of one width";
            EXPECT_GE(tile->height(), 112);
            EXPECT_EQ(tile->x() > cards->tiles()[0]->x(), c.cells[i].x() > 0);
            EXPECT_EQ(tile->y() > cards->tiles()[0]->y(), c.cells[i].y() > 0);
        }
    }
}

TEST(Cards, ALongNoteMakesItsTileTallerAndTheRowStaysAlignedAtTheTop) {
    QWidget host;
    host.resize(512, 600);
    auto* cards = new ui::Cards(&host);
    cards->resize(512, 600);
    CardGrid long_ = grid(2, 2);
    long_.cards[0].note = QString("Дуже довга примітка, що не вміщається в один рядок і переноситься далі ").repeated(4);
    long_.cards[1].state = CardState::unknown();
    cards->present(long_);
    host.show();
    QCoreApplication::processEvents();
    ui::Tile* tall = cards->tiles()[0];
    ui::Tile* plain = cards->tiles()[1];
    EXPECT_GT(tall->height(), plain->height());
    EXPECT_EQ(tall->y(), plain->y());

    // A blank state line keeps the same layout as a shown one.
    CardGrid two = grid(2, 2);
    two.cards[1].state = CardState::unknown();
    cards->present(two);
    QCoreApplication::processEvents();
    EXPECT_EQ(cards->tiles()[0]->height(), cards->tiles()[1]->height());
}

TEST(Cards, OnlyTheChosenCardIsOnAndAnyCardCanBePicked) {
    QWidget host;
    auto* cards = new ui::Cards(&host);
    CardGrid choice = grid(3, 3, "nobody");
    choice.cards[2].state = CardState::needs("потрібен ключ");
    cards->present(choice);
    host.show();
    for (ui::Tile* tile : cards->tiles())
        EXPECT_FALSE(tile->isOn());
    QStringList picked;
    cards->onPick = [&](const QString& id) { picked << id; };
    QTest::mouseClick(cards->tiles()[2], Qt::LeftButton);
    EXPECT_EQ(picked, QStringList({"2"}));
    EXPECT_FALSE(cards->tiles()[2]->isChecked()) << "chosen only once the owner stored it";
    choice.chosen = "2";
    ui::Tile* same = cards->tiles()[2];
    cards->present(choice);
    EXPECT_EQ(cards->tiles()[2], same) << "tiles stay while the cards are the same";
    EXPECT_TRUE(same->isOn());
    EXPECT_TRUE(same->isChecked());
    EXPECT_EQ(same->accessibleName(), "Картка 2");
}

// Whether the picture of the tile holds a pixel of the colour where the label is.
bool drawnIn(ui::Tile* tile, QLabel* label, const QColor& colour) {
    const QImage picture = tile->grab().toImage();
    const QRect area = label->geometry();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor seen = picture.pixelColor(x, y);
            if (qAbs(seen.red() - colour.red()) + qAbs(seen.green() - colour.green()) +
                    qAbs(seen.blue() - colour.blue()) <
                30)
                return true;
        }
    return false;
}

QLabel* labelOf(ui::Tile* tile, const QString& text) {
    for (QLabel* label : tile->findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(tile))
            return label;
    return nullptr;
}

// The chosen card's symbol and check in gold, the states in their colours: what is drawn, not
// what the palette says.
TEST(Cards, SymbolsAndStatesAreDrawnInTheirColours) {
    QWidget host;
    host.resize(512, 300);
    auto* cards = new ui::Cards(&host);
    cards->resize(512, 300);
    CardGrid two = grid(2, 2, "0");
    two.cards[1].state = CardState::needs("потрібен ключ");
    cards->present(two);
    host.show();
    QCoreApplication::processEvents();
    ui::Tile* on = cards->tiles()[0];
    ui::Tile* off = cards->tiles()[1];
    const QString symbol(ui::Look::glyph("ear"));
    const QString check(ui::Look::glyph("checkmark.circle.fill"));
    ASSERT_NE(labelOf(on, symbol), nullptr);
    ASSERT_NE(labelOf(on, check), nullptr);
    ASSERT_EQ(labelOf(off, check), nullptr) << "the check only on the chosen card";
    EXPECT_TRUE(drawnIn(on, labelOf(on, symbol), ui::Look::gold()));
    EXPECT_TRUE(drawnIn(on, labelOf(on, check), ui::Look::gold()));
    EXPECT_FALSE(drawnIn(off, labelOf(off, symbol), ui::Look::gold()));
    EXPECT_TRUE(drawnIn(on, labelOf(on, "Готово"), ui::Look::green()));
    EXPECT_TRUE(drawnIn(off, labelOf(off, "потрібен ключ"), ui::Look::orange()));
}

} // namespace
} // namespace tuvela
