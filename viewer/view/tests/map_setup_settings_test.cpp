/*
 * Follows the map settings on their way from the view into the setup dialog and back.
 * FillMapSettings puts the view's state into the dialog's fields, the controls edit those fields
 * while the dialog runs, and ApplyMapSettings writes them to the view again. One test opens the
 * dialog through RunWith, which works the controls from a timer inside the modal loop. The others
 * set the fields directly and never show it.
 */
#include "viewer/view/map_setup_settings.h"
#include "viewer/view/tests/map_view_fixtures.h"

#include "viewer/style/pickers/color_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

namespace {

// Runs the dialog, lets `act` work on its controls, then presses OK.
void RunWith(CMapSetupSettings& dialog, const std::function<void(CMapSetupSettings&)>& act)
{
    // Queued before DoModal because that call blocks: the timer fires inside the modal loop, when
    // the controls exist. Capturing the dialog by reference holds since RunWith does not return
    // until the loop ends.
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        act(dialog);
        dialog.accept();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

QStringList Items(QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

using MapSettingsTest = mapviewtest::MapViewFixture;

TEST_F(MapSettingsTest, ExtentTextsByCoordinateSystem)
{
    // Projected values are rounded to the nearest whole number, not cut off: -1234.6 becomes -1235
    // where truncation would give -1234. Longitude and latitude keep six decimals.
    static const struct {
        const char* name;
        const char* proj4;
        double left, top, right, bottom;
        const char* leftTop;
        const char* rightBottom;
    } cases[] = {
        {"projected_whole_numbers", "+proj=utm +zone=54 +ellps=GRS80", -1234.6, 5000.4, 8000.25, 2000.2,
         "左端：-1235    上端：5000", "右端：8000    下端：2000"},
        {"longlat_six_decimals", "+proj=longlat +ellps=GRS80", 139.5, 35.75, 140.25, 35.125,
         "左端：139.500000    上端：35.750000", "右端：140.250000    下端：35.125000"},
    };
    for (const auto& c : cases) {
        view_.Proj4 = c.proj4;
        view_.SetDeviceRect(0, 0, 640, 480);
        view_.SetWorldRect(c.left, c.top, c.right, c.bottom);
        CMapSetupSettings dialog;
        view_.FillMapSettings(dialog);
        EXPECT_EQ(dialog.DeviceLeftTopText, "左端：0    上端：0") << c.name;
        EXPECT_EQ(dialog.DeviceRightBottomText, "右端：640    下端：480") << c.name;
        EXPECT_EQ(dialog.WorldLeftTopText, c.leftTop) << c.name;
        EXPECT_EQ(dialog.WorldRightBottomText, c.rightBottom) << c.name;
    }
}

TEST_F(MapSettingsTest, ControlsFollowTheirCheckBoxesAndListsMapTextsToValues)
{
    CMapSetupSettings dialog;
    dialog.CompassVisible = false;
    dialog.CompassPosition = 3;
    dialog.CompassType = 7; // no such style: nothing selected
    dialog.ScaleBarVisible = true;
    dialog.ScaleBarPosition = 1;
    dialog.ScaleBarUnit = 9013; // not offered
    RunWith(dialog, [](CMapSetupSettings& d) {
        // The enabled state at opening comes from the two visible flags. The compass is off, so
        // its controls start disabled until check box 1101 is clicked.
        EXPECT_FALSE(d.GetDlgItem(1118)->isEnabled());
        EXPECT_FALSE(d.GetDlgItem(1114)->isEnabled());
        EXPECT_TRUE(d.GetDlgItem(1057)->isEnabled());
        d.CheckBox(1101)->click();
        for (int id : {1118, 1059, 1114, 1115})
            EXPECT_TRUE(d.GetDlgItem(id)->isEnabled()) << id;
        // The list is sorted by text, so an index says nothing about the stored code. Code 3 shows
        // as 右下, 1 as 左下, and picking 右上 stores 2.
        QComboBox* corner = d.ComboBox(1118);
        EXPECT_EQ(Items(corner), QString::fromUtf8("右下,右上,左下,左上").split(',')) << "sorted, not in table order";
        EXPECT_EQ(corner->currentText(), QString::fromUtf8("右下"));
        EXPECT_EQ(d.ComboBox(1059)->currentIndex(), -1);
        EXPECT_EQ(d.ComboBox(1057)->currentIndex(), -1);
        EXPECT_EQ(d.ComboBox(1011)->currentText(), QString::fromUtf8("左下"));
        corner->setCurrentIndex(corner->findText(QString::fromUtf8("右上")));
        // The second entry of this list comes back as WithoutFrame being true.
        d.ComboBox(1058)->setCurrentIndex(1);
        d.Edit(1114)->setText("abc");
        d.Edit(1119)->setText("4");
    });
    EXPECT_TRUE(dialog.CompassVisible);
    EXPECT_EQ(dialog.CompassPosition, 2);
    EXPECT_EQ(dialog.CompassType, 2) << "an unselected style list gives 2";
    EXPECT_EQ(dialog.CompassOffsetX, 0) << "not a number";
    EXPECT_EQ(dialog.ScaleBarPosition, 1);
    EXPECT_EQ(dialog.ScaleBarUnit, 9013) << "kept unless a unit is picked";
    EXPECT_TRUE(dialog.WithoutFrame);
    EXPECT_EQ(dialog.NewFigureLineWidth, 4);
}

TEST_F(MapSettingsTest, ApplyingStoresTheFrameAndClearsOnlyForANewBackground)
{
    static const struct {
        const char* name;
        COLORREF background;
        bool cleared;
    } cases[] = {
        {"selection_colours_only_keep_the_buffer", RGB(255, 255, 255), false},
        {"a_new_background_clears_the_buffer", RGB(0, 0, 128), true},
    };
    for (const auto& c : cases) {
        view_.BKGroundColor = RGB(255, 255, 255);
        // The red square marks the old buffer content; pixel (5, 5) stays red unless the buffer is
        // cleared. The temporary painter ends with the statement, so nothing is still painting on
        // the image when the view uses it.
        QPainter(&const_cast<QImage&>(view_.BackBuffer())).fillRect(0, 0, 10, 10, Qt::red);
        CMapSetupSettings dialog;
        view_.FillMapSettings(dialog);
        dialog.WithoutFrame = true;
        dialog.BackgroundColor = c.background;
        dialog.SelectionLineColor = RGB(1, 2, 3);
        // Reset here so that the 1 found later can only come from ApplyMapSettings.
        view_.RedrawAll = 0;
        view_.ApplyMapSettings(dialog);
        EXPECT_EQ(view_.ScaleBar.GetBackground(), 1) << c.name;
        EXPECT_EQ(view_.ScaleBar.GetBorderVisible(), 0) << c.name;
        EXPECT_EQ(view_.SelObjLineColor, RGB(1, 2, 3)) << c.name;
        EXPECT_EQ(view_.RedrawAll, 1) << c.name;
        EXPECT_EQ(view_.BackBuffer().pixelColor(5, 5) != QColor(Qt::red), c.cleared) << c.name;
    }
    // A fresh dialog must read the flag back from the scale bar, where no frame is stored as
    // background 1 with border 0, and a frame as the reverse.
    CMapSetupSettings framed;
    view_.FillMapSettings(framed);
    EXPECT_TRUE(framed.WithoutFrame);
    framed.WithoutFrame = false;
    view_.ApplyMapSettings(framed);
    EXPECT_EQ(view_.ScaleBar.GetBackground(), 0);
    EXPECT_EQ(view_.ScaleBar.GetBorderVisible(), 1);
}

} // namespace
