/*
 * Finds the widgets of a built dialog by control id and reads or changes their text, number, check
 * state, visibility and place. The id and widget pairs in controls_ are the shared state:
 * GetDlgItem searches them, and the typed getters and most helpers start from its answer and pass
 * over a null one. Text set on a label or button goes on to FitTextToRoom, which keeps the first
 * width and font size as widget properties so that later texts start from the same layout. The
 * AddString functions work on a widget directly and consult its sorted property to choose the
 * insert position.
 */
#include "platform/desktop/dialog_controls.h"

#include "platform/desktop/dialog_template.h"
#include "platform/desktop/spin_button.h"
#include "platform/desktop/tab_control.h"
#include "platform/system/text_codec.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTreeWidget>
#include <algorithm>

namespace platform {
namespace {

// Compares the stored kind number. A widget without the property reads as 0, the value of
// ControlKind::Static, so this test tells kinds apart only for widgets that carry the property.
bool IsKind(const QWidget* widget, ControlKind kind)
{
    return widget && widget->property(detail::kKindProperty).toInt() == static_cast<int>(kind);
}

// Sort key of the platform's list order: CP932 bytes, ASCII letters folded.
std::string SortKey(const QString& text)
{
    std::string key = Cp932FromQString(text);
    // An empty result for a text that is not empty means the conversion gave nothing, so the UTF-8
    // bytes serve as the key instead of letting such texts all compare equal.
    if (key.empty() && !text.isEmpty())
        key = text.toStdString();
    for (std::size_t i = 0; i < key.size(); ++i) {
        const auto byte = static_cast<unsigned char>(key[i]);
        // For example, the katakana A is 0x83 0x41 in CP932; folding its second byte as the letter
        // A would turn it into another character and misplace the item.
        if (IsCp932LeadByte(byte)) {
            ++i; // a trail byte can look like a letter
            continue;
        }
        if (byte >= 'A' && byte <= 'Z')
            key[i] = static_cast<char>(byte - 'A' + 'a');
    }
    return key;
}

bool IsSorted(const QWidget* widget)
{
    return widget->property(detail::kSortedProperty).toBool();
}

// Binary search for the first position whose key is greater than that of the text. The items must
// already be in SortKey order, or the result is meaningless. With a, b, c and the new text B, the
// middle item b is not greater, so low becomes 2; then c is greater, so high becomes 2 and B goes
// in at index 2.
template <typename Texts>
int SortedIndex(int count, const Texts& textAt, const QString& text)
{
    // After equal keys, as the platform appends a duplicate after its twins.
    const std::string key = SortKey(text);
    int low = 0;
    int high = count;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (SortKey(textAt(middle)) <= key)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

QButtonGroup* RadioGroupOf(const QAbstractButton* button)
{
    return button ? button->group() : nullptr;
}

// Lifts the group's exclusive rule only while a button is being cleared, then restores it so that
// later clicks again leave a single button checked. Checking needs no such detour, since the group
// itself clears the previous button.
void SetRadioChecked(QRadioButton* radio, bool checked)
{
    // An exclusive group refuses to clear its checked button.
    QButtonGroup* group = RadioGroupOf(radio);
    const bool exclusive = group && group->exclusive();
    if (exclusive && !checked)
        group->setExclusive(false);
    radio->setChecked(checked);
    if (exclusive && !checked)
        group->setExclusive(true);
}

} // namespace

// The cast gives nullptr both for an unknown id and for a widget of another class, so callers need
// one null test for the two cases.
template <typename T>
T* DialogControls::As(int id) const
{
    return qobject_cast<T*>(GetDlgItem(id));
}

QWidget* DialogControls::GetDlgItem(int id) const
{
    for (const auto& [controlId, widget] : controls_)
        if (controlId == id)
            return widget;
    return nullptr;
}

// Reverse lookup by pointer. Only registered widgets match, so a child widget inside a control
// gives 0.
int DialogControls::GetDlgCtrlID(const QWidget* widget) const
{
    for (const auto& [controlId, control] : controls_)
        if (control == widget)
            return controlId;
    return 0;
}

QLabel* DialogControls::Static(int id) const { return As<QLabel>(id); }
QGroupBox* DialogControls::GroupBox(int id) const { return As<QGroupBox>(id); }
QPushButton* DialogControls::Button(int id) const { return As<QPushButton>(id); }
QCheckBox* DialogControls::CheckBox(int id) const { return As<QCheckBox>(id); }
QRadioButton* DialogControls::RadioButton(int id) const { return As<QRadioButton>(id); }
QLineEdit* DialogControls::Edit(int id) const { return As<QLineEdit>(id); }
QPlainTextEdit* DialogControls::MultiLineEdit(int id) const { return As<QPlainTextEdit>(id); }
QComboBox* DialogControls::ComboBox(int id) const { return As<QComboBox>(id); }
QListWidget* DialogControls::ListBox(int id) const { return As<QListWidget>(id); }
QSlider* DialogControls::Slider(int id) const { return As<QSlider>(id); }
QProgressBar* DialogControls::Progress(int id) const { return As<QProgressBar>(id); }
SpinButton* DialogControls::Spin(int id) const { return As<SpinButton>(id); }
TabControl* DialogControls::Tab(int id) const { return As<TabControl>(id); }

// Tree views and list views are both QTreeWidget, so the class cannot tell them apart; the kind
// property is checked before the cast.
QTreeWidget* DialogControls::TreeView(int id) const
{
    QWidget* widget = GetDlgItem(id);
    return IsKind(widget, ControlKind::TreeView) ? qobject_cast<QTreeWidget*>(widget) : nullptr;
}

QTreeWidget* DialogControls::ListView(int id) const
{
    QWidget* widget = GetDlgItem(id);
    return IsKind(widget, ControlKind::ListView) ? qobject_cast<QTreeWidget*>(widget) : nullptr;
}

namespace {

constexpr const char* kTemplateWidth = "platformTemplateWidth";
constexpr const char* kTemplatePoint = "platformTemplatePoint";
constexpr double kSmallestFont = 0.7;

// The text that decides the control's size. It is empty for a label showing a picture and for
// kinds other than labels, check boxes and radio buttons, push buttons included; FitTextToRoom
// then leaves these at their template width.
QString FittedText(const QWidget* control)
{
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->pixmap().isNull() ? label->text() : QString();
    if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control))
        return static_cast<const QAbstractButton*>(control)->text();
    return {};
}

// The right edge the control may grow to: the next control beside it on its
// row, the frame of a group around it, or the host's edge.
int RoomRight(const QWidget* control)
{
    const QWidget* host = control->parentWidget();
    const QRect own = control->geometry();
    int limit = host->width() - 2;
    for (const QObject* object : host->children()) {
        const auto* other = qobject_cast<const QWidget*>(object);
        if (!other || other == control || other->isWindow())
            continue;
        const QRect r = other->geometry();
        // A group box never counts as a neighbour. It limits the control only when it encloses the
        // control's top left corner, and then the frame's right edge less 3 pixels is the bound.
        if (qobject_cast<const QGroupBox*>(other)) {
            if (r.contains(own.topLeft()))
                limit = std::min(limit, r.right() - 3);
            continue;
        }
        // Two controls share a row when their vertical ranges overlap at all, so a taller
        // neighbour also blocks growth.
        const bool sameRow = r.top() <= own.bottom() && r.bottom() >= own.top();
        if (sameRow && r.left() > own.left())
            limit = std::min(limit, r.left() - 2);
    }
    return limit;
}

} // namespace

void FitTextToRoom(QWidget* control)
{
    if (!control || !control->parentWidget())
        return;
    const QString text = FittedText(control);
    // Recorded on the first call only, so that call must come while the control still has its
    // template size and font. Reading them again later would take an already widened or shrunken
    // control as the template.
    if (!control->property(kTemplateWidth).isValid()) {
        control->setProperty(kTemplateWidth, control->width());
        control->setProperty(kTemplatePoint, control->font().pointSizeF());
    }
    const int templateWidth = control->property(kTemplateWidth).toInt();
    const double templatePoint = control->property(kTemplatePoint).toDouble();
    QFont font = control->font();
    // Undoes the shrinking left by an earlier text, so a short text after a long one returns to
    // full size. A font sized in pixels reports a point size of -1 and is left alone here and
    // below.
    if (templatePoint > 0 && font.pointSizeF() != templatePoint) {
        font.setPointSizeF(templatePoint);
        control->setFont(font);
    }
    control->resize(templateWidth, control->height());
    if (text.isEmpty())
        return;
    // A wrapping label shows its text when its lines fit its height.
    const auto* label = qobject_cast<const QLabel*>(control);
    const bool wraps = label && label->wordWrap();
    const auto fits = [&](int width) {
        // Without wrapping, the size hint covers the text plus any check mark or radio circle, so
        // its width alone decides.
        if (!wraps)
            return control->sizeHint().width() <= width;
        const QMargins m = label->contentsMargins();
        // The rectangle is made far taller than any control so that only the width forces line
        // breaks; the resulting text height is then compared with the control's fixed height.
        const int lines = label->fontMetrics()
                              .boundingRect(QRect(0, 0, width - m.left() - m.right() - 2 * label->margin(), 100000),
                                            Qt::TextWordWrap | int(label->alignment()), text)
                              .height();
        return lines + m.top() + m.bottom() + 2 * label->margin() <= control->height();
    };
    if (fits(templateWidth))
        return;
    // The width at which the whole text stands on one line. For a wrapping label it is measured
    // from the text, since the size hint of such a label describes a wrapped layout; 4 pixels are
    // added as slack.
    const int oneLine = wraps ? label->fontMetrics().horizontalAdvance(text) + 2 * label->margin() + 4
                              : control->sizeHint().width();
    // Grows no further than the text or the room requires, and never below the template width.
    // With template width 80, x 10, one line of 150 and a right limit of 118, the room is 118 - 10
    // + 1 = 109, so the width becomes 109.
    const int width = std::max(templateWidth, std::min(oneLine, RoomRight(control) - control->x() + 1));
    control->resize(width, control->height());
    if (fits(width) || templatePoint <= 0)
        return;
    // No room left: the smallest font that still shows the whole text.
    for (double scale = 0.95; scale >= kSmallestFont - 1e-9; scale -= 0.05) {
        font.setPointSizeF(templatePoint * scale);
        control->setFont(font);
        if (fits(width))
            return;
    }
}

void DialogControls::SetDlgItemText(int id, const QString& text) const
{
    QWidget* widget = GetDlgItem(id);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
        FitTextToRoom(label);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
        FitTextToRoom(button);
    }
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(text);
    else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget))
        multi->setPlainText(QString(text).replace("\r\n", "\n"));
    else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // A drop-down list can only show one of its items: a text that is not among them gives
        // index -1 and clears the selection.
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
    }
}

QString DialogControls::GetDlgItemText(int id) const
{
    QWidget* widget = GetDlgItem(id);
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget))
        return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* multi = qobject_cast<QPlainTextEdit*>(widget))
        return multi->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    return {};
}

void DialogControls::SetDlgItemInt(int id, int value) const
{
    SetDlgItemText(id, QString::number(value));
}

// Spaces around the number are ignored. Text that is empty, has other characters or exceeds the
// range of int reads as 0, and only ok tells that apart from a real 0.
int DialogControls::GetDlgItemInt(int id, bool* ok) const
{
    bool parsed = false;
    const int value = GetDlgItemText(id).trimmed().toInt(&parsed, 10);
    if (ok)
        *ok = parsed;
    return parsed ? value : 0;
}

void DialogControls::CheckDlgButton(int id, int check) const
{
    QWidget* widget = GetDlgItem(id);
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        SetRadioChecked(radio, check != BST_UNCHECKED);
    } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        // The indeterminate state needs a three-state box; on a plain check box or a radio button
        // it counts as checked.
        if (check == BST_INDETERMINATE && box->isTristate())
            box->setCheckState(Qt::PartiallyChecked);
        else
            box->setChecked(check != BST_UNCHECKED);
    }
}

int DialogControls::IsDlgButtonChecked(int id) const
{
    QWidget* widget = GetDlgItem(id);
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        switch (box->checkState()) {
        case Qt::Checked:
            return BST_CHECKED;
        case Qt::PartiallyChecked:
            return BST_INDETERMINATE;
        default:
            return BST_UNCHECKED;
        }
    }
    if (auto* radio = qobject_cast<QRadioButton*>(widget))
        return radio->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    return BST_UNCHECKED;
}

// Works by id range rather than by button group, so it also clears buttons that belong to
// different groups. The others are cleared before the chosen one is checked. If id is not a radio
// button, the range ends up with none checked.
void DialogControls::CheckRadioButton(int firstId, int lastId, int id) const
{
    for (const auto& [controlId, widget] : controls_) {
        if (controlId < firstId || controlId > lastId || controlId == id)
            continue;
        if (auto* radio = qobject_cast<QRadioButton*>(widget))
            SetRadioChecked(radio, false);
    }
    if (auto* radio = RadioButton(id))
        SetRadioChecked(radio, true);
}

int DialogControls::GetCheckedRadioButton(int firstId, int lastId) const
{
    for (const auto& [controlId, widget] : controls_) {
        if (controlId < firstId || controlId > lastId)
            continue;
        if (auto* radio = qobject_cast<QRadioButton*>(widget); radio && radio->isChecked())
            return controlId;
    }
    return 0;
}

void DialogControls::EnableDlgItem(int id, bool enable) const
{
    if (QWidget* widget = GetDlgItem(id))
        widget->setEnabled(enable);
}

void DialogControls::ShowDlgItem(int id, bool show) const
{
    if (QWidget* widget = GetDlgItem(id))
        widget->setVisible(show);
}

// On failure nothing has changed and the caller still owns the widget. On success the old widget
// is deleted at once, so pointers to it obtained earlier must not be used again. Properties are
// not copied: TreeView and ListView find the replacement only if it carries its own kind property.
bool DialogControls::ReplaceDlgItem(int id, QWidget* widget)
{
    auto found = std::find_if(controls_.begin(), controls_.end(), [id](const auto& c) { return c.first == id; });
    if (found == controls_.end() || !widget)
        return false;
    QWidget* old = found->second;
    // The parent comes first, because setParent hides the widget and both the geometry and the
    // stacking order are relative to the new parent.
    widget->setParent(old->parentWidget());
    widget->setGeometry(old->geometry());
    widget->setEnabled(old->isEnabled());
    // isHidden tells whether the control itself was hidden; isVisible would also be false for
    // every control of a dialog not yet shown.
    widget->setVisible(!old->isHidden());
    widget->stackUnder(old);
    // The new widget follows the old one in the tab order, so deleting the old one leaves it in
    // exactly that place.
    if (widget->focusPolicy() != Qt::NoFocus)
        QWidget::setTabOrder(old, widget);
    found->second = widget;
    delete old;
    return true;
}

int AddString(QComboBox* combo, const QString& text)
{
    if (!combo)
        return -1;
    const int index = IsSorted(combo)
        ? SortedIndex(combo->count(), [combo](int i) { return combo->itemText(i); }, text)
        : combo->count();
    // Qt selects the first item put into an empty combo box by itself, so the state before the
    // insertion is noted and put back.
    const bool noSelection = combo->currentIndex() < 0;
    combo->insertItem(index, text);
    if (noSelection)
        combo->setCurrentIndex(-1); // adding an item selects none, as the platform's combo boxes do
    return index;
}

// A null list gives -1. In a sorted list a later addition may land before this item and shift it,
// so the returned index holds only until then.
int AddString(QListWidget* list, const QString& text)
{
    if (!list)
        return -1;
    const int index = IsSorted(list)
        ? SortedIndex(list->count(), [list](int i) { return list->item(i)->text(); }, text)
        : list->count();
    list->insertItem(index, text);
    return index;
}

} // namespace platform
