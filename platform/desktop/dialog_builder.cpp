/*
 * Turns a dialog template into live Qt widgets. BuildDialogControls() sets the host's font first,
 * derives the pixel scale from it, then walks the table once: it creates each widget, places it,
 * and links it to its neighbours as radio group or spin buddy. Work that needs the finished set
 * follows the walk: label mnemonics, stacking of group boxes and fitting of text. Style bits are
 * interpreted by the Create functions and the walk itself, and some facts are left on the widgets
 * as properties.
 */
#include "platform/desktop/dialog_builder.h"

#include "platform/desktop/spin_button.h"
#include "platform/desktop/tab_control.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTreeWidget>

namespace platform {
namespace {

// Rounds to nearest, halves away from zero, as the platform's MulDiv.
int MulDiv(int value, int numerator, int denominator)
{
    // The product is widened so that it cannot overflow an int. Half the divisor is added away
    // from zero: 5 * 6 / 4 is (30 + 2) / 4 = 8, and -5 gives -8.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

bool Has(std::uint32_t styles, std::uint32_t bit)
{
    return (styles & bit) != 0;
}

Qt::Alignment TextAlignment(std::uint32_t styles)
{
    Qt::Alignment align = Has(styles, style::AlignCenter) ? Qt::AlignHCenter
        : Has(styles, style::AlignRight)                  ? Qt::AlignRight
                                                          : Qt::AlignLeft;
    return align;
}

// Enter in a multi-line edit without style::WantReturn presses the dialog's
// default button, as it does in any other control.
class ReturnToDialog : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Only a bare Enter is redirected; with Shift, Ctrl or Alt it stays with the edit. The
        // keypad's Enter carries KeypadModifier, which is therefore ignored.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() & ~Qt::KeypadModifier)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // An edit that is its own window would be sent the copy itself, and this filter would
        // catch it again without end.
        if (!widget || !widget->window() || widget->window() == widget)
            return false;
        // The window gets a copy, since the original is still being delivered to the edit.
        // Returning true then keeps the edit from inserting a line break.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(widget->window(), &copy);
        return true;
    }
};

QWidget* CreateStatic(const DialogControl& control, const QString& text, QWidget* host)
{
    auto* label = new QLabel(host);
    // Template text is shown literally, even when it looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setAlignment(TextAlignment(control.style) | (Has(control.style, style::VCenter) ? Qt::AlignVCenter : Qt::AlignTop));
    if (Has(control.style, style::Sunken))
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    else if (Has(control.style, style::Border))
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    return label;
}

// A read-only edit is drawn on the window's colour, so that it never looks
// like a field that takes typing.
void DrawAsReadOnly(QWidget* edit)
{
    QPalette palette = edit->palette();
    // Each colour group has its own Base; leaving one out would bring the field colour back when
    // the window loses focus or the edit is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, palette.color(group, QPalette::Window));
    edit->setPalette(palette);
}

QWidget* CreateEdit(const DialogControl& control, const QString& text, QWidget* host)
{
    if (Has(control.style, style::MultiLine)) {
        auto* edit = new QPlainTextEdit(host);
        edit->setPlainText(text);
        edit->setReadOnly(Has(control.style, style::ReadOnly));
        if (edit->isReadOnly())
            DrawAsReadOnly(edit);
        // Tab moves to the next control instead of inserting a tab character.
        edit->setTabChangesFocus(true);
        edit->setLineWrapMode(Has(control.style, style::HScroll) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        // The filter is a child of the edit and is deleted with it.
        if (!Has(control.style, style::WantReturn))
            edit->installEventFilter(new ReturnToDialog(edit));
        return edit;
    }
    auto* edit = new QLineEdit(text, host);
    edit->setReadOnly(Has(control.style, style::ReadOnly));
    if (edit->isReadOnly())
        DrawAsReadOnly(edit);
    edit->setAlignment(TextAlignment(control.style) | Qt::AlignVCenter);
    if (Has(control.style, style::Password))
        edit->setEchoMode(QLineEdit::Password);
    // Allows digits only, with no sign or decimal point. Empty text passes too, so the field can
    // be cleared while typing; the size of the number is not limited.
    if (Has(control.style, style::Number))
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

// Serves both views with one widget class. A list view is a tree whose rows have no expander; a
// tree view hides its header and takes one selected item at a time.
QWidget* CreateTreeWidget(const DialogControl& control, QWidget* host, bool listView)
{
    auto* tree = new QTreeWidget(host);
    // One empty label gives the widget a single column to start with.
    tree->setHeaderLabels({QString()});
    if (listView) {
        tree->setRootIsDecorated(false);
        tree->setItemsExpandable(false);
        tree->setUniformRowHeights(true);
        tree->setAllColumnsShowFocus(true);
        tree->setHeaderHidden(Has(control.style, style::NoColumnHeader));
        tree->setSelectionMode(Has(control.style, style::SingleSel) ? QAbstractItemView::SingleSelection
                                                                     : QAbstractItemView::ExtendedSelection);
        // The last column keeps its own width instead of filling the rest of the view.
        tree->header()->setStretchLastSection(false);
    } else {
        tree->setHeaderHidden(true);
        tree->setRootIsDecorated(Has(control.style, style::LinesAtRoot));
        tree->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    return tree;
}

// Maps a template row to its widget, without position or links to other controls. Missing text
// becomes an empty string.
QWidget* CreateWidget(const DialogControl& control, QWidget* host)
{
    const QString text = QString::fromUtf8(control.text ? control.text : "");
    const std::uint32_t styles = control.style;
    switch (control.kind) {
    case ControlKind::Static:
        return CreateStatic(control, text, host);
    case ControlKind::GroupBox: {
        auto* group = new QGroupBox(text, host);
        // Controls inside the frame are its siblings; it must not take their clicks.
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
        return group;
    }
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto* button = new QPushButton(text, host);
        button->setDefault(control.kind == ControlKind::DefPushButton);
        return button;
    }
    case ControlKind::CheckBox: {
        auto* box = new QCheckBox(text, host);
        box->setTristate(Has(styles, style::ThreeState));
        return box;
    }
    case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(text, host);
        radio->setAutoExclusive(false); // the builder's groups decide
        return radio;
    }
    case ControlKind::Edit:
        return CreateEdit(control, text, host);
    case ControlKind::ComboBox: {
        auto* combo = new QComboBox(host);
        combo->setEditable(!Has(styles, style::DropDownList));
        // Enter in an editable box must not add the typed text to the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        if (combo->isEditable())
            combo->setEditText(text);
        // Only records the style on the widget; no sorting is done here. List boxes do the same.
        combo->setProperty(detail::kSortedProperty, Has(styles, style::Sorted));
        return combo;
    }
    case ControlKind::ListBox: {
        auto* list = new QListWidget(host);
        list->setSelectionMode(Has(styles, style::MultiSelect)      ? QAbstractItemView::MultiSelection
                                   : Has(styles, style::ExtendedSelect) ? QAbstractItemView::ExtendedSelection
                                                                        : QAbstractItemView::SingleSelection);
        list->setProperty(detail::kSortedProperty, Has(styles, style::Sorted));
        return list;
    }
    case ControlKind::Slider: {
        auto* slider = new QSlider(Has(styles, style::Vertical) ? Qt::Vertical : Qt::Horizontal, host);
        // A starting range, in force until other code sets its own.
        slider->setRange(0, 100);
        if (Has(styles, style::AutoTicks)) {
            slider->setTickPosition(Has(styles, style::Vertical) ? QSlider::TicksRight : QSlider::TicksBelow);
            slider->setTickInterval(1);
        }
        return slider;
    }
    case ControlKind::Progress: {
        auto* progress = new QProgressBar(host);
        progress->setOrientation(Has(styles, style::Vertical) ? Qt::Vertical : Qt::Horizontal);
        progress->setRange(0, 100);
        progress->setValue(0);
        progress->setTextVisible(false);
        return progress;
    }
    case ControlKind::Spin:
        return new SpinButton(host);
    case ControlKind::Tab:
        return new TabControl(host);
    case ControlKind::TreeView:
        return CreateTreeWidget(control, host, false);
    case ControlKind::ListView:
        return CreateTreeWidget(control, host, true);
    case ControlKind::Custom: {
        auto* frame = new QFrame(host);
        if (Has(styles, style::Sunken))
            frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        else if (Has(styles, style::Border))
            frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        return frame;
    }
    }
    // Reached for a kind with no case above, so the caller gets a widget for every row and need
    // not test for null.
    return new QWidget(host);
}

// Position and size are rounded separately. With baseX 7, x = 10 gives 70 / 4 = 17.5, so 18; with
// baseY 16, y = 10 gives 20.
QRect ScaledRect(const DialogControl& control, const DialogUnits& units)
{
    return QRect(units.ToPixelsX(control.x), units.ToPixelsY(control.y), units.ToPixelsX(control.cx),
                 units.ToPixelsY(control.cy));
}

// A drop-down's template height includes its open list; the closed box is
// as high as its font needs.
void PlaceComboBox(QComboBox* combo, const QRect& rect)
{
    // The template height left below the closed box sets the number of visible rows: 120 high,
    // with a 24 box and rows of 16, gives (120 - 24) / 16 = 6. A template no higher than the box
    // still gets one row.
    const int boxHeight = combo->sizeHint().height();
    combo->setGeometry(rect.x(), rect.y(), rect.width(), boxHeight);
    const int rowHeight = std::max(1, combo->fontMetrics().height());
    combo->setMaxVisibleItems(std::max(1, (rect.height() - boxHeight) / rowHeight));
}

// A spin aligned right takes the right end of its buddy, which narrows.
void AttachSpin(SpinButton* spin, const DialogControl& control, QWidget* previous)
{
    // The cast yields null for the first control in the table and for anything but a single-line
    // edit; the spin then stays where the template put it.
    auto* buddy = qobject_cast<QLineEdit*>(previous);
    if (!Has(control.style, style::AutoBuddy) || !buddy)
        return;
    spin->SetBuddy(buddy, Has(control.style, style::SetBuddyInt), Has(control.style, style::ArrowKeys));
    if (Has(control.style, style::AlignRight)) {
        // The edit's rectangle is copied before it is narrowed, as the spin is placed from the
        // original right end. The spin's own width must already be set, and it never takes more
        // than the whole edit.
        const QRect edit = buddy->geometry();
        const int width = std::min(spin->width(), edit.width());
        buddy->setGeometry(edit.x(), edit.y(), edit.width() - width, edit.height());
        // QRect::right() is x + width - 1, hence the + 1. An edit at x = 10, 60 wide, with a spin
        // of 16 shrinks to 44, and the spin starts at 69 + 1 - 16 = 54, exactly where the edit now
        // ends.
        spin->setGeometry(edit.right() + 1 - width, edit.y(), width, edit.height());
    }
}

} // namespace

DialogUnits DialogUnits::FromFont(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogUnits units;
    // The average width of the 52 letters, rounded to nearest in integers: 364 pixels give (14 +
    // 1) / 2 = 7, and 390 give (15 + 1) / 2 = 8.
    units.baseX = (letters / 26 + 1) / 2;
    units.baseY = metrics.height();
    return units;
}

int DialogUnits::ToPixelsX(int units) const
{
    // Four horizontal units make one average letter width, and eight vertical units make one font
    // height.
    return MulDiv(units, baseX, 4);
}

int DialogUnits::ToPixelsY(int units) const
{
    return MulDiv(units, baseY, 8);
}

QFont TemplateFont(const DialogTemplate& dialog)
{
    // QApplication::font() is asked only when an application object exists.
    QFont font = QCoreApplication::instance() ? QApplication::font() : QFont();
    if (dialog.fontFace && *dialog.fontFace) {
        QString face = QString::fromUtf8(dialog.fontFace);
        // An installed face is used as named. Otherwise a Mincho name falls back to a serif face
        // and any other name to a gothic one; if that is not installed either, the starting font's
        // family stays.
        if (!QFontDatabase::hasFamily(face)) {
            // The templates name Windows faces (ＭＳ ゴシック, ＭＳ 明朝), which Linux lacks.
            const bool serif = face.contains(QStringLiteral("明朝")) || face.contains(QStringLiteral("Mincho"), Qt::CaseInsensitive);
            const QString fallback = serif ? QStringLiteral("IPAPMincho") : QStringLiteral("IPAPGothic");
            face = QFontDatabase::hasFamily(fallback) ? fallback : font.family();
        }
        font.setFamily(face);
    }
    // Zero or less keeps the starting font's size.
    if (dialog.fontPointSize > 0)
        font.setPointSize(dialog.fontPointSize);
    return font;
}

DialogUnits DialogUnitsOf(const QWidget* host)
{
    // Reads the font the host has now, so the scale matches the layout only while the host keeps
    // the font it was built with.
    return DialogUnits::FromFont(host->font());
}

DialogControls BuildDialogControls(const DialogTemplate& dialog, QWidget* host)
{
    // Must come before the units and the children: the scale is measured from this font, and the
    // widgets inherit it, which decides the height of combo boxes.
    host->setFont(TemplateFont(dialog));
    const DialogUnits units = DialogUnitsOf(host);
    host->resize(units.ToPixelsX(dialog.cx), units.ToPixelsY(dialog.cy));

    DialogControls controls;
    QButtonGroup* radioGroup = nullptr;
    QWidget* previous = nullptr;
    std::vector<std::pair<QLabel*, std::size_t>> mnemonicLabels;
    std::vector<QGroupBox*> groupBoxes;

    for (std::size_t i = 0; i < dialog.controls.size(); ++i) {
        const DialogControl& control = dialog.controls[i];
        QWidget* widget = CreateWidget(control, host);
        widget->setProperty(detail::kKindProperty, static_cast<int>(control.kind));
        const QRect rect = ScaledRect(control, units);
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            PlaceComboBox(combo, rect);
        else
            widget->setGeometry(rect);

        // Tested before the radio button is added, so a radio button with this style opens the new
        // group itself. Any other control with it just ends the current run.
        if (Has(control.style, style::Group))
            radioGroup = nullptr;
        if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            if (!radioGroup) {
                // Made at the first radio button of a run, so runs without one create no group.
                // The host owns it.
                radioGroup = new QButtonGroup(host);
                radioGroup->setExclusive(true);
            }
            radioGroup->addButton(radio);
        }
        // Needs the geometry set above, because the spin's width and the edit's rectangle are read
        // from the widgets.
        if (auto* spin = qobject_cast<SpinButton*>(widget))
            AttachSpin(spin, control, previous);
        // The row index is used below as a position in controls.All(), so both must keep the
        // table's order. The buddy is sought later because the controls after the label do not
        // exist yet.
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->text().contains('&'))
            mnemonicLabels.emplace_back(label, i);
        if (auto* group = qobject_cast<QGroupBox*>(widget))
            groupBoxes.push_back(group);

        if (Has(control.style, style::Disabled))
            widget->setEnabled(false);
        // Hiding it explicitly keeps it hidden when the host is shown, which would otherwise show
        // its children too.
        if (Has(control.style, style::Hidden))
            widget->setVisible(false);
        controls.Add(control.id, widget);
        // Updated for every kind of control, so a label between an edit and a spin prevents the
        // two from being attached.
        previous = widget;
    }

    // A label's key moves the focus to the next control that takes it.
    for (const auto& [label, index] : mnemonicLabels) {
        for (std::size_t next = index + 1; next < controls.All().size(); ++next) {
            QWidget* target = controls.All()[next].second;
            // Passes over controls that cannot take focus, such as other labels and frames. If
            // none is left, the label gets no buddy.
            if (target->focusPolicy() != Qt::NoFocus) {
                label->setBuddy(target);
                break;
            }
        }
    }
    // Puts the frames behind their siblings, whatever their place in the table, so they do not
    // paint over the controls inside them.
    for (QGroupBox* group : groupBoxes)
        group->lower();
    // Comes last, when the geometry is final: an attached spin may have narrowed its edit during
    // the walk.
    for (const auto& [id, widget] : controls.All())
        FitTextToRoom(widget);
    return controls;
}

} // namespace platform
