#include "MacKit/linux/AtspiRoles.h"
#include "MacKit/linux/AtspiText.h"
#include "MacKit/linux/TextOffsets.h"

#include <gtest/gtest.h>

namespace tuvela::atspi {
namespace {

// The AX vocabulary the model reads, from the AT-SPI role and the few facts that decide it.
TEST(AtspiRoles, TranslateIntoTheAXVocabulary) {
    RoleFacts plain;
    RoleFacts editable;
    editable.editable = true;
    RoleFacts singleLine = editable;
    singleLine.singleLine = true;
    RoleFacts placed;
    placed.placed = true;
    RoleFacts inMenuBar;
    inMenuBar.parent = ATSPI_ROLE_MENU_BAR;
    RoleFacts inMenu;
    inMenu.parent = ATSPI_ROLE_POPUP_MENU;
    RoleFacts inPanel;
    inPanel.parent = ATSPI_ROLE_PANEL;
    RoleFacts holding;
    holding.holds = true;
    RoleFacts expandable;
    expandable.expandable = true;
    struct Case {
        AtspiRole role;
        RoleFacts facts;
        const char* ax;
    };
    const Case cases[] = {
        {ATSPI_ROLE_APPLICATION, plain, "AXApplication"},
        {ATSPI_ROLE_FRAME, plain, "AXWindow"},
        {ATSPI_ROLE_DIALOG, plain, "AXWindow"},
        {ATSPI_ROLE_FILE_CHOOSER, plain, "AXWindow"},
        {ATSPI_ROLE_PUSH_BUTTON, plain, "AXButton"},
        {ATSPI_ROLE_TOGGLE_BUTTON, plain, "AXButton"},
        {ATSPI_ROLE_TOGGLE_BUTTON, expandable, "AXDisclosureTriangle"},
        {ATSPI_ROLE_PUSH_BUTTON_MENU, plain, "AXMenuButton"},
        {ATSPI_ROLE_CHECK_BOX, plain, "AXCheckBox"},
        {ATSPI_ROLE_COMBO_BOX, plain, "AXPopUpButton"},
        {ATSPI_ROLE_COMBO_BOX, editable, "AXComboBox"},
        {ATSPI_ROLE_PASSWORD_TEXT, plain, "AXTextField"},
        {ATSPI_ROLE_ENTRY, plain, "AXStaticText"},
        {ATSPI_ROLE_ENTRY, editable, "AXTextField"},
        {ATSPI_ROLE_SPIN_BUTTON, editable, "AXTextField"},
        {ATSPI_ROLE_TEXT, plain, "AXStaticText"},
        {ATSPI_ROLE_TEXT, editable, "AXTextArea"},
        {ATSPI_ROLE_TEXT, singleLine, "AXTextField"},
        {ATSPI_ROLE_TERMINAL, plain, "AXTextArea"},
        {ATSPI_ROLE_MENU, plain, "AXMenu"},
        {ATSPI_ROLE_MENU, inMenuBar, "AXMenuBarItem"},
        {ATSPI_ROLE_MENU, inMenu, "AXMenuItem"},
        {ATSPI_ROLE_MENU, inPanel, "AXMenu"},
        {ATSPI_ROLE_MENU_ITEM, plain, "AXMenuItem"},
        {ATSPI_ROLE_MENU_ITEM, inMenu, "AXMenuItem"},
        {ATSPI_ROLE_MENU_ITEM, inMenuBar, "AXMenuBarItem"},  // a Qt menu title
        {ATSPI_ROLE_CHECK_MENU_ITEM, plain, "AXMenuItem"},
        {ATSPI_ROLE_POPUP_MENU, plain, "AXMenu"},
        {ATSPI_ROLE_PAGE_TAB, plain, "AXGroup"},
        {ATSPI_ROLE_PAGE_TAB, placed, "AXTab"},
        {ATSPI_ROLE_LIST_ITEM, plain, "AXRow"},
        {ATSPI_ROLE_TREE_TABLE, plain, "AXTable"},
        {ATSPI_ROLE_LABEL, plain, "AXStaticText"},
        {ATSPI_ROLE_LABEL, holding, "AXGroup"},  // a web page's <label> around its field
        {ATSPI_ROLE_STATIC, holding, "AXStaticText"},
        {ATSPI_ROLE_DOCUMENT_WEB, plain, "AXWebArea"},
        {ATSPI_ROLE_PARAGRAPH, plain, "AXStaticText"},
        {ATSPI_ROLE_PARAGRAPH, holding, "AXStaticText"},  // a paragraph with its links
        {ATSPI_ROLE_SECTION, plain, "AXStaticText"},     // a division of a page holding only text
        {ATSPI_ROLE_SECTION, holding, "AXGroup"},
        {ATSPI_ROLE_SEPARATOR, plain, "AXSplitter"},
        {ATSPI_ROLE_PANEL, plain, "AXGroup"},
        {ATSPI_ROLE_FILLER, plain, "AXGroup"},
        {ATSPI_ROLE_INVALID, plain, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(axRoleOf(c.role, c.facts), QString::fromLatin1(c.ax)) << atspi_role_get_name(c.role);
}

// Only the roles whose translation reads a fact ask for it, so other elements cost no request.
TEST(AtspiRoles, OnlyTheRolesThatDependOnAFactReadIt) {
    EXPECT_EQ(roleNeeds(ATSPI_ROLE_TEXT), RoleNeeds::states);
    EXPECT_EQ(roleNeeds(ATSPI_ROLE_COMBO_BOX), RoleNeeds::states);
    EXPECT_EQ(roleNeeds(ATSPI_ROLE_PAGE_TAB), RoleNeeds::place);
    EXPECT_EQ(roleNeeds(ATSPI_ROLE_MENU), RoleNeeds::parent);
    EXPECT_EQ(roleNeeds(ATSPI_ROLE_MENU_ITEM), RoleNeeds::parent);
    EXPECT_EQ(roleNeeds(ATSPI_ROLE_CHECK_MENU_ITEM), RoleNeeds::nothing);
    EXPECT_EQ(roleNeeds(ATSPI_ROLE_LABEL), RoleNeeds::children);
    EXPECT_EQ(roleNeeds(ATSPI_ROLE_SECTION), RoleNeeds::children);
    EXPECT_EQ(roleNeeds(ATSPI_ROLE_PUSH_BUTTON), RoleNeeds::nothing);
    EXPECT_EQ(roleNeeds(ATSPI_ROLE_PASSWORD_TEXT), RoleNeeds::nothing);

    EXPECT_EQ(stateOf("AXFocused"), ATSPI_STATE_FOCUSED);
    EXPECT_EQ(stateOf("AXSelected"), ATSPI_STATE_SELECTED);
    EXPECT_EQ(stateOf("AXExpanded"), ATSPI_STATE_EXPANDED);
    EXPECT_EQ(stateOf("AXEnabled"), ATSPI_STATE_ENABLED);
    EXPECT_EQ(stateOf("AXValue"), std::nullopt);
}

// AX ranges count UTF-16 units, AT-SPI counts characters: a surrogate pair is one of them.
TEST(AtspiRoles, TextOffsetsCountASurrogatePairOnce) {
    const QString text = QString::fromUtf8("a\xF0\x9F\x98\x80" "b"); // a, an emoji (two units), b
    EXPECT_EQ(toCharacters(text, 0), 0);
    EXPECT_EQ(toCharacters(text, 1), 1);
    EXPECT_EQ(toCharacters(text, 3), 2);
    EXPECT_EQ(toCharacters(text, 4), 3);
    EXPECT_EQ(toCharacters(text, 99), 3);
    EXPECT_EQ(toUnits(text, 2), 3);
    EXPECT_EQ(toUnits(text, 3), 4);
    EXPECT_EQ(toUnits(text, 99), 4);
}

// Names and descriptions as they read: Qt's rich-text tooltips as plain text, a web page's embedded
// elements (U+FFFC) gone; text that only looks a little like markup stays as it is.
TEST(AtspiRoles, NamesReadAsPlainText) {
    const QString object = QString(QChar(0xFFFC));
    struct Case {
        QString given;
        QString read;
    } cases[] = {
        {"Save", "Save"},
        {"  Quit      ", "Quit"},
        {"Password " + object, "Password"},
        {"Read the " + object + " first.", "Read the  first."},
        {"<p style='white-space:pre'>Calculate number of words\n(For huge texts, this may be CPU-intensive.)</p>",
         "Calculate number of words\n(For huge texts, this may be CPU-intensive.)"},
        {"<b>Bold</b> &amp; <i>plain</i>", "Bold & plain"},
        {"<html><body><p>One</p><p>Two&nbsp;three&#33; &#x263A;</p></body></html>",
         QString::fromUtf8("One\nTwo three! \u263A")},
        {"<qt>Line<br>next</qt>", "Line\nnext"},
        {"<none>", "<none>"},
        {"a < b > c", "a < b > c"},
        {"<unnamed item>", "<unnamed item>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plainName(c.given).toStdString(), c.read.toStdString()) << c.given.toStdString();
    // The selection keeps its spaces; only the embedded elements go.
    EXPECT_EQ(withoutObjects(" a" + object + "b "), " ab ");
}

// GTK 4's names: a type name names nothing, a key's name doubled by its label's is said once.
TEST(AtspiRoles, Gtk4NamesReadAsTheOwnerSeesThem) {
    const std::pair<QString, QString> cases[] = {
        {"GtkTextView", ""},   {"AdwGizmo", ""},      {"GtkSourceView", ""}, {"7 7", "7"},
        {"Undo", "Undo"},      {"Gtk", "Gtk"},        {"HistoryView", "HistoryView"},
        {"ab ab", "ab"},       {"ab abc", "ab abc"},  {"1 2", "1 2"},        {"", ""},
    };
    for (const auto& [given, read] : cases)
        EXPECT_EQ(gtk4Name(given).toStdString(), read.toStdString()) << given.toStdString();
}

} // namespace
} // namespace tuvela::atspi
