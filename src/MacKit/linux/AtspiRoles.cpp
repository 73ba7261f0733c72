#include "MacKit/linux/AtspiRoles.h"

namespace tuvela::atspi {

bool isMenuRole(AtspiRole role) {
    return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU;
}

bool isMenuEntry(AtspiRole role) {
    switch (role) {
    case ATSPI_ROLE_MENU_ITEM: case ATSPI_ROLE_CHECK_MENU_ITEM: case ATSPI_ROLE_RADIO_MENU_ITEM: case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_SEPARATOR:
        return true;
    default: return false;
    }
}

RoleNeeds roleNeeds(AtspiRole role) {
    switch (role) {
    case ATSPI_ROLE_COMBO_BOX: case ATSPI_ROLE_ENTRY: case ATSPI_ROLE_SPIN_BUTTON: case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_TOGGLE_BUTTON:
        return RoleNeeds::states;
    case ATSPI_ROLE_PAGE_TAB: return RoleNeeds::place;
    case ATSPI_ROLE_MENU: case ATSPI_ROLE_MENU_ITEM: return RoleNeeds::parent;
    case ATSPI_ROLE_LABEL: case ATSPI_ROLE_SECTION: return RoleNeeds::children;
    default: return RoleNeeds::nothing;
    }
}

QString axRoleOf(AtspiRole role, const RoleFacts& facts) {
    QString out;
    switch (role) {
    case ATSPI_ROLE_APPLICATION: out = "AXApplication"; break;
    case ATSPI_ROLE_FRAME: case ATSPI_ROLE_WINDOW: case ATSPI_ROLE_DIALOG: case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER: case ATSPI_ROLE_COLOR_CHOOSER: case ATSPI_ROLE_FONT_CHOOSER:
        out = "AXWindow"; break;
    case ATSPI_ROLE_PUSH_BUTTON: out = "AXButton"; break;
    // An expander is a toggle that holds what it shows (a dialog's further options): it is walked
    // into, where a button is a leaf.
    case ATSPI_ROLE_TOGGLE_BUTTON: out = facts.expandable ? "AXDisclosureTriangle" : "AXButton"; break;
    case ATSPI_ROLE_PUSH_BUTTON_MENU: out = "AXMenuButton"; break;
    case ATSPI_ROLE_CHECK_BOX: out = "AXCheckBox"; break;
    case ATSPI_ROLE_RADIO_BUTTON: out = "AXRadioButton"; break;
    case ATSPI_ROLE_COMBO_BOX: out = facts.editable ? "AXComboBox" : "AXPopUpButton"; break;
    case ATSPI_ROLE_PASSWORD_TEXT: out = "AXTextField"; break;
    // Text that cannot be edited is shown text, as a label is.
    case ATSPI_ROLE_ENTRY: case ATSPI_ROLE_SPIN_BUTTON:
        out = facts.editable ? "AXTextField" : "AXStaticText"; break;
    case ATSPI_ROLE_TEXT:
        out = !facts.editable      ? "AXStaticText"
              : facts.singleLine ? "AXTextField"
                                                         : "AXTextArea";
        break;
    case ATSPI_ROLE_TERMINAL: out = "AXTextArea"; break;
    case ATSPI_ROLE_LINK: out = "AXLink"; break;
    // Qt's menu titles are items of the menu bar.
    case ATSPI_ROLE_MENU_ITEM: out = facts.parent == ATSPI_ROLE_MENU_BAR ? "AXMenuBarItem" : "AXMenuItem"; break;
    case ATSPI_ROLE_CHECK_MENU_ITEM: case ATSPI_ROLE_RADIO_MENU_ITEM: case ATSPI_ROLE_TEAROFF_MENU_ITEM:
        out = "AXMenuItem"; break;
    case ATSPI_ROLE_MENU:
        // A menu is a title in the menu bar, an item that opens a submenu, or a popup.
        out = !facts.parent                         ? "AXMenu"
              : *facts.parent == ATSPI_ROLE_MENU_BAR ? "AXMenuBarItem"
              : isMenuRole(*facts.parent)            ? "AXMenuItem"
                                                     : "AXMenu";
        break;
    case ATSPI_ROLE_POPUP_MENU: out = "AXMenu"; break;
    case ATSPI_ROLE_MENU_BAR: out = "AXMenuBar"; break;
    case ATSPI_ROLE_PAGE_TAB:
        // A notebook that hides its tabs reports them without a place.
        out = facts.placed ? "AXTab" : "AXGroup"; break;
    case ATSPI_ROLE_PAGE_TAB_LIST: out = "AXTabGroup"; break;
    case ATSPI_ROLE_SLIDER: out = "AXSlider"; break;
    case ATSPI_ROLE_SCROLL_BAR: out = "AXScrollBar"; break;
    case ATSPI_ROLE_TABLE_ROW: case ATSPI_ROLE_LIST_ITEM: case ATSPI_ROLE_TREE_ITEM: out = "AXRow"; break;
    case ATSPI_ROLE_TABLE_CELL: out = "AXCell"; break;
    case ATSPI_ROLE_TABLE: case ATSPI_ROLE_TREE_TABLE: out = "AXTable"; break;
    case ATSPI_ROLE_TREE: out = "AXOutline"; break;
    case ATSPI_ROLE_LIST: case ATSPI_ROLE_LIST_BOX: out = "AXList"; break;
    // A label around other elements (a web page's <label> holding its field) is a group of them.
    case ATSPI_ROLE_LABEL: out = facts.holds ? "AXGroup" : "AXStaticText"; break;
    case ATSPI_ROLE_STATIC: case ATSPI_ROLE_CAPTION: case ATSPI_ROLE_ACCELERATOR_LABEL:
        out = "AXStaticText"; break;
    case ATSPI_ROLE_HEADING: out = "AXHeading"; break;
    // A web page's paragraph is its text, with what is embedded in it (links) inside; a section
    // (a division of the page) holding nothing but text is that text.
    case ATSPI_ROLE_PARAGRAPH: out = "AXStaticText"; break;
    case ATSPI_ROLE_SECTION: out = facts.holds ? "AXGroup" : "AXStaticText"; break;
    case ATSPI_ROLE_IMAGE: case ATSPI_ROLE_ICON: case ATSPI_ROLE_DESKTOP_ICON: out = "AXImage"; break;
    case ATSPI_ROLE_SCROLL_PANE: out = "AXScrollArea"; break;
    case ATSPI_ROLE_TOOL_BAR: out = "AXToolbar"; break;
    case ATSPI_ROLE_PROGRESS_BAR: case ATSPI_ROLE_LEVEL_BAR: out = "AXProgressIndicator"; break;
    case ATSPI_ROLE_SPLIT_PANE: out = "AXSplitGroup"; break;
    case ATSPI_ROLE_DOCUMENT_WEB: case ATSPI_ROLE_DOCUMENT_FRAME: out = "AXWebArea"; break;
    case ATSPI_ROLE_SEPARATOR: out = "AXSplitter"; break;
    case ATSPI_ROLE_INVALID: out = QString(); break;
    default: out = "AXGroup"; break;
    }
    return out;
}

std::optional<AtspiStateType> stateOf(const QString& attribute) {
    if (attribute == QLatin1String("AXFocused"))
        return ATSPI_STATE_FOCUSED;
    if (attribute == QLatin1String("AXSelected"))
        return ATSPI_STATE_SELECTED;
    if (attribute == QLatin1String("AXExpanded"))
        return ATSPI_STATE_EXPANDED;
    if (attribute == QLatin1String("AXEnabled"))
        return ATSPI_STATE_ENABLED;
    return std::nullopt;
}

} // namespace tuvela::atspi
