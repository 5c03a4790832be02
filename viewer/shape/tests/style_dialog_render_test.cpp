// A style chosen in the style dialogs draws on the map exactly as a layer
// whose work-file element holds the same fields.

#include "viewer/shape/shp_polygon.h"
#include "viewer/shape/shp_polyline.h"

#include "platform/desktop/button_ids.h"
#include "platform/formats/xml.h"
#include "viewer/shape/tests/layer_test_view.h"
#include "viewer/shape/tests/shape_test_tools.h"
#include "viewer/style/dialogs/polygon_style_dlg.h"
#include "viewer/style/dialogs/polygon_style_template.h"
#include "viewer/style/dialogs/polyline_style_dlg.h"
#include "viewer/style/dialogs/polyline_style_template.h"
#include "viewer/style/dialogs/style_editing.h"
#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/style_picture_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using shapetest::MakeShapeFromCsv;
using shapetest::TestView;

// Style is set before this Open, by the dialog or by ReadElement, so the comparison relies on Open
// leaving it as it is. One world unit is one pixel, and both pictures start from the same white
// ground.
template <typename Layer>
QImage Render(Layer& layer, const std::string& shp)
{
    TestView view(120, 80, 0, 0, 120, 80);
    view.Fill(0xFFFFFF);
    EXPECT_EQ(layer.Open(shp), TRUE);
    layer.Draw(&view);
    return view.Buffer();
}

// Puts the style keys in `fields` behind the general keys of a layer element. The file name in it
// has no effect on the picture, since Render opens a path of its own.
template <typename Layer>
void ReadElement(Layer& layer, const std::string& fields)
{
    CXml doc;
    ASSERT_EQ(doc.LoadText("<Layer><View>1</View><FileName>x.shp</FileName><LayerAlias>x</LayerAlias>"
                           "<MinScale>1</MinScale><MaxScale>10000000</MaxScale>" +
                           fields + "</Layer>"),
              TRUE);
    layer.ReadXml(doc.GetRoot());
}

// The click goes to the viewport because visualItemRect gives viewport coordinates and an item
// view takes its mouse events there. The list thus handles it like a click by the user.
void ClickItem(StylePictureList* list, int index)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(index)).center());
}

TEST(StyleDialogRender, PolylineChosenInTheDialogDrawsAsTheWorkFile)
{
    QTemporaryDir dir;
    const std::string shp = MakeShapeFromCsv(
        dir, "lines", "id,WKT\n0,\"LINESTRING (10 10,110 70)\"\n1,\"LINESTRING (10 60,60 20,110 60)\"\n",
        "Integer(5),WKT\n");
    // `clicked` is the row in the style list and also the StyleID expected in `fields`. An
    // `option` of -1 leaves the direction box alone, for which PenOption 0 is expected. In the
    // colour values 0xff is red and 0xff00 green, matching the RGB values chosen in the dialog.
    static const struct {
        const char* name;
        int clicked;
        int option;
        const char* fields;
    } cases[] = {
        {"station", 7, -1,
         "<StyleID>7</StyleID><PenStyle>0</PenStyle><PenWidth>1</PenWidth><PenColor>0xff</PenColor>"
         "<PenBWidth>4</PenBWidth><PenBColor>0xff00</PenBColor><PenOption>0</PenOption>"},
        {"cliff_below", 10, 1,
         "<StyleID>10</StyleID><PenStyle>0</PenStyle><PenWidth>1</PenWidth><PenColor>0xff</PenColor>"
         "<PenBWidth>4</PenBWidth><PenBColor>0xff00</PenBColor><PenOption>1</PenOption>"},
        {"motorway", 8, -1,
         "<StyleID>8</StyleID><PenStyle>0</PenStyle><PenWidth>1</PenWidth><PenColor>0xff</PenColor>"
         "<PenBWidth>4</PenBWidth><PenBColor>0xff00</PenBColor><PenOption>0</PenOption>"},
    };
    for (const auto& c : cases) {
        CShpPolyline chosen;
        // Queued before EditStyle, which runs the dialog and returns only after the click on OK;
        // until then the captured references stay valid. The asserts in the lambda leave only the
        // lambda, so the result of EditStyle is checked separately.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<PolylineStyleDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ClickItem(qobject_cast<StylePictureList*>(dialog->GetDlgItem(IDC_POLYLINE_STYLE_LIST)), c.clicked);
            qobject_cast<CColorButton*>(dialog->GetDlgItem(IDC_POLYLINE_LINE_COLOR))->Choose(RGB(255, 0, 0));
            qobject_cast<CColorButton*>(dialog->GetDlgItem(IDC_POLYLINE_FILL_COLOR))->Choose(RGB(0, 255, 0));
            dialog->Edit(IDC_POLYLINE_FILL_WIDTH)->setText("4");
            // Qt sends activated only for a choice made by the user, not when the index is set
            // from code, so the signal is emitted directly.
            if (c.option >= 0)
                emit dialog->ComboBox(IDC_POLYLINE_DIRECTION)->activated(c.option);
            dialog->Button(IDOK)->click();
        });
        ASSERT_EQ(chosen.EditStyle(), TRUE) << c.name;
        CShpPolyline stored;
        ReadElement(stored, c.fields);
        // Comparing the fields before the pictures tells the two failures apart: either the dialog
        // stored something else, or equal styles were drawn differently.
        EXPECT_EQ(chosen.Style, stored.Style) << c.name;
        const QImage a = Render(chosen, shp);
        const QImage b = Render(stored, shp);
        EXPECT_EQ(a, b) << c.name;
        EXPECT_NE(a.pixel(60, 40), 0) << c.name;
    }
}

TEST(StyleDialogRender, PolygonChosenInTheDialogDrawsAsTheWorkFile)
{
    QTemporaryDir dir;
    const std::string shp = MakeShapeFromCsv(
        dir, "areas", "id,WKT\n0,\"POLYGON ((10 10,110 10,110 70,10 70,10 10))\"\n", "Integer(5),WKT\n");
    // `fill` is the row in the fill list and the BrushStyle expected. `opaque` goes with
    // BrushBKMode 2 and its absence with 1, the GDI values for an opaque and a transparent
    // background.
    static const struct {
        const char* name;
        int fill;
        bool opaque;
        const char* fields;
    } cases[] = {
        {"hatch_opaque", 6, true,
         "<PenStyle>0</PenStyle><PenWidth>1</PenWidth><PenColor>0</PenColor><PenBColor>0</PenBColor>"
         "<PenOption>0</PenOption><BrushStyle>6</BrushStyle><BrushColor>0xff</BrushColor>"
         "<BrushBKColor>0xff00</BrushBKColor><BrushBKMode>2</BrushBKMode>"},
        {"pattern_transparent", 20, false,
         "<PenStyle>0</PenStyle><PenWidth>1</PenWidth><PenColor>0</PenColor><PenBColor>0</PenBColor>"
         "<PenOption>0</PenOption><BrushStyle>20</BrushStyle><BrushColor>0xff</BrushColor>"
         "<BrushBKColor>0xff00</BrushBKColor><BrushBKMode>1</BrushBKMode>"},
    };
    for (const auto& c : cases) {
        CShpPolygon chosen;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<PolygonStyleDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ClickItem(qobject_cast<StylePictureList*>(dialog->GetDlgItem(IDC_PGON_FILL_LIST)), c.fill);
            qobject_cast<CColorButton*>(dialog->GetDlgItem(IDC_PGON_FORE_COLOR))->Choose(RGB(255, 0, 0));
            qobject_cast<CColorButton*>(dialog->GetDlgItem(IDC_PGON_BACK_COLOR))->Choose(RGB(0, 255, 0));
            // A new layer starts out transparent, so one click on the box turns that off; the
            // transparent case must not touch it.
            if (c.opaque)
                dialog->CheckBox(IDC_PGON_TRANSPARENT)->click();
            dialog->Button(IDOK)->click();
        });
        ASSERT_EQ(chosen.EditStyle(), TRUE) << c.name;
        CShpPolygon stored;
        ReadElement(stored, c.fields);
        EXPECT_EQ(chosen.Style, stored.Style) << c.name;
        // The rectangle keeps 10 pixels from each edge of the view, so its fill, its whole outline
        // and the ground around it all take part in the comparison.
        EXPECT_EQ(Render(chosen, shp), Render(stored, shp)) << c.name;
    }
}

} // namespace
