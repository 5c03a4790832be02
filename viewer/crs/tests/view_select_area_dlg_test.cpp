/*
 * Runs the dialog without a modal loop and checks it through its controls and public members. A
 * test builds a view from a projection string, sets the edges, calls Create so that the fields are
 * filled, then types texts, clicks buttons and compares the results. The view is declared before
 * the dialog because the dialog keeps only a pointer to it. Where a real projection is involved,
 * the expected numbers come from the cs2cs tool, so the dialog is not checked against its own
 * arithmetic.
 */
#include "viewer/crs/view_select_area_dlg.h"

#include "viewer/canvas/canvas_geometry.h"
#include "viewer/crs/tests/crs_test_tools.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using Ids = CCViewSelectAreaDlg::CornerIds;

// The origin is 36 degrees north on the meridian 139°50', with no false offsets, so a negative x
// lies west of that meridian but still in eastern longitude.
const char* kJgd2011Zone9 = "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 "
                            "+units=m +no_defs";

CanvasGeometry ViewIn(const char* proj4)
{
    CanvasGeometry view;
    view.Proj4 = proj4;
    return view;
}

// Kept as texts, not numbers, so that the formatting is compared too: "0.00" and "0" would be
// equal as numbers.
struct Shown {
    std::string letter;
    std::string d, m, s;
};

Shown LonOf(const CCViewSelectAreaDlg& dialog, const Ids& ids)
{
    return {dialog.GetDlgItemText(ids.lonLetter).toStdString(), dialog.GetDlgItemText(ids.lonDeg).toStdString(),
            dialog.GetDlgItemText(ids.lonMin).toStdString(), dialog.GetDlgItemText(ids.lonSec).toStdString()};
}

Shown LatOf(const CCViewSelectAreaDlg& dialog, const Ids& ids)
{
    return {dialog.GetDlgItemText(ids.latLetter).toStdString(), dialog.GetDlgItemText(ids.latDeg).toStdString(),
            dialog.GetDlgItemText(ids.latMin).toStdString(), dialog.GetDlgItemText(ids.latSec).toStdString()};
}

// Each value is split into degrees, minutes and seconds, with the rounding done before the split
// is shown. For 139.999999 the rest is 59 minutes 59.9964 seconds, which rounds to 60.00 and
// carries through the minutes to 140 0 0.00. For 35.123456 it is 7.40736 minutes, so 7 minutes and
// 24.44 seconds.
TEST(CCViewSelectAreaDlg, DegreesShowAValidAngleRoundedToTheHundredthOfASecond)
{
    // A geographic view shows its own coordinates as degrees.
    const CanvasGeometry view = ViewIn("+proj=longlat +ellps=GRS80 +no_defs");
    static const struct {
        const char* name;
        double value;
        Shown lon; // the value as longitude
        Shown lat; // the value as latitude
    } cases[] = {
        {"whole_minutes_not_59_99_seconds", 139.7, {"E", "139", "42", "0.00"}, {"N", "139", "42", "0.00"}},
        {"west_and_south", -35.5, {"W", "35", "30", "0.00"}, {"S", "35", "30", "0.00"}},
        {"seconds_round_up_into_minutes", 35.0166666, {"E", "35", "1", "0.00"}, {"N", "35", "1", "0.00"}},
        {"minutes_carry_into_degrees", 139.999999, {"E", "140", "0", "0.00"}, {"N", "140", "0", "0.00"}},
        {"hundredths_kept", 35.123456, {"E", "35", "7", "24.44"}, {"N", "35", "7", "24.44"}},
        {"zero_is_east_and_north", 0.0, {"E", "0", "0", "0.00"}, {"N", "0", "0", "0.00"}},
    };
    for (const auto& c : cases) {
        CCViewSelectAreaDlg dialog(&view);
        // One number serves both edges, so a latitude of 139.7 occurs here; the test is about
        // splitting the number and choosing the letter, not about the range of latitudes.
        dialog.Left = c.value;
        dialog.Top = c.value;
        // Create must come after the edges are set, because the fields are filled from them at
        // that moment.
        dialog.Create(nullptr);
        const Shown lon = LonOf(dialog, CCViewSelectAreaDlg::kUpperLeft);
        const Shown lat = LatOf(dialog, CCViewSelectAreaDlg::kUpperLeft);
        EXPECT_EQ(lon.letter, c.lon.letter) << c.name;
        EXPECT_EQ(lon.d + " " + lon.m + " " + lon.s, c.lon.d + " " + c.lon.m + " " + c.lon.s) << c.name;
        EXPECT_EQ(lat.letter, c.lat.letter) << c.name;
        EXPECT_EQ(lat.d + " " + lat.m + " " + lat.s, c.lat.d + " " + c.lat.m + " " + c.lat.s) << c.name;
    }
}

// Goes from degrees to map numbers, first with all fields filled and then with one missing. The
// corner is converted as a whole or not at all.
TEST(CCViewSelectAreaDlg, UpConvertsCompleteDegreesOnly)
{
    const CanvasGeometry view = ViewIn("+proj=longlat +ellps=GRS80 +no_defs");
    const Ids& lr = CCViewSelectAreaDlg::kLowerRight;
    CCViewSelectAreaDlg dialog(&view);
    dialog.Right = 139.7;
    dialog.Bottom = -35.5;
    dialog.Create(nullptr);
    EXPECT_EQ(dialog.GetDlgItemText(lr.mapX), "139.700000");
    EXPECT_EQ(dialog.GetDlgItemText(lr.mapY), "-35.500000");

    // Unchanged fields give back the numbers they show.
    dialog.SetDlgItemText(lr.mapX, "1");
    // These two numbers must vanish: the upward button reads the degree fields and overwrites the
    // map fields. 139 42 0.00 with E gives 139.7, and 35 30 0.00 with S gives -35.5.
    dialog.SetDlgItemText(lr.mapY, "2");
    dialog.Button(lr.toMap)->click();
    EXPECT_DOUBLE_EQ(dialog.Right, 139.7);
    EXPECT_DOUBLE_EQ(dialog.Bottom, -35.5);
    EXPECT_EQ(dialog.GetDlgItemText(lr.mapX), "139.700000");
    EXPECT_EQ(dialog.GetDlgItemText(lr.mapY), "-35.500000");

    // An empty seconds field leaves everything as it was.
    dialog.SetDlgItemText(lr.lonDeg, "140");
    // The longitude alone is complete and would give 140.7, but the missing latitude seconds stop
    // both halves, so Right stays at 139.7.
    dialog.SetDlgItemText(lr.latSec, "");
    dialog.Button(lr.toMap)->click();
    EXPECT_DOUBLE_EQ(dialog.Right, 139.7);
    EXPECT_EQ(dialog.GetDlgItemText(lr.mapX), "139.700000");
}

TEST(CCViewSelectAreaDlg, ConvertsThroughTheViewsProjection)
{
    // A projected view makes the conversion change the numbers, unlike the geographic views above,
    // so mixed-up axes or directions would show.
    const CanvasGeometry view = ViewIn(kJgd2011Zone9);
    const Ids& ul = CCViewSelectAreaDlg::kUpperLeft;
    CCViewSelectAreaDlg dialog(&view);
    dialog.Create(nullptr);

    // Map coordinates typed and sent down come back as cs2cs's longitude and latitude.
    dialog.SetDlgItemText(ul.mapX, "-1200.5");
    dialog.SetDlgItemText(ul.mapY, "25000");
    dialog.Button(ul.toDegrees)->click();
    EXPECT_DOUBLE_EQ(dialog.Left, -1200.5);
    EXPECT_DOUBLE_EQ(dialog.Top, 25000.0);
    double lon = 0, lat = 0;
    ASSERT_TRUE(crstest::Cs2cs(kJgd2011Zone9, "+proj=longlat +ellps=GRS80", -1200.5, 25000, &lon, &lat));
    // The parts are magnitudes without a sign. Adding them up directly works here because the
    // point lies east and north.
    const double shownLon = dialog.LeftDeg + dialog.LeftMin / 60.0 + dialog.LeftSec / 3600.0;
    const double shownLat = dialog.TopDeg + dialog.TopMin / 60.0 + dialog.TopSec / 3600.0;
    // The seconds are rounded to hundredths, which can be off by 0.005 seconds; 0.006 leaves a
    // little room beyond that, expressed in degrees.
    EXPECT_NEAR(shownLon, lon, 0.006 / 3600);
    EXPECT_NEAR(shownLat, lat, 0.006 / 3600);
    EXPECT_EQ(dialog.GetDlgItemText(ul.lonLetter), "E");

    // Degrees typed and sent up come back as cs2cs's map coordinates.
    dialog.SetDlgItemText(ul.lonDeg, "139");
    dialog.SetDlgItemText(ul.lonMin, "50");
    dialog.SetDlgItemText(ul.lonSec, "30.5");
    dialog.SetDlgItemText(ul.latDeg, "36");
    dialog.SetDlgItemText(ul.latMin, "10");
    dialog.SetDlgItemText(ul.latSec, "0");
    dialog.Button(ul.toMap)->click();
    double x = 0, y = 0;
    ASSERT_TRUE(crstest::Cs2cs("+proj=longlat +ellps=GRS80", kJgd2011Zone9, 139 + 50 / 60.0 + 30.5 / 3600, 36 + 10 / 60.0,
                               &x, &y));
    // The view is in metres, so this allows a difference of one millimetre.
    EXPECT_NEAR(dialog.Left, x, 1e-3);
    EXPECT_NEAR(dialog.Top, y, 1e-3);
    // The member keeps the full result, while the field shows it with six decimals.
    EXPECT_EQ(dialog.GetDlgItemText(ul.mapX).toStdString(), QString::number(dialog.Left, 'f', 6).toStdString());
}

// Changes one map field, empties another and alters a degree field, then checks that OK follows
// the map fields alone. Top and Right are not touched and come back from the texts written by
// Create.
TEST(CCViewSelectAreaDlg, OkTakesTheMapFieldsNotTheDegrees)
{
    const CanvasGeometry view = ViewIn(kJgd2011Zone9);
    const Ids& ul = CCViewSelectAreaDlg::kUpperLeft;
    const Ids& lr = CCViewSelectAreaDlg::kLowerRight;
    CCViewSelectAreaDlg dialog(&view);
    dialog.Left = -1000;
    dialog.Top = 2000;
    dialog.Right = 3000;
    dialog.Bottom = -4000;
    dialog.Create(nullptr);
    dialog.SetDlgItemText(ul.mapX, "-1500.25");
    dialog.SetDlgItemText(lr.mapY, "");  // an emptied field keeps its value
    dialog.SetDlgItemText(lr.lonDeg, "150"); // not read on OK
    dialog.Button(IDOK)->click();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_DOUBLE_EQ(dialog.Left, -1500.25);
    EXPECT_DOUBLE_EQ(dialog.Top, 2000);
    EXPECT_DOUBLE_EQ(dialog.Right, 3000);
    EXPECT_DOUBLE_EQ(dialog.Bottom, -4000);
}

// With no definition the conversion leaves the numbers alone, and they are split like angles
// without a limit: 12345.5 becomes 12345 30 0.00, and -20.25 becomes S with 20 15 0.00.
TEST(CCViewSelectAreaDlg, WithoutCoordinateSystemTheDegreesShowTheMapNumbers)
{
    const CanvasGeometry view; // no definition
    CCViewSelectAreaDlg dialog(&view);
    dialog.Left = 12345.5;
    dialog.Top = -20.25;
    dialog.Create(nullptr);
    const Shown lon = LonOf(dialog, CCViewSelectAreaDlg::kUpperLeft);
    const Shown lat = LatOf(dialog, CCViewSelectAreaDlg::kUpperLeft);
    EXPECT_EQ(lon.letter + lon.d + " " + lon.m + " " + lon.s, "E12345 30 0.00");
    EXPECT_EQ(lat.letter + lat.d + " " + lat.m + " " + lat.s, "S20 15 0.00");
}

} // namespace
