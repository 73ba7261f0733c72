#include "MacKit/Screenreader.h"
#include "MacKit/fake/FakeAX.h"
#include "support/ManualClock.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace tuvela;
using namespace std::chrono_literals;
using fake::FakeAX;
using fake::FakeElement;

namespace {

constexpr qint32 pid = 4242;

// A program with one focused window of 800 by 600 points at (100, 50).
struct Program {
    std::shared_ptr<FakeAX> ax = std::make_shared<FakeAX>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<FakeElement> app = ax->make("AXApplication");
    std::shared_ptr<FakeElement> window = ax->make("AXWindow");
    Screenreader reader{ax, clock};

    Program() {
        window->frame(100, 50, 800, 600);
        app->add(window);
        app->put("AXFocusedWindow", window->node());
        ax->apps[pid] = app;
    }

    std::shared_ptr<FakeElement> make(const QString& role, QRectF frame = QRectF(), const QString& title = {}) {
        auto e = ax->make(role);
        if (!frame.isNull())
            e->frame(frame.x(), frame.y(), frame.width(), frame.height());
        if (!title.isEmpty())
            e->put("AXTitle", title);
        return e;
    }

    void focus(const std::shared_ptr<FakeElement>& e) { app->put("AXFocusedUIElement", e->node()); }

    Screenreader::Reading read(int limit = 140, Duration budget = 700ms) { return reader.elements(pid, limit, budget); }
};

QStringList labels(const QList<Element>& list) {
    QStringList out;
    for (const Element& e : list)
        out << e.kind + ":" + e.label;
    return out;
}

} // namespace

TEST(Screenreader, StaticTextsAndHeadingsAreNamedByTheirValue) {
    struct Case {
        QString role;
        QString value;
        QString title;
        bool listed;
        QString label;
    } cases[] = {
        {"AXStaticText", "A", "", false, ""},
        {"AXStaticText", "OK", "", true, "OK"},
        {"AXStaticText", "", "Title", true, "Title"},     // no value: the label stands
        {"AXStaticText", "Saved", "Ignored", true, "Saved"},
        {"AXHeading", "Chapter", "", true, "Chapter"},
        {"AXHeading", "7", "", false, ""},
        // Counted as the owner sees them: an emoji, a letter with its accent, a flag are one.
        {"AXStaticText", "\U0001F44D", "", false, ""},
        {"AXStaticText", "e\u0301", "", false, ""},
        {"AXStaticText", "\U0001F1FA\U0001F1E6", "", false, ""},
        {"AXStaticText", "\U0001F44D\U0001F44D", "", true, "\U0001F44D\U0001F44D"},
    };
    for (const Case& c : cases) {
        Program p;
        auto text = p.make(c.role, QRectF(120, 60, 100, 20), c.title);
        if (!c.value.isEmpty())
            text->put("AXValue", c.value);
        p.window->add(text);
        const auto list = p.read().list;
        ASSERT_EQ(list.size(), c.listed ? 1 : 0) << c.role.toStdString() << " " << c.value.toStdString();
        if (c.listed) {
            EXPECT_EQ(list[0].kind, "text");
            EXPECT_EQ(list[0].label, c.label);
            EXPECT_EQ(list[0].value, "") << "a text's value is not told";
        }
    }
}

TEST(Screenreader, UnnamedRowTakesTheTextsOfItsCells) {
    Program p;
    auto table = p.make("AXTable", QRectF(100, 100, 600, 400));
    auto row = p.make("AXRow", QRectF(100, 100, 600, 20));
    for (QString t : {"Report", "12 KB", "Today"}) {
        auto cell = p.make("AXCell", QRectF(100, 100, 200, 20));
        auto text = p.make("AXStaticText", QRectF(100, 100, 200, 20));
        text->put("AXValue", t);
        cell->add(text);
        row->add(cell);
    }
    table->add(row);
    p.window->add(table);

    const auto list = p.read().list;
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].kind, "row");
    EXPECT_EQ(list[0].label, QString::fromUtf8("Report · 12 KB · Today"));
}

TEST(Screenreader, RowTextsAreCappedInCountLengthAndNodesRead) {
    Program p;
    // Six named children: four texts kept, each cut to 80 characters.
    auto row = p.make("AXRow", QRectF(100, 100, 600, 20));
    const QString longText(100, QChar('x'));
    for (int i = 0; i < 6; ++i)
        row->add(p.make("AXGroup", {}, i == 0 ? longText : QString::number(i)));
    p.window->add(row);
    // A cell whose text lies below 30 unnamed groups: out of the 25 nodes read, so the cell is
    // not listed; the walk goes on into it and finds the text itself.
    auto cell = p.make("AXCell", QRectF(100, 200, 100, 20));
    auto parent = cell;
    for (int i = 0; i < 30; ++i) {
        auto group = p.make("AXGroup");
        parent->add(group);
        parent = group;
    }
    parent->add(p.make("AXStaticText", {}, "deep"));
    p.window->add(cell);

    const auto list = p.read().list;
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].label, QString(80, QChar('x')) + QString::fromUtf8(" · 1 · 2 · 3"));
    EXPECT_EQ(list[1].kind + ":" + list[1].label, "text:deep");
}

TEST(Screenreader, ValuesAreToldOnlyForFieldsAndSettings) {
    struct Case {
        QString role;
        QString subrole;
        AXValue value;
        QString kind;
        QString told;
        bool editable;
    } cases[] = {
        {"AXTextField", "", AXValue("hello"), "field", "hello", true},
        {"AXTextField", "AXSecureTextField", AXValue("hunter2"), "field", "", true},
        {"AXTextArea", "", AXValue("two\nlines"), "field", "two\nlines", true},
        {"AXCheckBox", "", AXValue(1), "checkbox", "1", false},
        {"AXSlider", "", AXValue(0.25), "slider", "0.25", false},
        {"AXSwitch", "", AXValue(0), "switch", "0", false},
        {"AXPopUpButton", "", AXValue("Large"), "popup", "Large", false},
        {"AXButton", "", AXValue("pressed"), "button", "", false},
        {"AXRadioButton", "", AXValue(1), "radio", "", false},
        {"AXLink", "", AXValue("https://example.org"), "link", "", false},
    };
    for (const Case& c : cases) {
        Program p;
        auto e = p.make(c.role, QRectF(120, 60, 100, 20), "Name");
        e->put("AXValue", c.value);
        if (!c.subrole.isEmpty())
            e->put("AXSubrole", c.subrole);
        p.window->add(e);
        const auto list = p.read().list;
        ASSERT_EQ(list.size(), 1) << c.role.toStdString();
        EXPECT_EQ(list[0].kind, c.kind);
        EXPECT_EQ(list[0].value, c.told) << c.role.toStdString();
        EXPECT_EQ(list[0].editable, c.editable) << c.role.toStdString();
        EXPECT_EQ(list[0].label, "Name");
    }
}

TEST(Screenreader, LabelIsTheFirstNonEmptyName) {
    struct Case {
        QString title, description, placeholder, help, label;
    } cases[] = {
        {"Title", "Desc", "Place", "Help", "Title"},
        {"", "Desc", "Place", "Help", "Desc"},
        {"", "", "Place", "Help", "Place"},
        {"", "", "", "Help", "Help"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        Program p;
        auto e = p.make("AXTextField", QRectF(120, 60, 100, 20));
        const QList<std::pair<QString, QString>> names{{"AXTitle", c.title}, {"AXDescription", c.description},
                                                       {"AXPlaceholderValue", c.placeholder}, {"AXHelp", c.help}};
        for (const auto& [name, text] : names)
            e->put(name, text);  // empty texts are present but empty
        p.window->add(e);
        const auto list = p.read().list;
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].label, c.label);
    }
}

TEST(Screenreader, FramesAreClippedToWhatIsVisible) {
    Program p;
    // Window spans x 100..900, y 50..650.
    auto half = p.make("AXButton", QRectF(850, 100, 100, 30), "half out");
    auto sliver = p.make("AXButton", QRectF(200, 648, 100, 30), "two points");
    auto group = p.make("AXGroup", QRectF(300, 648, 200, 40));
    group->add(p.make("AXButton", QRectF(300, 648, 50, 40), "inside the sliver"));
    auto outside = p.make("AXGroup", QRectF(2000, 2000, 100, 100));
    outside->add(p.make("AXButton", {}, "frameless inside"));
    // A zero-width group is never cut off: it is read and its children are queued.
    auto thin = p.make("AXGroup", QRectF(400, 100, 0, 200));
    thin->add(p.make("AXButton", {}, "in the thin group"));
    for (auto e : {half, sliver, group, outside, thin})
        p.window->add(e);

    const auto list = p.read().list;
    EXPECT_EQ(labels(list), (QStringList{"button:half out", "button:in the thin group"}));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].frame, QRectF(850, 100, 50, 30));
    EXPECT_EQ(list[1].frame, QRectF(400, 100, 0, 200)) << "a frameless child takes its parent's visible part";
}

// What the tree marks as not showing is left out with everything below it: a background tab's
// page (its frame lies over the visible page) and a closed menu's item without a place (it would
// read as its title's frame).
TEST(Screenreader, WhatIsNotShowingIsLeftOut) {
    Program p;
    auto tabs = p.make("AXTabGroup", QRectF(100, 50, 800, 600));
    auto front = p.make("AXGroup", QRectF(100, 80, 800, 570));
    front->add(p.make("AXButton", QRectF(120, 100, 60, 20), "Send"));
    auto back = p.make("AXGroup", QRectF(100, 80, 800, 570));
    back->put("AXHidden", true);
    back->add(p.make("AXButton", QRectF(120, 100, 60, 20), "Hidden send"));
    tabs->add(front);
    tabs->add(back);
    auto title = p.make("AXMenuBarItem", QRectF(100, 50, 40, 20), "File");
    auto item = p.make("AXMenuItem", {}, "Quit");
    item->put("AXHidden", true);
    title->add(item);
    auto shown = p.make("AXButton", QRectF(300, 100, 60, 20), "Shown");
    shown->put("AXHidden", false);
    for (auto e : {title, tabs, shown})
        p.window->add(e);
    EXPECT_EQ(labels(p.read().list), (QStringList{"menu:File", "button:Shown", "button:Send"}));
}

// A child may lie outside its parent and still show (an open menu below its small title, a
// notebook's page below its tab): only the window and scroll areas cut off what lies beyond them.
TEST(Screenreader, OnlyTheWindowAndScrollAreasClip) {
    Program p;
    // Window spans x 100..900, y 50..650.
    auto tab = p.make("AXTab", QRectF(120, 60, 60, 20), "notes.txt");
    tab->add(p.make("AXTextArea", QRectF(100, 90, 800, 500), "text"));
    auto scroll = p.make("AXScrollArea", QRectF(100, 600, 800, 50));
    scroll->add(p.make("AXButton", QRectF(120, 610, 60, 20), "in view"));
    scroll->add(p.make("AXButton", QRectF(120, 700, 60, 20), "scrolled away"));
    auto half = p.make("AXButton", QRectF(200, 630, 60, 40), "half in view");
    scroll->add(half);
    auto beyond = p.make("AXGroup", QRectF(200, 300, 10, 10));
    beyond->add(p.make("AXButton", QRectF(850, 620, 100, 20), "past the window's edge"));
    for (auto e : {tab, scroll, beyond})
        p.window->add(e);
    const auto list = p.read().list;
    EXPECT_EQ(labels(list), (QStringList{"tab:notes.txt", "field:text", "button:in view", "button:half in view",
                                         "button:past the window's edge"}));
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[1].frame, QRectF(100, 90, 800, 500));
    EXPECT_EQ(list[3].frame, QRectF(200, 630, 60, 20));
    EXPECT_EQ(list[4].frame, QRectF(850, 620, 50, 20));
}

// A text with children (a web page's paragraph holding its links) is walked on.
TEST(Screenreader, ListedButtonsRowsAndLinksAreLeaves) {
    Program p;
    const QStringList roles{"AXButton", "AXLink", "AXStaticText", "AXHeading", "AXImage", "AXGroup", "AXCheckBox"};
    for (const QString& role : roles) {
        auto e = p.make(role, QRectF(120, 60, 100, 20), role);
        e->add(p.make("AXButton", QRectF(120, 60, 50, 20), "child of " + role));
        p.window->add(e);
    }
    const auto list = p.read().list;
    QStringList children;
    for (const Element& e : list)
        if (e.label.startsWith("child of "))
            children << e.label.mid(9);
    EXPECT_EQ(children, (QStringList{"AXStaticText", "AXHeading", "AXImage", "AXGroup", "AXCheckBox"}));
}

TEST(Screenreader, RolesOutsideTheTableAreNotListed) {
    Program p;
    for (QString role : {"AXGroup", "AXScrollArea", "AXToolbar", "AXSplitter", "AXWindow"})
        p.window->add(p.make(role, QRectF(120, 60, 100, 20), role));
    auto image = p.make("AXImage", QRectF(120, 60, 100, 20));
    p.window->add(image);  // an image without a name is left out
    p.window->add(p.make("AXMenuBarItem", QRectF(120, 60, 100, 20), "File"));
    p.window->add(p.make("AXDockItem", QRectF(120, 60, 100, 20), "Dock"));
    EXPECT_EQ(labels(p.read().list), (QStringList{"menu:File", "button:Dock"}));
}

TEST(Screenreader, BreadthFirstOrderWithMenusFirst) {
    Program p;
    auto deep = p.make("AXGroup", QRectF(100, 50, 800, 600));
    deep->add(p.make("AXButton", QRectF(120, 60, 50, 20), "second level"));
    p.window->add(deep);
    p.window->add(p.make("AXButton", QRectF(200, 60, 50, 20), "first level"));

    // An open context menu, a child of the application.
    auto context = p.make("AXMenu", QRectF(3000, 3000, 100, 100));
    context->add(p.make("AXMenuItem", QRectF(3000, 3000, 100, 20), "Copy"));
    p.app->add(context);
    // The menu bar, in the window: a selected title holds the open menu, whose items are listed
    // with the open menus; a title that is not selected shows none.
    auto bar = p.make("AXMenuBar", QRectF(100, 50, 800, 20));
    auto open = p.make("AXMenuBarItem", QRectF(100, 50, 40, 20), "Edit");
    open->put("AXSelected", true);
    auto menu = p.make("AXMenu", QRectF(600, 70, 200, 100));
    menu->add(p.make("AXMenuItem", QRectF(600, 70, 200, 20), "Undo"));
    open->add(menu);
    auto closed = p.make("AXMenuBarItem", QRectF(140, 50, 40, 20), "View");
    closed->put("AXSelected", AXValue(1));  // not a Bool: not selected
    closed->put("AXVisibleChildren", QList<AXNode>());
    closed->add(p.make("AXMenuItem", QRectF(640, 70, 200, 20), "Zoom"));
    bar->add(open);
    bar->add(closed);
    p.window->add(bar);

    EXPECT_EQ(labels(p.read().list), (QStringList{"menuitem:Copy", "menuitem:Undo", "button:first level",
                                                  "button:second level", "menu:Edit", "menu:View"}));
}

// An open menu of the menu bar is listed once, first, though the window's walk reaches it again
// through its title.
TEST(Screenreader, OpenMenuIsListedOnceThoughTheWindowReachesIt) {
    Program p;
    auto bar = p.make("AXMenuBar", QRectF(100, 50, 800, 20));
    auto title = p.make("AXMenuBarItem", QRectF(100, 50, 40, 20), "File");
    title->put("AXSelected", true);
    auto menu = p.make("AXMenu", QRectF(100, 70, 200, 100));
    menu->add(p.make("AXMenuItem", QRectF(100, 70, 200, 20), "New"));
    menu->add(p.make("AXMenuItem", QRectF(100, 90, 200, 20), "Quit"));
    title->add(menu);
    bar->add(title);
    p.window->add(bar);
    p.app->put("AXMenuBar", bar->node());
    EXPECT_EQ(labels(p.read().list), (QStringList{"menuitem:New", "menuitem:Quit", "menu:File"}));
}

TEST(Screenreader, WindowIsTheFocusedThenMainThenFirst) {
    Program p;
    auto main = p.make("AXWindow", QRectF(0, 0, 10, 10), "main");
    auto first = p.make("AXWindow", QRectF(0, 0, 10, 10), "first");
    p.app->put("AXMainWindow", main->node());
    p.app->put("AXWindows", QList<AXNode>{first->node(), main->node()});
    EXPECT_EQ(p.read().window, AXNode(p.window));
    p.app->values.remove("AXFocusedWindow");
    EXPECT_EQ(p.read().window, AXNode(main));
    p.app->values.remove("AXMainWindow");
    EXPECT_EQ(p.read().window, AXNode(first));
    p.app->values.remove("AXWindows");
    const auto reading = p.read();
    EXPECT_FALSE(reading.window);
    EXPECT_TRUE(reading.list.isEmpty());
}

TEST(Screenreader, WindowWithoutFrameIsWalkedUnclipped) {
    Program p;
    p.window->values.remove("AXSize");
    p.window->add(p.make("AXButton", QRectF(5000, 5000, 40, 20), "far"));
    const auto list = p.read().list;
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].frame, QRectF(5000, 5000, 40, 20));
}

TEST(Screenreader, LimitStopsTheWalkButTheFocusedFieldIsStillAdded) {
    Program p;
    for (int i = 0; i < 10; ++i)
        p.window->add(p.make("AXButton", QRectF(120 + i, 60, 50, 20), QString::number(i)));
    // An editable area of a web page, deep down, that the walk does not reach.
    auto web = p.make("AXGroup", QRectF(300, 300, 200, 100));
    web->put("AXDescription", "Message");
    web->put("AXValue", "draft");
    web->writable.insert("AXSelectedText");
    auto holder = p.make("AXGroup");
    holder->add(web);
    p.window->add(holder);
    p.focus(web);

    const auto list = p.read(5).list;
    ASSERT_EQ(list.size(), 6);
    EXPECT_EQ(labels(list.mid(0, 5)), (QStringList{"button:0", "button:1", "button:2", "button:3", "button:4"}));
    const Element& field = list[5];
    EXPECT_EQ(field.kind, "field");
    EXPECT_EQ(field.label, "Message");
    EXPECT_EQ(field.value, "draft");
    EXPECT_EQ(field.frame, QRectF(300, 300, 200, 100));
    EXPECT_TRUE(field.focused);
    EXPECT_TRUE(field.editable);
    EXPECT_EQ(field.node, AXNode(web));
}

TEST(Screenreader, FocusedEditableGroupReachedByTheWalkIsListedOnce) {
    Program p;
    auto web = p.make("AXGroup", QRectF(300, 300, 200, 100), "Compose");
    web->put("AXDescription", "Message");
    web->writable.insert("AXSelectedText");
    p.window->add(web);
    // The focused element reached by another path is the same element.
    auto again = p.ax->make("AXGroup");
    again->values = web->values;
    again->writable = web->writable;
    again->alias = web;
    p.focus(again);

    const auto list = p.read().list;
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].kind, "field");
    EXPECT_EQ(list[0].label, "Compose");
    EXPECT_TRUE(list[0].focused);
    EXPECT_TRUE(list[0].editable);
}

TEST(Screenreader, FocusedTextFieldIsMarkedAndNotAddedTwice) {
    Program p;
    auto field = p.make("AXTextField", QRectF(120, 60, 100, 20), "Name");
    auto other = p.make("AXTextField", QRectF(120, 90, 100, 20), "Other");
    p.window->add(field);
    p.window->add(other);
    p.focus(field);
    const auto list = p.read().list;
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list[0].focused);
    EXPECT_FALSE(list[1].focused);
}

TEST(Screenreader, FocusedElementThatIsNotEditableIsNotAdded) {
    Program p;
    auto group = p.make("AXGroup", QRectF(120, 60, 100, 20), "plain");
    auto holder = p.make("AXGroup");
    holder->add(group);
    p.window->add(holder);
    p.focus(group);
    EXPECT_TRUE(p.read(0).list.isEmpty());
}

TEST(Screenreader, ReadsAtMostTheNodeCapAndTheChildCap) {
    Program p;
    for (int g = 0; g < 10; ++g) {
        auto group = p.make("AXGroup");
        for (int i = 0; i < 400; ++i)
            group->add(p.make("AXButton", {}, QString("%1/%2").arg(g).arg(i)));
        p.window->add(group);
    }
    // Children without places, so none is culled by its place.
    Screenreader::Limits limits;
    limits.ordered = 1000;
    Screenreader reader(p.ax, p.clock, limits);
    const auto reading = reader.elements(pid, 100000, 3600s);
    const auto& list = reading.list;
    EXPECT_EQ(p.ax->touched(), 1 + 2500) << "the application, then 2,500 nodes";
    EXPECT_EQ(reading.nodes, 2500);
    // The window and its ten groups, then buttons: 300 of each group at most.
    EXPECT_EQ(list.size(), 2500 - 11);
    EXPECT_EQ(list[299].label, "0/299");
    EXPECT_EQ(list[300].label, "1/0");
}

TEST(Screenreader, StopsAtTheDeadline) {
    Program p;
    p.window->put("AXTitle", "Editor");
    QList<std::shared_ptr<FakeElement>> nodes{p.window};
    for (int i = 0; i < 20; ++i) {
        nodes.append(p.make("AXButton", QRectF(120, 60, 50, 20), QString::number(i)));
        p.window->add(nodes.last());
    }
    // Reading a node takes 100 ms.
    for (const auto& node : nodes)
        node->onRequest = [&, e = node.get()] {
            if (e->requests == 1)
                p.clock->advance(100ms);
        };
    const auto list = p.read(140, 700ms).list;
    EXPECT_EQ(p.ax->touched(), 1 + 1 + 6) << "the program, the window and six buttons, then the time is up";
    EXPECT_EQ(list.size(), 6);
}

// Children are asked for only where the walk goes on into them: not below a listed leaf, a node
// that does not show or is cut off, nor a closed menu (whose title shows none of its items).
TEST(Screenreader, ChildrenAreReadOnlyWhereTheWalkGoesOn) {
    struct Case {
        const char* what;
        std::function<std::shared_ptr<FakeElement>(Program&)> make;
    };
    const std::vector<Case> cases{
        {"a listed button", [](Program& p) { return p.make("AXButton", QRectF(120, 60, 50, 20), "Send"); }},
        {"a hidden group",
         [](Program& p) {
             auto g = p.make("AXGroup", QRectF(120, 60, 200, 100));
             g->put("AXHidden", true);
             return g;
         }},
        {"a group cut off by the window", [](Program& p) { return p.make("AXGroup", QRectF(120, 649, 200, 100)); }},
        {"a closed menu",
         [](Program& p) {
             auto title = p.make("AXMenuBarItem", QRectF(100, 50, 40, 20), "File");
             title->put("AXVisibleChildren", QList<AXNode>());
             return title;
         }},
    };
    for (const Case& c : cases) {
        Program p;
        auto parent = c.make(p);
        auto inside = p.make("AXMenuItem", QRectF(120, 70, 80, 20), "Inside");
        inside->add(p.make("AXButton", QRectF(120, 70, 80, 20), "Deeper"));
        parent->add(inside);
        p.window->add(parent);
        const auto reading = p.read();
        EXPECT_EQ(inside->requests, 0) << c.what;
        EXPECT_FALSE(parent->asked.contains("AXChildren")) << c.what;
        EXPECT_FALSE(labels(reading.list).contains("menuitem:Inside")) << c.what;
    }
}

// A program's usual tree (a menu bar of closed menus, a toolbar, a field, some texts): at most
// three requests for each node the walk reads, counting everything asked of the program.
TEST(Screenreader, AtMostThreeRequestsPerNodeRead) {
    Program p;
    p.window->put("AXTitle", "Notes");
    auto bar = p.make("AXMenuBar", QRectF(100, 50, 800, 20));
    for (const char* name : {"File", "Edit", "View", "Help"}) {
        auto title = p.make("AXMenuBarItem", QRectF(100, 50, 40, 20), name);
        title->put("AXVisibleChildren", QList<AXNode>());
        for (int i = 0; i < 12; ++i)
            title->add(p.make("AXMenuItem", {}, QString("%1 %2").arg(name).arg(i)));
        bar->add(title);
    }
    p.app->put("AXMenuBar", bar->node());
    auto tools = p.make("AXToolbar", QRectF(100, 70, 800, 30));
    for (const char* name : {"New", "Open", "Save"})
        tools->add(p.make("AXButton", QRectF(100, 70, 30, 30), name));
    auto field = p.make("AXTextArea", QRectF(100, 100, 800, 500));
    field->put("AXValue", "Shopping list");
    p.focus(field);
    auto status = p.make("AXGroup", QRectF(100, 600, 800, 50));
    status->add(p.make("AXStaticText", QRectF(100, 600, 200, 20), "Line 1"));
    for (auto e : {bar, tools, field, status})
        p.window->add(e);

    const auto reading = p.read();
    EXPECT_EQ(labels(reading.list), (QStringList{"field:", "menu:File", "menu:Edit", "menu:View", "menu:Help",
                                                 "button:New", "button:Open", "button:Save", "text:Line 1"}));
    EXPECT_LE(p.ax->requests, 3 * reading.nodes) << p.ax->requests << " requests for " << reading.nodes << " nodes";
}

TEST(Screenreader, ProgramThatDoesNotAnswerGivesNothing) {
    Program p;
    p.app->answers = false;
    const auto reading = p.reader.elements(pid, 140, 700ms);
    EXPECT_FALSE(reading.window);
    EXPECT_TRUE(reading.list.isEmpty());
    const auto unknown = p.reader.elements(999, 140, 700ms);
    EXPECT_TRUE(unknown.list.isEmpty());
}

TEST(Screenreader, ElementThatDoesNotAnswerIsNotDescribed) {
    Program p;
    auto hung = p.make("AXButton", QRectF(120, 60, 50, 20), "hung");
    hung->answers = false;
    p.window->add(hung);
    p.window->add(p.make("AXButton", QRectF(120, 60, 50, 20), "fine"));
    EXPECT_EQ(labels(p.read().list), (QStringList{"button:fine"}));
}

TEST(Screenreader, ReadRunsOffTheCallingThread) {
    Program p;
    p.window->add(p.make("AXButton", QRectF(120, 60, 50, 20), "OK"));
    std::atomic<QThread*> seen{nullptr};
    p.ax->onRequest = [&] { seen = QThread::currentThread(); };
    auto future = p.reader.read(pid, 140, 700ms);
    future.waitForFinished();
    EXPECT_EQ(labels(future.result().list), (QStringList{"button:OK"}));
    EXPECT_NE(seen.load(), QThread::currentThread());
}

TEST(ScreenreaderPages, BrowsersAndElectronProgramsHideTheirPages) {
    auto ax = std::make_shared<FakeAX>();
    Screenreader reader(ax, std::make_shared<test::ManualClock>());
    ax->programs[10] = {100, "/Applications/Chat.app", "com.example.chat"};
    ax->files.insert("/Applications/Chat.app/Contents/Frameworks/Electron Framework.framework");
    ax->programs[11] = {100, "/Applications/Notes.app", "com.example.notes"};
    ax->programs[12] = {100, "", ""};
    int next = 20;
    for (const QString& id : Screenreader::browsers())
        ax->programs[next++] = {100, "/Applications/Browser.app", id};

    EXPECT_TRUE(reader.hidesPage(10));
    EXPECT_FALSE(reader.hidesPage(11));
    EXPECT_FALSE(reader.hidesPage(12));
    for (int i = 20; i < next; ++i)
        EXPECT_TRUE(reader.hidesPage(i)) << i;
    EXPECT_EQ(next, 24);

    // Remembered: the file system is not asked again.
    const int checks = ax->fileChecks;
    EXPECT_TRUE(reader.hidesPage(10));
    EXPECT_FALSE(reader.hidesPage(11));
    EXPECT_EQ(ax->fileChecks, checks);
}

TEST(ScreenreaderPages, GoneProcessIsNotRemembered) {
    auto ax = std::make_shared<FakeAX>();
    Screenreader reader(ax, std::make_shared<test::ManualClock>());
    EXPECT_FALSE(reader.hidesPage(30));
    ax->programs[30] = {5, "", "com.google.Chrome"};
    EXPECT_TRUE(reader.hidesPage(30));
}

TEST(ScreenreaderPages, ReusedProcessIdGetsAFreshAnswer) {
    auto ax = std::make_shared<FakeAX>();
    Screenreader reader(ax, std::make_shared<test::ManualClock>());
    ax->programs[40] = {1000, "", "com.google.Chrome"};
    EXPECT_TRUE(reader.hidesPage(40));
    // The browser ended and a text editor got its process id.
    ax->programs[40] = {2000, "/usr/bin", "mousepad"};
    EXPECT_FALSE(reader.hidesPage(40));
    ax->programs[40] = {3000, "", "com.brave.Browser"};
    EXPECT_TRUE(reader.hidesPage(40));
}

TEST(ScreenreaderPages, AnswersFromManyThreads) {
    auto ax = std::make_shared<FakeAX>();
    Screenreader reader(ax, std::make_shared<test::ManualClock>());
    ax->programs[50] = {1, "", "com.brave.Browser"};
    std::atomic<int> yes{0};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(QThread::create([&] {
            for (int j = 0; j < 100; ++j)
                yes += reader.hidesPage(50) ? 1 : 0;
        }));
    for (auto& t : threads)
        t->start();
    for (auto& t : threads)
        t->wait();
    EXPECT_EQ(yes.load(), 800);
}

// What an open menu covers cannot be reached and is left out: wholly covered with what lies
// below it, with its middle covered not listed; beside the menu all stays.
TEST(Screenreader, WhatAnOpenMenuCoversIsLeftOut) {
    Program p;
    auto menu = p.make("AXMenu", QRectF(150, 80, 200, 100));
    menu->add(p.make("AXMenuItem", QRectF(150, 80, 200, 50), "Copy"));
    menu->add(p.make("AXMenuItem", QRectF(150, 130, 200, 50), "Paste"));
    p.app->add(menu);
    auto toolbar = p.make("AXToolbar", QRectF(100, 80, 800, 40));
    auto under = p.make("AXButton", QRectF(160, 85, 40, 30), "Under");
    under->add(p.make("AXButton", QRectF(600, 300, 40, 30), "Below the covered one"));
    toolbar->add(under);
    toolbar->add(p.make("AXButton", QRectF(320, 85, 60, 30), "Middle covered"));
    toolbar->add(p.make("AXButton", QRectF(500, 85, 40, 30), "Beside"));
    p.window->add(toolbar);
    EXPECT_EQ(labels(p.read().list), (QStringList{"menuitem:Copy", "menuitem:Paste", "button:Beside"}));
}

// An open menu the window holds under the button that opened it is listed first, unclipped by
// the window, and what it covers is left out, whether the walk came upon it before or after.
TEST(Screenreader, OpenMenuInsideTheWindowIsListedFirstAndCovers) {
    Program p;
    auto actions = p.make("AXButton", QRectF(150, 60, 100, 30), "Actions");
    actions->put("AXExpanded", true);
    actions->add(p.make("AXImage", QRectF(150, 60, 20, 30), "Not a menu"));
    auto menu = p.make("AXMenu", QRectF(150, 90, 200, 600));
    menu->add(p.make("AXMenuItem", QRectF(150, 90, 200, 50), "Copy"));
    menu->add(p.make("AXMenuItem", QRectF(150, 620, 200, 50), "Below the window"));
    actions->add(menu);
    auto group = p.make("AXGroup", QRectF(100, 50, 800, 600));
    group->add(p.make("AXButton", QRectF(170, 230, 40, 30), "Covered after"));
    p.window->add(p.make("AXButton", QRectF(160, 200, 40, 30), "Covered before"));
    p.window->add(actions);
    p.window->add(p.make("AXButton", QRectF(500, 200, 40, 30), "Beside"));
    p.window->add(group);
    EXPECT_EQ(labels(p.read().list),
              (QStringList{"menuitem:Copy", "menuitem:Below the window", "button:Actions", "button:Beside"}));
}

// What the walk sees marked focused is the focus, and the program is not asked: of several, the
// field wins over Qt's current tab, and without a field the innermost (a terminal's unlisted
// area), not the tab above it.
TEST(Screenreader, FocusIsWhatTheWalkSeesMarked) {
    for (const bool withField : {true, false}) {
        SCOPED_TRACE(withField ? "a field" : "no field");
        Program p;
        auto tab = p.make("AXTab", QRectF(100, 60, 100, 20), "Shell");
        tab->put("AXFocused", true);
        auto area = p.make("AXGroup", QRectF(100, 80, 800, 500));
        area->put("AXFocused", true);
        auto inner = p.make(withField ? "AXTextArea" : "AXGroup", QRectF(100, 80, 800, 500), "Text");
        inner->put("AXFocused", true);
        area->add(inner);
        p.window->add(tab);
        p.window->add(area);
        // The program would name another element: it is not asked.
        auto elsewhere = p.make("AXTextField", QRectF(500, 60, 100, 20), "Elsewhere");
        p.window->add(elsewhere);
        p.focus(elsewhere);
        const auto list = p.read().list;
        QStringList focused;
        for (const Element& e : list)
            if (e.focused)
                focused << e.label;
        EXPECT_EQ(focused, withField ? QStringList{"Text"} : QStringList{}) << labels(list).join(", ").toStdString();
    }
}

// Greyed-out elements are marked, and what switches on and off says how it is.
TEST(Screenreader, DisabledAndSwitchedStatesAreTold) {
    struct Case {
        std::optional<bool> enabled;
        std::optional<QString> mark;
        bool listedEnabled;
        Toggle toggle;
    } cases[] = {
        {std::nullopt, std::nullopt, true, Toggle::none},
        {true, std::nullopt, true, Toggle::none},
        {false, std::nullopt, false, Toggle::none},
        {true, QString(), true, Toggle::off},
        {false, QString::fromUtf8("✓"), false, Toggle::on},
    };
    for (const Case& c : cases) {
        Program p;
        auto button = p.make("AXButton", QRectF(120, 60, 100, 20), "Bold");
        if (c.enabled)
            button->put("AXEnabled", *c.enabled);
        if (c.mark)
            button->put("AXMenuItemMarkChar", *c.mark);
        p.window->add(button);
        const auto list = p.read().list;
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].enabled, c.listedEnabled);
        EXPECT_EQ(list[0].toggle, c.toggle);
    }
}

// Of a long list of children in their order on the screen, only those inside what shows are
// read, found by bisection: scrolled to its middle, the page's visible part is listed, and the
// nodes read are bounded by it.
TEST(Screenreader, LongPageScrolledDownListsWhatIsOnTheScreen) {
    // 2,000 links in a page scrolled to the middle, of one height or of uneven ones; a few
    // without a place. Listed: exactly those that show, in order.
    struct Case {
        const char* name;
        std::function<qreal(int)> height;
        std::function<bool(int)> placed;
    };
    const QList<Case> cases{
        {"one height", [](int) { return 20.0; }, [](int) { return true; }},
        {"uneven heights", [](int i) { return qreal(4 + (i * 37) % 41); }, [](int) { return true; }},
        {"growing heights", [](int i) { return 2.0 + i / 40.0; }, [](int) { return true; }},
        {"some without a place", [](int) { return 20.0; }, [](int i) { return i % 97 != 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        auto scroll = p.make("AXScrollArea", QRectF(100, 50, 800, 600));
        auto page = p.make("AXWebArea", QRectF(100, 50, 800, 600));
        // Link 1000 starts at the top of the window.
        std::vector<qreal> tops(2001, 0.0);
        for (int i = 1; i <= 2000; ++i)
            tops[i] = tops[i - 1] + c.height(i - 1);
        QStringList shown;
        for (int i = 0; i < 2000; ++i) {
            const QRectF frame(110, 50 + tops[i] - tops[1000], 300, c.height(i));
            auto link = p.make("AXLink", c.placed(i) ? frame : QRectF(), QString("link %1").arg(i));
            page->add(link);
            if (c.placed(i) && frame.bottom() - 50 >= 3 && 650 - frame.top() >= 3 && frame.height() >= 3)
                shown << QString("link:link %1").arg(i);
        }
        scroll->add(page);
        p.window->add(scroll);
        const auto reading = p.read();
        QStringList listed = labels(reading.list);
        // A link without a place is listed where the walk meets it (at its parent's place).
        listed.removeIf([&](const QString& l) { return !c.placed(l.section(' ', -1).toInt()); });
        EXPECT_EQ(listed.join(", ").toStdString(), shown.join(", ").toStdString());
        EXPECT_LT(p.ax->touched(), 50 + shown.size()) << "the links shown, the probes and the containers";
        EXPECT_TRUE(reading.pageListed);
    }
}

// A long toolbar keeps the buttons it has no room for at its corner without area, between the
// shown ones: they are no place for the bisection, and every shown button is listed.
TEST(Screenreader, LongToolbarWithHiddenButtonsListsEveryShownOne) {
    Program p;
    auto toolbar = p.make("AXToolbar", QRectF(100, 80, 800, 40));
    QStringList shown;
    for (int i = 0; i < 66; ++i) {
        const bool hidden = i % 3 == 0;
        auto button = p.make("AXButton", QRectF(100 + i * 10, 82, 10, 36), QString("b%1").arg(i));
        if (hidden)
            button->frame(100, 80, 0, 0);
        toolbar->add(button);
        if (!hidden)
            shown << QString("button:b%1").arg(i);
    }
    p.window->add(toolbar);
    EXPECT_EQ(labels(p.read().list), shown);
}

// A large part of the window in which nothing is listed (a canvas, an icon view) is told, once
// the walk went through the whole window.
TEST(Screenreader, LargeAreaWithNothingListedIsTold) {
    {
        Program p;
        auto canvas = p.make("AXGroup", QRectF(100, 100, 800, 400));
        canvas->add(p.make("AXGroup", QRectF(120, 120, 700, 300)));
        p.window->add(canvas);
        p.window->add(p.make("AXButton", QRectF(120, 520, 60, 20), "OK"));
        const auto reading = p.read();
        ASSERT_TRUE(reading.undescribed);
        EXPECT_EQ(*reading.undescribed, QRectF(100, 100, 800, 400));
        EXPECT_FALSE(reading.pageListed);
    }
    {
        // Described: a button inside it.
        Program p;
        auto area = p.make("AXGroup", QRectF(100, 100, 800, 400));
        area->add(p.make("AXButton", QRectF(200, 200, 60, 20), "Inside"));
        p.window->add(area);
        EXPECT_FALSE(p.read().undescribed);
    }
    {
        // The walk ended at the limit: nothing is known of the rest.
        Program p;
        p.window->add(p.make("AXButton", QRectF(120, 60, 60, 20), "First"));
        p.window->add(p.make("AXGroup", QRectF(100, 100, 800, 400)));
        EXPECT_FALSE(p.read(1).undescribed);
    }
}

TEST(Screenreader, CellTextsAreNotRepeated) {
    Program p;
    auto row = p.make("AXRow", QRectF(100, 100, 600, 20));
    auto cell = p.make("AXCell", QRectF(100, 100, 200, 20), "Places");
    auto text = p.make("AXStaticText", QRectF(100, 100, 200, 20));
    text->put("AXValue", "Places");
    cell->add(text);
    row->add(cell);
    p.window->add(row);
    const auto list = p.read().list;
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].label, "Places");
}

// A web page's paragraph is its text, once, though the browser has its words as a text inside
// it too; its links are listed after it.
TEST(Screenreader, ParagraphIsListedOnceWithItsLinks) {
    Program p;
    auto paragraph = p.make("AXStaticText", QRectF(120, 60, 400, 20));
    paragraph->put("AXValue", "Read the terms first.");
    auto words = p.make("AXStaticText", QRectF(120, 60, 300, 20));
    words->put("AXValue", "Read the terms first.");
    paragraph->add(words);
    paragraph->add(p.make("AXLink", QRectF(200, 60, 40, 20), "terms"));
    p.window->add(paragraph);
    EXPECT_EQ(labels(p.read().list), (QStringList{"text:Read the terms first.", "link:terms"}));
}
