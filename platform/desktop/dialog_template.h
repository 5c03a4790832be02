#pragma once
// Dialog templates as data: a dialog's caption, size and font and a table of
// its controls (id, kind, text, position and size in dialog units, style).
// Programs write these tables under apps/; BuildDialogControls (dialog_builder.h)
// and TemplateDialog (template_dialog.h) turn them into widgets.
//
// Dialog units follow the dialog's font: 4 horizontal units are the font's
// average character width, 8 vertical units its character height.

#include <cstdint>
#include <span>

class QFont;

namespace platform {

enum class ControlKind {
    Static,        // text label
    GroupBox,      // frame with a title around other controls
    PushButton,
    DefPushButton, // the button Enter presses
    CheckBox,
    RadioButton,
    Edit,          // single-line unless style::MultiLine
    ComboBox,      // drop-down (editable) unless style::DropDownList
    ListBox,
    Slider,
    Progress,
    Spin,          // up-down arrows, usually attached to the edit before it
    Tab,           // tab strip with a display area for pages
    TreeView,
    ListView,      // rows of columns, as a report view
    Custom,        // an empty place the dialog fills with a widget of its own
};

// Style bits. Bits that do not apply to a control's kind are ignored.
namespace style {
inline constexpr std::uint32_t Disabled = 1u << 0;
inline constexpr std::uint32_t Hidden = 1u << 1;
inline constexpr std::uint32_t Group = 1u << 2;        // starts a new group (radio buttons)
inline constexpr std::uint32_t Border = 1u << 3;       // thin frame (statics, custom places)
inline constexpr std::uint32_t Sunken = 1u << 4;       // sunken frame (statics, custom places)
inline constexpr std::uint32_t AlignCenter = 1u << 5;  // text centred (statics, edits)
inline constexpr std::uint32_t AlignRight = 1u << 6;   // text right (statics, edits); spin at its buddy's right edge
inline constexpr std::uint32_t VCenter = 1u << 7;      // static text centred vertically
inline constexpr std::uint32_t MultiLine = 1u << 8;    // edit
inline constexpr std::uint32_t ReadOnly = 1u << 9;     // edit
inline constexpr std::uint32_t Number = 1u << 10;      // edit accepting digits only
inline constexpr std::uint32_t Password = 1u << 11;    // edit
inline constexpr std::uint32_t WantReturn = 1u << 12;  // multi-line edit keeps Enter instead of pressing the default button
inline constexpr std::uint32_t HScroll = 1u << 13;     // multi-line edit without word wrap
inline constexpr std::uint32_t ThreeState = 1u << 14;  // check box
inline constexpr std::uint32_t DropDownList = 1u << 15; // combo box without an edit field
inline constexpr std::uint32_t Sorted = 1u << 16;      // combo box, list box: AddString keeps the order
inline constexpr std::uint32_t MultiSelect = 1u << 17; // list box: click toggles
inline constexpr std::uint32_t ExtendedSelect = 1u << 18; // list box: Shift and Ctrl extend
inline constexpr std::uint32_t Vertical = 1u << 19;    // slider, progress bar
inline constexpr std::uint32_t AutoTicks = 1u << 20;   // slider
inline constexpr std::uint32_t AutoBuddy = 1u << 21;   // spin: attached to the control before it
inline constexpr std::uint32_t SetBuddyInt = 1u << 22; // spin: shows its position in its buddy
inline constexpr std::uint32_t ArrowKeys = 1u << 23;   // spin: Up and Down in the buddy step it
inline constexpr std::uint32_t HasButtons = 1u << 24;  // tree view
inline constexpr std::uint32_t HasLines = 1u << 25;    // tree view
inline constexpr std::uint32_t LinesAtRoot = 1u << 26; // tree view
inline constexpr std::uint32_t CheckBoxes = 1u << 27;  // tree view, list view
inline constexpr std::uint32_t SingleSel = 1u << 28;   // list view
inline constexpr std::uint32_t NoColumnHeader = 1u << 29; // list view
} // namespace style

struct DialogControl {
    int id;
    ControlKind kind;
    const char* text; // UTF-8; nullptr or "" for none
    int x;
    int y;
    int cx;
    int cy;
    std::uint32_t style = 0;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int cx; // client size in dialog units
    int cy;
    const char* fontFace; // nullptr: the application font
    int fontPointSize;    // 0: the application font's size
    std::span<const DialogControl> controls;
    bool child = false; // a page placed inside another window, without frame
};

// Converts dialog units to pixels for one font, rounding as the platform's
// dialog manager does.
struct DialogUnits {
    int baseX = 0; // average character width in pixels
    int baseY = 0; // character height in pixels

    static DialogUnits FromFont(const QFont& font);
    int ToPixelsX(int units) const;
    int ToPixelsY(int units) const;
};

// The dialog font of a template: its face when installed, otherwise the
// installed Japanese face of the same family (Gothic or Mincho), at its size.
QFont TemplateFont(const DialogTemplate& dialog);

} // namespace platform
