#pragma once
// The controls of a built dialog template by id, with the accessors dialog
// code uses: the widget of an id (GetDlgItem), typed access, and the text,
// number and check helpers. The widgets belong to their dialog; this only
// points at them.
//
// An id that the template does not hold, or a typed access to a control of
// another kind, gives nullptr; the helpers then do nothing and read as empty,
// 0 or unchecked. Several controls may share an id (IDC_STATIC); lookup finds
// the first in template order.

#include <QString>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QTreeWidget;
class QWidget;

namespace platform {

class SpinButton;
class TabControl;

namespace detail {
// Widget properties the builder sets: the ControlKind, and style::Sorted.
inline constexpr const char* kKindProperty = "dialogControlKind";
inline constexpr const char* kSortedProperty = "dialogControlSorted";
} // namespace detail

inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int BST_INDETERMINATE = 2;

// Sizes a label, check box or radio button to its text: the templates'
// widths were laid out for another platform's fonts, and Japanese texts in
// the fonts here run longer. The control grows to the right into free room
// (up to the next control on its row, its group's frame or the host's edge);
// where that is not enough its font is made smaller, down to seven tenths.
// Called once the controls stand and again whenever a text is set.
void FitTextToRoom(QWidget* control);

class DialogControls {
public:
    void Add(int id, QWidget* widget) { controls_.emplace_back(id, widget); }
    const std::vector<std::pair<int, QWidget*>>& All() const { return controls_; }

    QWidget* GetDlgItem(int id) const;
    // The id of a control of this dialog; 0 when it is none.
    int GetDlgCtrlID(const QWidget* widget) const;

    QLabel* Static(int id) const;
    QGroupBox* GroupBox(int id) const;
    QPushButton* Button(int id) const;
    QCheckBox* CheckBox(int id) const;
    QRadioButton* RadioButton(int id) const;
    QLineEdit* Edit(int id) const;                // single-line edits
    QPlainTextEdit* MultiLineEdit(int id) const;  // edits with style::MultiLine
    QComboBox* ComboBox(int id) const;
    QListWidget* ListBox(int id) const;
    QSlider* Slider(int id) const;
    QProgressBar* Progress(int id) const;
    SpinButton* Spin(int id) const;
    TabControl* Tab(int id) const;
    QTreeWidget* TreeView(int id) const;
    QTreeWidget* ListView(int id) const;

    // Text of statics, buttons, group boxes, edits and combo boxes (the edit
    // field, or the selected item of a drop-down list). Line breaks of
    // multi-line edits are "\n"; "\r\n" given to them becomes "\n".
    void SetDlgItemText(int id, const QString& text) const;
    QString GetDlgItemText(int id) const;

    // Decimal number in a control's text. `ok` is false when the text is
    // not a number (the result is then 0).
    void SetDlgItemInt(int id, int value) const;
    int GetDlgItemInt(int id, bool* ok = nullptr) const;

    // Check boxes and radio buttons: BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE.
    void CheckDlgButton(int id, int check) const;
    int IsDlgButtonChecked(int id) const;
    // Checks `id` and clears every other radio button of ids first..last.
    void CheckRadioButton(int firstId, int lastId, int id) const;
    // The checked radio button of ids first..last, 0 when none.
    int GetCheckedRadioButton(int firstId, int lastId) const;

    void EnableDlgItem(int id, bool enable) const;
    void ShowDlgItem(int id, bool show) const;

    // Puts `widget` in place of the control `id` (same geometry, same place
    // in the tab order and in lookups) and deletes the old one; the dialog
    // owns `widget` from then on. Returns false when there is no such control.
    bool ReplaceDlgItem(int id, QWidget* widget);

private:
    template <typename T>
    T* As(int id) const;
    std::vector<std::pair<int, QWidget*>> controls_;
};

// Adds a text to a combo box or list box; a control with style::Sorted keeps
// its items in the platform's order (by CP932 code, letters ignoring case).
// Returns the index of the new item.
int AddString(QComboBox* combo, const QString& text);
int AddString(QListWidget* list, const QString& text);

} // namespace platform
