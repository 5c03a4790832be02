// The serial receiver layer: its texts and heading, its work-file element
// and its marker.
#include "viewer/gps/receiver/gps_com.h"

#include "viewer/canvas/tests/independent_tools.h"

#include "platform/formats/xml.h"
#include "platform/system/folders.h"
#include "viewer/layer/work_file_context.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Heading returns radians, so the tests multiply by 180 / kPi to compare in degrees.
constexpr double kPi = 3.14159265358979;

} // namespace

TEST(CGPSCom, PositionTextByQuadrant)
{
    // Degrees, minutes and seconds are padded with blanks, longitude degrees to three places and
    // latitude degrees to two; the elevation is not padded. For 139.7583334 the fraction gives
    // 45.500004 minutes, and .500004 of a minute gives 30.00 seconds. Only values above zero count
    // as east or north, so 0.0 reads W and S.
    static const struct {
        const char* name;
        double lon, lat, ele;
        const char* text;
    } cases[] = {
        {"north east, cut not rounded", 139.7583334, 35.67, 25.5, "E139ﾟ45'30.00\" N35ﾟ40'12.00\" 25.50m"},
        {"west", -122.5, 37.75, 10.0, "W122ﾟ30' 0.00\" N37ﾟ45' 0.00\" 10.00m"},
        {"south", 151.25, -33.5, -2.0, "E151ﾟ15' 0.00\" S33ﾟ30' 0.00\" -2.00m"},
        {"south west", -58.5, -34.75, 0.0, "W 58ﾟ30' 0.00\" S34ﾟ45' 0.00\" 0.00m"},
        {"zero is west and south", 0.0, 0.0, 1.0, "W  0ﾟ 0' 0.00\" S 0ﾟ 0' 0.00\" 1.00m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CGPSCom::FormatPositionText(c.lon, c.lat, c.ele).toStdString(), c.text) << c.name;
}

TEST(CGPSCom, HeadingIsTheBearingOnTheEllipsoid)
{
    // In the date line case the plain longitude difference is 359.99 degrees, while the real step
    // is 0.01 degrees to the west.
    static const struct {
        const char* name;
        double lon1, lat1, lon2, lat2;
    } cases[] = {
        {"north east at Sapporo", 141.35, 43.05, 141.358680, 43.056365},
        {"east at Sapporo", 141.35, 43.05, 141.36, 43.05},
        {"south at Naha", 127.68, 26.21, 127.68, 26.20},
        {"north west at Wakkanai", 141.67, 45.41, 141.66, 45.42},
        {"south west over the date line", -179.995, 10.0, 179.995, 9.99},
    };
    for (const auto& c : cases) {
        double azimuth = 0;
        ASSERT_TRUE(testtools::GeodAzimuth("WGS84", c.lat1, c.lon1, c.lat2, c.lon2, &azimuth)) << "geod is needed";
        // geod reports western bearings as negative, while Heading runs from 0 to 360: about -35
        // degrees at Wakkanai becomes about 325.
        if (azimuth < 0)
            azimuth += 360;
        EXPECT_NEAR(CGPSCom::Heading(c.lon1, c.lat1, c.lon2, c.lat2) * 180 / kPi, azimuth, 1e-5) << c.name;
    }
    // The differences .00868 and .006365 alone would give atan(1.364), about 54 degrees. At 43
    // degrees north a degree of longitude is only about 0.73 as long as one of latitude, which
    // brings the bearing to 45.
    EXPECT_NEAR(CGPSCom::Heading(141.35, 43.05, 141.358680, 43.056365) * 180 / kPi, 45.0, 0.01)
        << "not the 54 degrees of degree differences";
    // Two equal points have no bearing; the result must be exactly 0, not a NaN.
    EXPECT_EQ(CGPSCom::Heading(141.35, 43.05, 141.35, 43.05), 0.0);
}

TEST(CGPSCom, WorkFileElementRoundTrips)
{
    QTemporaryDir dir;
    // Must come before ResolvePath below, which builds the icon's full path from this folder.
    WorkFileContext::SetFolder(dir.path().toStdString() + "/");
    CGPSCom written;
    written.LayerAlias = "受信";
    written.PortNumber = 4;
    written.BaudRate = 4800;
    written.SaveFlag = 1;
    written.SaveName = "/data/out.gpx";
    written.SaveInterval = 3;
    written.IconFileName = WorkFileContext::ResolvePath("icons/car.png");
    written.IconWidth = 48;
    written.IconHeight = 48;
    written.IconTrColor = 0;
    written.PenStyle = 2;
    written.PenWidth = 3;
    written.PenColor = 0x0000FF;
    CXml document;
    CXmlNode layers = document.CreateRoot("Layers");
    {
        // While the scope lives, paths under the folder are written relative to it, so the icon is
        // stored as icons/car.png. SaveName lies outside the folder and comes back unchanged.
        WorkFileContext::WriteScope scope(dir.path().toStdString());
        written.WriteXml(&document, layers);
    }
    const std::string text = document.ToText();
    EXPECT_NE(text.find("<Index>156</Index>"), std::string::npos);
    EXPECT_NE(text.find("<GPSIconFileName>icons/car.png</GPSIconFileName>"), std::string::npos) << text;
    // A zero colour is a real value and must still be written.
    EXPECT_NE(text.find("<GPSIconTrColor>0</GPSIconTrColor>"), std::string::npos);
    EXPECT_NE(text.find("<PenColor>0xff</PenColor>"), std::string::npos) << text;

    // A fresh object, so that the values checked below can only come from the XML.
    CGPSCom read;
    read.ReadXml(layers.Children().front());
    EXPECT_EQ(read.LayerAlias, "受信");
    EXPECT_EQ(read.PortNumber, 4);
    EXPECT_EQ(read.BaudRate, 4800);
    EXPECT_EQ(read.SaveFlag, 1);
    EXPECT_EQ(read.SaveName, "/data/out.gpx");
    EXPECT_EQ(read.SaveInterval, 3);
    EXPECT_EQ(read.IconFileName, dir.path().toStdString() + "/icons/car.png");
    EXPECT_EQ(read.IconWidth, 48);
    EXPECT_EQ(read.IconHeight, 48);
    EXPECT_EQ(read.IconTrColor, 0u);
    EXPECT_EQ(read.PenStyle, 2);
    EXPECT_EQ(read.PenWidth, 3);
    EXPECT_EQ(read.PenColor, 0x0000FFu);
    // The log path was never set on the written layer; ReadXml itself leaves a path whose file
    // name starts with Rout.
    EXPECT_NE(read.LogFilePath, "");
    EXPECT_EQ(QFileInfo(QString::fromStdString(read.LogFilePath)).fileName().left(4), "Rout");
}

TEST(CGPSCom, DefaultMarkerKeysOutItsBackground)
{
    const QImage icon = CGPSCom::PrepareIcon(
        (platform::ProgramFolder() + "/bmp/Airplane3.bmp").toStdString(), 0x806040, 32, 32);
    ASSERT_EQ(icon.size(), QSize(32, 32));
    // A pixel next to the corner belongs to the background, while the one at 16, 16 below lies on
    // the marker itself.
    EXPECT_EQ(qAlpha(icon.pixel(1, 1)), 0) << "the key colour is transparent";
    const QColor middle = icon.pixelColor(16, 16);
    EXPECT_GT(middle.red(), 150);
    EXPECT_LT(middle.green(), 80);
    // A missing file must still give an image of the requested size, never a null one.
    const QImage fallback = CGPSCom::PrepareIcon("/no/such/marker.bmp", 0x806040, 24, 24);
    ASSERT_EQ(fallback.size(), QSize(24, 24));
    EXPECT_GT(fallback.pixelColor(12, 12).red(), 150) << "an arrow is drawn instead";
}
