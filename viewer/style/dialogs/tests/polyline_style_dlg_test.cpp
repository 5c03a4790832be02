/*
 * Checks how the polyline style dialog keeps its fields, pickers and option controls in step, and
 * what EditPolylineStyle writes back. Most tests create the dialog without a modal loop through
 * OpenDialog, then send clicks, keys or signals and read the public fields. The EditPolylineStyle
 * tests run the real modal call and operate it from a timer set beforehand. Clicking, moving by
 * keys and choosing by name are tested apart because they treat PenStyle differently.
 */
#include "viewer/style/dialogs/polyline_style_dlg.h"

#include "platform/desktop/button_ids.h"
#include "viewer/style/dialogs/polyline_style_template.h"
#include "viewer/style/dialogs/style_editing.h"
#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/picker_line_style.h"
#include "viewer/style/pickers/picker_line_width.h"
#include "viewer/style/pickers/style_picture_list.h"
#include "viewer/style/pickers/tests/picker_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <variant>
#include <string>

namespace {

// The width, colours, fill width and option differ from the class defaults, so a test can tell a
// loaded value from one that was never set. Several tests rely on these numbers, such as fill
// width 5 and option 1. The fields must be set before Create, which loads the controls.
std::unique_ptr<PolylineStyleDlg> OpenDialog(int styleId, int penStyle = 0)
{
    auto dialog = std::make_unique<PolylineStyleDlg>();
    dialog->StyleID = styleId;
    dialog->PenStyle = penStyle;
    dialog->PenWidth = 2;
    dialog->PenColor = RGB(0, 0, 255);
    dialog->PenBWidth = 5;
    dialog->PenBColor = RGB(0, 255, 0);
    dialog->PenOption = 1;
    dialog->Create(nullptr);
    return dialog;
}

StylePictureList* StyleList(PolylineStyleDlg& dialog)
{
    return qobject_cast<StylePictureList*>(dialog.GetDlgItem(IDC_POLYLINE_STYLE_LIST));
}

// The cast gives null if the control under this id is not the line style picker.
CPickerLineStyle* LineStylePicker(PolylineStyleDlg& dialog)
{
    return qobject_cast<CPickerLineStyle*>(dialog.GetDlgItem(IDC_POLYLINE_LINE_STYLE));
}

// Sends a real mouse click to the middle of a picture. The function returns void because
// ASSERT_TRUE needs that; a failed check ends this helper, not the calling test.
void ClickStyle(PolylineStyleDlg& dialog, int style)
{
    StylePictureList* list = StyleList(dialog);
    const QRect item = list->visualItemRect(list->item(style));
    ASSERT_TRUE(item.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
}

// isVisibleTo tells whether the control would be visible if the dialog were shown, so the answer
// does not depend on the dialog being on screen.
bool Shown(PolylineStyleDlg& dialog, int id)
{
    return dialog.GetDlgItem(id)->isVisibleTo(&dialog);
}

// Style 3 is opened with pen style 0 on purpose: the dialog must correct the pen to 3 in both the
// field and the picker. The picker is disabled, as it is for every style but 12.
TEST(PolylineStyleDlg, OpensOnTheLayerStyle)
{
    auto dialog = OpenDialog(3, 0);
    EXPECT_EQ(dialog->GetDlgItemText(IDC_POLYLINE_NAME_LIST), QStringLiteral("1点線"));
    EXPECT_EQ(LineStylePicker(*dialog)->GetLineStyle(), 3) << "styles 0-4 carry their pen style";
    EXPECT_EQ(dialog->PenStyle, 3);
    EXPECT_FALSE(LineStylePicker(*dialog)->isEnabled());
    for (int id : {IDC_POLYLINE_FILL_COLOR, IDC_POLYLINE_FILL_WIDTH, IDC_POLYLINE_DIRECTION})
        EXPECT_FALSE(Shown(*dialog, id)) << id;
    EXPECT_EQ(StyleList(*dialog)->count(), 15);
    EXPECT_EQ(StyleList(*dialog)->currentRow(), 3);
    EXPECT_EQ(dialog->GetDlgItemText(IDC_POLYLINE_FILL_WIDTH), QStringLiteral("5"));

    // The pictures show their line; their white is left transparent.
    const QImage solid = StyleList(*dialog)->item(0)->icon().pixmap(40, 32).toImage();
    ASSERT_EQ(solid.size(), QSize(40, 32));
    // The line runs at y = 16 with width 3, so (20, 16) is opaque black. The point (20, 4) is far
    // above it and must be fully transparent.
    EXPECT_EQ(qAlpha(solid.pixel(20, 16)), 255);
    EXPECT_EQ(solid.pixel(20, 16) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(qAlpha(solid.pixel(20, 4)), 0);
}

// Covers each combination of options and also the styles without any. The labels are checked with
// their controls, since both have to disappear together.
TEST(PolylineStyleDlg, OptionControlsFollowTheStyle)
{
    static const struct {
        const char* name;
        int style;
        bool picker;
        bool fillColour;
        bool fillWidth;
        bool direction;
        int directions;
    } cases[] = {
        {"solid", 0, false, false, false, false, 0},
        {"railway", 5, false, false, false, false, 0},
        {"station", 7, false, true, true, false, 0},
        {"motorway", 8, false, true, false, false, 0},
        {"road", 9, false, true, false, false, 0},
        {"cliff", 10, false, false, false, true, 2},
        {"breakwater", 11, false, false, false, true, 2},
        {"boundary", 12, true, true, true, false, 0},
        {"arrow", 13, false, false, false, true, 5},
        {"waves", 14, false, false, false, false, 0},
    };
    for (const auto& c : cases) {
        auto dialog = OpenDialog(c.style);
        EXPECT_EQ(LineStylePicker(*dialog)->isEnabled(), c.picker) << c.name;
        EXPECT_EQ(Shown(*dialog, IDC_POLYLINE_FILL_COLOR), c.fillColour) << c.name;
        EXPECT_EQ(Shown(*dialog, IDC_POLYLINE_FILL_COLOR_LABEL), c.fillColour) << c.name;
        EXPECT_EQ(Shown(*dialog, IDC_POLYLINE_FILL_WIDTH), c.fillWidth) << c.name;
        EXPECT_EQ(Shown(*dialog, IDC_POLYLINE_FILL_WIDTH_LABEL), c.fillWidth) << c.name;
        EXPECT_EQ(Shown(*dialog, IDC_POLYLINE_DIRECTION), c.direction) << c.name;
        EXPECT_EQ(Shown(*dialog, IDC_POLYLINE_DIRECTION_LABEL), c.direction) << c.name;
        // The entries matter when the list is shown: two sides for 10 and 11, five positions for
        // 13. Index 1 is the PenOption that OpenDialog sets.
        if (c.direction) {
            QComboBox* list = dialog->ComboBox(IDC_POLYLINE_DIRECTION);
            EXPECT_EQ(list->count(), c.directions) << c.name;
            EXPECT_EQ(list->currentIndex(), 1) << c.name << ": PenOption selected";
            EXPECT_EQ(dialog->GetDlgItemText(IDC_POLYLINE_DIRECTION_LABEL), QStringLiteral("方向：")) << c.name;
        }
    }
}

// Pictures stand three to a row, so down from 1 goes to 4 and then 7. The two cases that end on 7
// show the difference between the inputs: by keys the pen stays at 4, taken from style 4 on the
// way, while a click on 7 resets it to 0. The last cases check that a key at an edge of the list
// changes nothing.
TEST(PolylineStyleDlg, ClickAndKeysSetThePenStyle)
{
    static const struct {
        const char* name;
        int startStyle;
        int startPen;
        std::vector<std::variant<int, Qt::Key>> steps; // a style clicked, or a key
        int style;
        int penStyle;
    } cases[] = {
        {"click_boundary_keeps_the_pen", 1, 1, {12}, 12, 1},
        {"click_railway_is_solid", 3, 3, {5}, 5, 0},
        {"click_dotted_takes_its_own", 9, 0, {2}, 2, 2},
        {"dash_dot_to_road_by_click", 3, 3, {9}, 9, 0},
        {"down_twice_keeps_dash_dot_dot", 1, 1, {Qt::Key_Down, Qt::Key_Down}, 7, 4},
        {"station_by_click_is_solid", 1, 1, {Qt::Key_Down, 7}, 7, 0},
        {"right_on_the_last_stays", 14, 0, {Qt::Key_Right}, 14, 0},
        {"left_on_the_first_stays", 0, 0, {Qt::Key_Left}, 0, 0},
        {"up_from_the_first_row_stays", 2, 2, {Qt::Key_Up}, 2, 2},
        {"down_from_the_last_row_stays", 12, 0, {Qt::Key_Down}, 12, 0},
        {"left_from_dash_to_solid", 1, 1, {Qt::Key_Left}, 0, 0},
    };
    for (const auto& c : cases) {
        auto dialog = OpenDialog(c.startStyle, c.startPen);
        // The steps run in order on one dialog, because the pen style depends on the path taken
        // and not just on the final style.
        for (const auto& step : c.steps) {
            if (std::holds_alternative<int>(step))
                ClickStyle(*dialog, std::get<int>(step));
            else
                QTest::keyClick(StyleList(*dialog), std::get<Qt::Key>(step));
        }
        EXPECT_EQ(dialog->StyleID, c.style) << c.name;
        EXPECT_EQ(dialog->PenStyle, c.penStyle) << c.name;
        // The picker must show the same pen style as the field; otherwise the next choice in the
        // width picker, which reads both pickers, would bring back an old value.
        EXPECT_EQ(LineStylePicker(*dialog)->GetLineStyle(), c.penStyle) << c.name;
        EXPECT_EQ(dialog->ComboBox(IDC_POLYLINE_NAME_LIST)->currentIndex(), c.style) << c.name;
        EXPECT_EQ(LineStylePicker(*dialog)->isEnabled(), c.style == 12) << c.name;
    }
}

// Style 10 shows the direction list and style 1 does not use it. After a choice by name the list
// is still shown and PenStyle stays 0, where a click on style 1 would have set it to 1.
TEST(PolylineStyleDlg, NameListChangesTheStyleAlone)
{
    auto dialog = OpenDialog(10, 0);
    emit dialog->ComboBox(IDC_POLYLINE_NAME_LIST)->activated(1);
    EXPECT_EQ(dialog->StyleID, 1);
    EXPECT_EQ(dialog->PenStyle, 0);
    EXPECT_TRUE(Shown(*dialog, IDC_POLYLINE_DIRECTION)) << "the option controls stay as they were";
}

// OpenDialog starts with width 5, so a result of 5 means the text was refused. setText raises
// textChanged just as typing does, so the handler runs for each case.
TEST(PolylineStyleDlg, FillWidthTakesPositiveNumbersOnly)
{
    static const struct {
        const char* name;
        const char* text;
        int expected;
    } cases[] = {
        {"zero", "0", 5},
        {"negative", "-3", 5},
        {"letters", "abc", 5},
        {"spaces_around", "  12 ", 12},
        {"plain", "7", 7},
    };
    for (const auto& c : cases) {
        auto dialog = OpenDialog(7);
        dialog->Edit(IDC_POLYLINE_FILL_WIDTH)->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(dialog->PenBWidth, c.expected) << c.name;
    }
}

TEST(PolylineStyleDlg, PickersAndColoursUpdateTheValues)
{
    // Style 12 is used because the line style picker is enabled for it alone.
    auto dialog = OpenDialog(12, 0);
    CGenericPickerPopup* popup = picker_test::OpenPopup(*LineStylePicker(*dialog));
    ASSERT_NE(popup, nullptr);
    picker_test::Move(popup, picker_test::CellCentre(popup, 0, 2));
    EXPECT_EQ(dialog->PenStyle, 0) << "hovering alone changes nothing";
    picker_test::Release(popup, picker_test::CellCentre(popup, 0, 2));
    EXPECT_EQ(dialog->PenStyle, 2);

    auto* width = qobject_cast<CPickerLineWidth*>(dialog->GetDlgItem(IDC_POLYLINE_LINE_WIDTH));
    popup = picker_test::OpenPopup(*width);
    ASSERT_NE(popup, nullptr);
    // Hovering over another width and letting go outside the popup must keep the width of 2.
    picker_test::Move(popup, picker_test::CellCentre(popup, 0, 6));
    picker_test::Release(popup, QPoint(-30, -30)); // outside: cancelled
    EXPECT_EQ(dialog->PenWidth, 2);
    popup = picker_test::OpenPopup(*width);
    picker_test::Release(popup, picker_test::CellCentre(popup, 0, 6));
    // Width cells count from 0 while widths start at 1, so cell 6 gives width 7. For line styles
    // the cell number is the style.
    EXPECT_EQ(dialog->PenWidth, 7);
    // The width choice also reads the line style picker again, so the pen style chosen before must
    // survive it.
    EXPECT_EQ(dialog->PenStyle, 2);

    qobject_cast<CColorButton*>(dialog->GetDlgItem(IDC_POLYLINE_LINE_COLOR))->Choose(RGB(10, 20, 30));
    qobject_cast<CColorButton*>(dialog->GetDlgItem(IDC_POLYLINE_FILL_COLOR))->Choose(RGB(40, 50, 60));
    EXPECT_EQ(dialog->PenColor, RGB(10, 20, 30));
    EXPECT_EQ(dialog->PenBColor, RGB(40, 50, 60));
    // activated is emitted by hand, as setting the index from code would not raise it.
    emit dialog->ComboBox(IDC_POLYLINE_DIRECTION)->activated(0);
    EXPECT_EQ(dialog->PenOption, 0);
}

// Builds the same values on every call, so the tests can call it again for the expected result
// instead of keeping a copy.
VectorStyle LayerStyle()
{
    VectorStyle style = PolylineLayerStyle();
    style.StyleID = 3;
    style.PenStyle = 3;
    style.PenWidth = 4;
    style.PenColor = RGB(1, 2, 3);
    style.PenBWidth = 6;
    style.PenBColor = RGB(4, 5, 6);
    style.PenOption = 1;
    return style;
}

// Changes the style, the fill width and the line colour before cancelling. None of them may reach
// the caller's record.
TEST(EditPolylineStyle, CancelKeepsEveryField)
{
    VectorStyle style = LayerStyle();
    // The timer has to be set first, because EditPolylineStyle does not return until the dialog is
    // closed from inside the lambda.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<PolylineStyleDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ClickStyle(*dialog, 7);
        dialog->Edit(IDC_POLYLINE_FILL_WIDTH)->setText(QStringLiteral("9"));
        qobject_cast<CColorButton*>(dialog->GetDlgItem(IDC_POLYLINE_LINE_COLOR))->Choose(RGB(200, 0, 0));
        dialog->Button(IDCANCEL)->click();
    });
    EXPECT_FALSE(EditPolylineStyle(nullptr, style));
    EXPECT_EQ(style, LayerStyle());
}

// The layer starts with style and pen 3. A click on 7 resets the pen to 0, a click on 12 keeps 3,
// and a click on 2 sets it to 2.
TEST(EditPolylineStyle, OkWritesTheChosenFieldsBack)
{
    static const struct {
        const char* name;
        int clicked;
        int styleId;
        int penStyle;
    } cases[] = {
        {"station", 7, 7, 0},
        {"boundary_keeps_the_pen", 12, 12, 3},
        {"dotted", 2, 2, 2},
    };
    for (const auto& c : cases) {
        VectorStyle style = LayerStyle();
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<PolylineStyleDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ClickStyle(*dialog, c.clicked);
            // For style 2 the fill width field is hidden, but setting its text still updates
            // PenBWidth, so 9 is expected in every case.
            dialog->Edit(IDC_POLYLINE_FILL_WIDTH)->setText(QStringLiteral("9"));
            dialog->Button(IDOK)->click();
        });
        EXPECT_TRUE(EditPolylineStyle(nullptr, style)) << c.name;
        VectorStyle expected = LayerStyle();
        expected.StyleID = c.styleId;
        expected.PenStyle = c.penStyle;
        expected.PenBWidth = 9;
        // Comparing the whole record also catches a change to a field the dialog should have left
        // alone.
        EXPECT_EQ(style, expected) << c.name;
    }
}

} // namespace
