/*
 * Checks the polygon style dialog in two ways. The first tests create it without a modal loop,
 * drive its controls and compare the public fields and the pixels of the rendered sample. The last
 * two go through EditPolygonStyle, where a timer operates the dialog while the call blocks, and
 * compare the layer style afterwards.
 */
#include "viewer/style/dialogs/polygon_style_dlg.h"

#include "platform/desktop/button_ids.h"
#include "viewer/style/dialogs/polygon_style_template.h"
#include "viewer/style/dialogs/style_editing.h"
#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/picker_line_style.h"
#include "viewer/style/pickers/style_picture_list.h"
#include "viewer/style/pickers/style_sample_box.h"
#include "viewer/style/pickers/tests/image_probe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

using image_probe::At;

// Loads the fields in the same way as EditPolygonStyle. They must be set before Create, which
// initialises the controls from them. The dialog is not modal, so the test keeps control.
std::unique_ptr<PolygonStyleDlg> OpenDialog(const VectorStyle& style)
{
    auto dialog = std::make_unique<PolygonStyleDlg>();
    dialog->PenStyle = style.PenStyle;
    dialog->PenWidth = style.PenWidth;
    dialog->PenColor = style.PenColor;
    dialog->BrushStyle = style.StyleID;
    dialog->BrushColor = style.Brush.lbColor;
    dialog->BrushBKColor = style.BrushBKColor;
    dialog->BrushBKMode = style.BrushBKMode;
    dialog->Create(nullptr);
    return dialog;
}

// The cast gives null if the control under this id is not a picture list.
StylePictureList* FillList(PolygonStyleDlg& dialog)
{
    return qobject_cast<StylePictureList*>(dialog.GetDlgItem(IDC_PGON_FILL_LIST));
}

// The mask drops the alpha byte, so the result can be compared with the plain 0xRRGGBB values used
// in these tests.
QRgb ButtonFace(const QWidget& widget)
{
    return widget.palette().color(QPalette::Button).rgb() & 0xFFFFFF;
}

// The default fill style is 1, which draws no fill, so the middle of the sample shows the button
// face. The outline lies 5 pixels in: x = 5 is black and x = 3 is still outside.
TEST(PolygonStyleDlg, DefaultStyleOpensHollow)
{
    auto dialog = OpenDialog(PolygonLayerStyle());
    EXPECT_EQ(dialog->ComboBox(IDC_PGON_NAME_LIST)->currentIndex(), 1);
    EXPECT_EQ(dialog->GetDlgItemText(IDC_PGON_NAME_LIST), QStringLiteral("塗りつぶし2"));
    EXPECT_EQ(dialog->ComboBox(IDC_PGON_NAME_LIST)->count(), 44);
    EXPECT_EQ(FillList(*dialog)->count(), 44);
    EXPECT_EQ(dialog->IsDlgButtonChecked(IDC_PGON_TRANSPARENT), platform::BST_CHECKED);
    const QImage sample = dialog->Sample()->Render();
    const QRgb face = ButtonFace(*dialog->Sample());
    EXPECT_EQ(At(sample, sample.width() / 2, sample.height() / 2), face) << "no fill";
    EXPECT_EQ(At(sample, 5, sample.height() / 2), 0x000000u) << "outline 5 pixels in";
    EXPECT_EQ(At(sample, 3, sample.height() / 2), face);
}

// A transparent pattern is combined with the face by a bitwise AND, so a blue dot appears as blue
// masked by the face colour, and white pixels leave the face as it is.
TEST(PolygonStyleDlg, PatternSampleShowsTheBackgroundThroughWhite)
{
    VectorStyle style = PolygonLayerStyle();
    style.StyleID = 8; // cell 0: one black pixel at (3, 3) of every 8 x 8
    style.Brush.lbColor = RGB(0, 0, 255);
    auto dialog = OpenDialog(style);
    const QImage sample = dialog->Sample()->Render();
    const QRgb face = ButtonFace(*dialog->Sample());
    int blue = 0;
    int background = 0;
    // The 16 x 16 window covers four 8 x 8 cells in area. With one dot per cell it holds 4 dots
    // wherever the pattern starts, and the other 252 pixels are face.
    for (int y = 8; y < 24; ++y) {
        for (int x = 8; x < 24; ++x) {
            blue += At(sample, x, y) == (qRgb(0, 0, 255) & 0xFFFFFF & face);
            background += At(sample, x, y) == face;
        }
    }
    EXPECT_EQ(blue, 4) << "one dot per cell, combined with the face beneath";
    EXPECT_EQ(background, 16 * 16 - 4);

    // The box starts checked, so one click clears it and switches the background mode from 1
    // (transparent) to 2 (opaque).
    dialog->CheckBox(IDC_PGON_TRANSPARENT)->click();
    EXPECT_EQ(dialog->BrushBKMode, 2);
    const QImage opaque = dialog->Sample()->Render();
    EXPECT_EQ(At(opaque, 11, 12), 0xFFFFFFu) << "white shows once opaque with a white background";
}

// With an opaque background the gaps between the hatch lines take the background colour instead of
// the face. The test reads 16 pixels down one column: some must be red, and more than half green.
TEST(PolygonStyleDlg, HatchOnAnOpaqueBackground)
{
    VectorStyle style = PolygonLayerStyle();
    style.StyleID = 2;
    style.Brush.lbColor = RGB(255, 0, 0);
    style.BrushBKColor = RGB(0, 255, 0);
    style.BrushBKMode = 2;
    auto dialog = OpenDialog(style);
    const QImage sample = dialog->Sample()->Render();
    int red = 0, green = 0;
    for (int y = 8; y < 24; ++y) {
        red += At(sample, 20, y) == 0xFF0000u;
        green += At(sample, 20, y) == 0x00FF00u;
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(green, 8);
}

// The list shows three pictures to a row, so up and down move by 3. From 40 down leads to 43, the
// last one; from 41 it would be 44, which does not exist, so the selection stays. In the same way
// up from 2 stays and up from 3 reaches 0.
TEST(PolygonStyleDlg, ListKeysStopAtTheEnds)
{
    static const struct {
        const char* name;
        int start;
        Qt::Key key;
        int expected;
    } cases[] = {
        {"right_on_the_last", 43, Qt::Key_Right, 43},
        {"down_on_41", 41, Qt::Key_Down, 41},
        {"down_on_40", 40, Qt::Key_Down, 43},
        {"up_on_2", 2, Qt::Key_Up, 2},
        {"up_on_3", 3, Qt::Key_Up, 0},
        {"left_on_the_first", 0, Qt::Key_Left, 0},
        {"left", 9, Qt::Key_Left, 8},
    };
    for (const auto& c : cases) {
        VectorStyle style = PolygonLayerStyle();
        style.StyleID = c.start;
        auto dialog = OpenDialog(style);
        QTest::keyClick(FillList(*dialog), c.key);
        // The field, the name list and the picture list must agree after each key.
        EXPECT_EQ(dialog->BrushStyle, c.expected) << c.name;
        EXPECT_EQ(dialog->ComboBox(IDC_PGON_NAME_LIST)->currentIndex(), c.expected) << c.name;
        EXPECT_EQ(FillList(*dialog)->currentRow(), c.expected) << c.name;
    }
}

// Goes through the controls one after another on the same dialog, so later checks also run with
// the earlier changes in place.
TEST(PolygonStyleDlg, ControlsUpdateTheValues)
{
    auto dialog = OpenDialog(PolygonLayerStyle());
    StylePictureList* list = FillList(*dialog);
    // visualItemRect is in viewport coordinates, so the click is sent to the viewport and not to
    // the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(6)).center());
    EXPECT_EQ(dialog->BrushStyle, 6);
    EXPECT_EQ(dialog->ComboBox(IDC_PGON_NAME_LIST)->currentIndex(), 6);
    // The signal is emitted by hand because setting the index from code would not raise activated.
    emit dialog->ComboBox(IDC_PGON_NAME_LIST)->activated(30);
    EXPECT_EQ(dialog->BrushStyle, 30);
    qobject_cast<CColorButton*>(dialog->GetDlgItem(IDC_PGON_FORE_COLOR))->Choose(RGB(1, 2, 3));
    qobject_cast<CColorButton*>(dialog->GetDlgItem(IDC_PGON_BACK_COLOR))->Choose(RGB(4, 5, 6));
    qobject_cast<CColorButton*>(dialog->GetDlgItem(IDC_PGON_LINE_COLOR))->Choose(RGB(7, 8, 9));
    EXPECT_EQ(dialog->BrushColor, RGB(1, 2, 3));
    EXPECT_EQ(dialog->BrushBKColor, RGB(4, 5, 6));
    EXPECT_EQ(dialog->PenColor, RGB(7, 8, 9));
    auto* picker = qobject_cast<CPickerLineStyle*>(dialog->GetDlgItem(IDC_PGON_LINE_STYLE));
    // Setting the picker changes what it shows but not the dialog. PenStyle follows once the
    // picker reports CBN_SELENDOK.
    picker->SetLineStyle(2);
    emit picker->Notify(CBN_SELCHANGE);
    EXPECT_EQ(dialog->PenStyle, 0) << "only a choice ended counts";
    emit picker->Notify(CBN_SELENDOK);
    EXPECT_EQ(dialog->PenStyle, 2);
}

// Makes real changes in the dialog before cancelling, so the comparison would fail if any of them
// reached the style.
TEST(EditPolygonStyle, CancelKeepsEveryField)
{
    VectorStyle style = PolygonLayerStyle();
    style.Brush.lbColor = RGB(9, 9, 9);
    const VectorStyle before = style;
    // EditPolygonStyle blocks until the dialog closes. The timer fires inside the modal loop, when
    // the dialog is the active modal widget, so it has to be set before the call.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<PolygonStyleDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::keyClick(FillList(*dialog), Qt::Key_Right);
        dialog->CheckBox(IDC_PGON_TRANSPARENT)->click();
        dialog->Button(IDCANCEL)->click();
    });
    EXPECT_FALSE(EditPolygonStyle(nullptr, style));
    EXPECT_EQ(style, before);
}

// In these cases lbHatch is the fill style minus 2, for example 20 - 2 = 18, also for solid (-2)
// and hollow (-1), where lbStyle decides what is drawn.
TEST(EditPolygonStyle, OkSetsTheBrushFromTheFillStyle)
{
    static const struct {
        const char* name;
        int fill;
        UINT lbStyle;
        LONG lbHatch;
    } cases[] = {
        {"backward_hatch", 5, BS_HATCHED, 3},
        {"solid", 0, BS_SOLID, -2},
        {"hollow", 1, BS_HOLLOW, -1},
        {"pattern", 20, BS_HATCHED, 18},
    };
    for (const auto& c : cases) {
        VectorStyle style = PolygonLayerStyle();
        // Capturing by reference is fine here, since the blocking call below keeps the case and
        // the style alive while the lambda runs.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<PolygonStyleDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            emit dialog->ComboBox(IDC_PGON_NAME_LIST)->activated(c.fill);
            dialog->CheckBox(IDC_PGON_TRANSPARENT)->click();
            qobject_cast<CColorButton*>(dialog->GetDlgItem(IDC_PGON_FORE_COLOR))->Choose(RGB(0, 0, 200));
            dialog->Button(IDOK)->click();
        });
        EXPECT_TRUE(EditPolygonStyle(nullptr, style)) << c.name;
        EXPECT_EQ(style.StyleID, c.fill) << c.name;
        EXPECT_EQ(style.Brush.lbStyle, c.lbStyle) << c.name;
        EXPECT_EQ(style.Brush.lbHatch, c.lbHatch) << c.name;
        EXPECT_EQ(style.Brush.lbColor, RGB(0, 0, 200)) << c.name;
        EXPECT_EQ(style.BrushBKMode, 2) << c.name;
        // The pen was not touched, so it must come back with its old value.
        EXPECT_EQ(style.PenStyle, 0) << c.name;
    }
}

} // namespace
