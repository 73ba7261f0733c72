/*
 * Checks AXNode against elements held in memory by FakeAX: a test makes an element, fills its
 * attributes or switches, takes a node from it and reads or writes through that node. What cannot
 * be read shows as absence (no value, an empty list or false) and not as an error. The node holds
 * a reference to the element, so a write through it is seen by the next read.
 */
#include "MacKit/AXNode.h"
#include "MacKit/fake/FakeAX.h"

#include <gtest/gtest.h>

using namespace tuvela;
using fake::FakeAX;

TEST(AXNode, TypedReadsReadOtherTypesAsAbsence) {
    FakeAX ax;
    auto e = ax.make("AXButton");
    auto child = ax.make("AXStaticText");
    // AXValue is the integer 1 so that the same attribute can show that neither text nor Bool is
    // converted from a number.
    e->put("AXTitle", "OK").put("AXEnabled", true).put("AXValue", 1).put("AXParent", child->node());
    e->add(child);
    const AXNode n = e->node();

    EXPECT_EQ(n.string("AXTitle"), "OK");
    EXPECT_FALSE(n.string("AXValue")) << "a number is not a text";
    EXPECT_TRUE(n.boolean("AXEnabled"));
    EXPECT_FALSE(n.boolean("AXValue")) << "the number 1 is not a Bool";
    EXPECT_FALSE(n.boolean("AXMissing"));
    EXPECT_EQ(n.node("AXParent"), AXNode(child));
    EXPECT_FALSE(n.node("AXTitle"));
    EXPECT_EQ(n.nodes("AXChildren").size(), 1);
    EXPECT_TRUE(n.nodes("AXTitle").isEmpty());
    EXPECT_EQ(n.role(), "AXButton");
    // A default node has no element behind it, and reading it is still allowed.
    EXPECT_EQ(AXNode().role(), "");
    EXPECT_FALSE(AXNode().boolean("AXFocused"));
}

TEST(AXNode, FrameNeedsBothPositionAndSize) {
    FakeAX ax;
    auto e = ax.make("AXButton");
    EXPECT_FALSE(e->node().frame());
    e->put("AXPosition", QPointF(10, 20));
    EXPECT_FALSE(e->node().frame());
    e->put("AXSize", "30x40");
    EXPECT_FALSE(e->node().frame()) << "a size that is not a size value";
    // Only now are both parts present with the right types, giving origin (10, 20) and size 30 by
    // 40.
    e->put("AXSize", QSizeF(30, 40));
    EXPECT_EQ(e->node().frame(), QRectF(10, 20, 30, 40));
}

TEST(AXNode, EditableRolesAndEditableWebAreas) {
    FakeAX ax;
    struct Case {
        QString role;
        bool selectedTextSettable;
        bool editable;
    } cases[] = {
        {"AXTextField", false, true}, {"AXTextArea", false, true},  {"AXComboBox", false, true},
        {"AXSearchField", false, true}, {"AXGroup", true, true},    {"AXGroup", false, false},
        {"AXButton", true, false},     {"AXStaticText", false, false},
    };
    for (const auto& c : cases) {
        auto e = ax.make(c.role);
        // A writable selection makes a group editable, as in an editable web area, but does not do
        // so for a button.
        if (c.selectedTextSettable)
            e->writable.insert("AXSelectedText");
        EXPECT_EQ(e->node().isEditable(), c.editable) << c.role.toStdString();
    }
}

TEST(AXNode, ManyAlwaysGivesOneEntryPerName) {
    FakeAX ax;
    auto e = ax.make("AXButton");
    e->put("AXTitle", "OK");
    // Results are matched to names by position: AXTitle is second, so its value is at index 1. A
    // missing attribute keeps an empty slot, since leaving it out would shift those after it.
    const QStringList names{"AXRole", "AXTitle", "AXDescription", "AXValue", "AXPosition", "AXSize",
                            "AXChildren", "AXPlaceholderValue", "AXHelp", "AXVisibleChildren", "AXSubrole"};
    auto values = e->node().many(names);
    ASSERT_EQ(values.size(), 11);
    EXPECT_EQ(*values[1]->as<QString>(), "OK");
    EXPECT_FALSE(values[2]);

    // An element that stops answering loses even its title, but the list keeps its eleven slots.
    e->answers = false;
    values = e->node().many(names);
    ASSERT_EQ(values.size(), 11);
    for (const auto& v : values)
        EXPECT_FALSE(v);
    EXPECT_EQ(AXNode().many(names).size(), 11);
}

TEST(AXNode, WritesAndActionsReportSuccess) {
    FakeAX ax;
    auto e = ax.make("AXTextField");
    e->writable.insert("AXValue");
    e->actions << "AXPress";
    const AXNode n = e->node();
    EXPECT_TRUE(n.settable("AXValue"));
    EXPECT_FALSE(n.settable("AXFocused"));
    EXPECT_TRUE(n.set("AXValue", "new"));
    EXPECT_EQ(n.string("AXValue"), "new");
    // AXFocused was not made writable, so the write is refused and says so.
    EXPECT_FALSE(n.set("AXFocused", true));
    EXPECT_TRUE(n.perform("AXPress"));
    EXPECT_FALSE(n.perform("AXShowMenu"));
    // The refused AXShowMenu must not have reached the element's record.
    EXPECT_EQ(e->performed, QStringList{"AXPress"});
}

TEST(AXNode, CopiesShareTheElementAndEqualityFollowsIdentity) {
    FakeAX ax;
    auto e = ax.make("AXButton");
    auto other = ax.make("AXButton");
    auto alias = ax.make("AXButton");
    // Two separate objects now stand for one element, so equality cannot be a comparison of
    // pointers. It is checked from both sides.
    alias->alias = e;
    const AXNode a = e->node();
    const AXNode copy = a;
    EXPECT_EQ(copy.ref, a.ref);
    EXPECT_EQ(a, copy);
    EXPECT_FALSE(a == AXNode(other));
    EXPECT_EQ(a, AXNode(alias));
    EXPECT_EQ(AXNode(alias), a);
    EXPECT_FALSE(a == AXNode());
}
