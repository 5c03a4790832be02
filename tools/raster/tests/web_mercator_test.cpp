/*
 * Checks the Mercator extent and the reprojection against results worked out by other means: a
 * hand-written formula, cs2cs and gdalwarp. The projection tests hold one synthetic picture twice,
 * as an RGB buffer for ProjectToWebMercator and as a PPM for GDAL, both filled by the same colour
 * function. ProjectToWebMercator replaces the tile's degrees and size with Mercator metres and the
 * new size. WarpLikeTile takes its target grid from that tile, so it has to run after the
 * projection.
 */
#include "tools/raster/web_mercator.h"

#include "tools/conversion/tests/image_test_support.h"

#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

namespace {

using conversion_test::ToolOutput;

// Spherical Mercator northing in metres, written out independently.
double MercatorY(double lat)
{
    // lat * M_PI / 360 is half the latitude in radians. At the equator tan(pi/4) is 1 and the
    // northing 0; towards the poles it grows without bound.
    return 6378137.0 * std::log(std::tan(M_PI / 4 + lat * M_PI / 360));
}

// gdalwarp of a geographic PPM (its corners given) onto the Mercator grid
// of a projected tile: same bounds and size, bilinear, exact transform.
void WarpLikeTile(const std::string& ppm, const QStringList& ullr, const raster::DemTile& tile,
                  const std::string& src, const std::string& warped, const QStringList& format = {})
{
    // The corners in ullr go west, north, east, south, the order -a_ullr expects.
    ToolOutput("gdal_translate", QStringList {"-q", "-a_srs", "EPSG:4326", "-a_ullr"} + ullr
                                  + QStringList {QString::fromStdString(ppm), QString::fromStdString(src)});
    // -te wants the minimum corner before the maximum, hence west, south, east, north, unlike
    // -a_ullr above. Four decimals keep the bounds to a tenth of a millimetre.
    ToolOutput("gdalwarp", QStringList {"-q", "-et", "0", "-r", "bilinear", "-t_srs", "EPSG:3857", "-te",
                                     QString::number(tile.west, 'f', 4), QString::number(tile.south, 'f', 4),
                                     QString::number(tile.east, 'f', 4), QString::number(tile.north, 'f', 4), "-ts",
                                     QString::number(tile.width), QString::number(tile.height)}
                            + format + QStringList {QString::fromStdString(src), QString::fromStdString(warped)});
}

TEST(ComputeMercatorExtent, SizeIsTheTruncatedCountOfCentreCells)
{
    // Find a tile height whose Mercator extent is between 1000.5 and 1001
    // centre cells, so truncation (not rounding) must give 1000 rows.
    const double south = 30;
    double north = 40;
    int rows = 0;
    // Both loops stop on the first hit, and north is assigned inside the body, so it still holds
    // the latitude that belongs to rows.
    for (int step = 0; step < 100 && !rows; ++step) {
        north = 40 + step * 0.01;
        for (int h = 990; h < 1010 && !rows; ++h) {
            // The same measure as ComputeMercatorExtent takes: one geographic cell northward from
            // the tile's centre, projected, then divided into the projected height.
            const double cell = (north - south) / h;
            const double centre = south + (north - south) / 2;
            const double ratio = (MercatorY(north) - MercatorY(south)) / (MercatorY(centre + cell) - MercatorY(centre));
            // The window stays clear of both 1000.5 and 1001, so small floating-point differences
            // between the two computations can't change the expected count.
            if (ratio > 1000.6 && ratio < 1000.95)
                rows = h;
        }
    }
    // Without a hit rows is 0, and the tile below would have no height to divide by.
    ASSERT_GT(rows, 0);
    raster::DemTile tile;
    tile.west = 139, tile.north = north, tile.east = 140, tile.south = south;
    tile.width = 50, tile.height = rows, tile.epsg = 4326;
    const raster::MercatorExtent e = raster::ComputeMercatorExtent(tile);
    EXPECT_EQ(e.height, 1000);
    // Longitude is linear in Mercator, so the true ratio is 50. A rounding error just below it
    // truncates to 49, and both are accepted.
    EXPECT_TRUE(e.width == 50 || e.width == 49);
}

// Compares the projected bounds with cs2cs and the projected pixels with gdalwarp, and checks the
// last progress report.
TEST(ProjectToWebMercator, BoundsAndPixelsAgreeWithIndependentTools)
{
    QTemporaryDir dir;
    const int w = 90, h = 80;
    raster::DemTile tile;
    tile.west = 139.5, tile.north = 36.0, tile.east = 140.4, tile.south = 35.2;
    // Starting from a code other than 3857 lets the check after the call show that the projection
    // sets it.
    tile.width = w, tile.height = h, tile.epsg = 4612;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = conversion_test::SmoothColour(x, y);
            std::copy(c.begin(), c.end(), rgb.begin() + (static_cast<std::size_t>(y) * w + x) * 3);
        }
    const std::string ppm = dir.filePath("src.ppm").toStdString();
    conversion_test::WritePpm(ppm, w, h, conversion_test::SmoothColour);

    std::vector<std::uint8_t> projected;
    conversion_test::RecordingReporter reporter;
    ASSERT_EQ(raster::ProjectToWebMercator(rgb, tile, projected, &reporter, 1027, 1028), 1);
    EXPECT_EQ(tile.epsg, 3857);
    // The last row brings done up to the full height, so the final percentage is exactly 100.
    EXPECT_EQ(reporter.positions.back().second, 100);
    // Both places hold %1, so one arg() fills them with the new height: the last text reads H/H.
    EXPECT_EQ(reporter.texts.back().second, QStringLiteral("変換状況： %1/%1 投影変換中... ").arg(tile.height));

    // EPSG:4326 takes latitude first, so the input is "36.0 139.5" for the north-west corner and
    // "35.2 140.4" for the south-east one. The output comes as easting, northing.
    const QByteArray corners = ToolOutput("cs2cs", {"-f", "%.4f", "EPSG:4326", "EPSG:3857"}, {.input = "36.0 139.5\n35.2 140.4\n"});
    const QList<QByteArray> lines = corners.split('\n');
    // simplified() turns tabs and runs of blanks into single spaces, so item 0 is the easting and
    // item 1 the northing.
    const QList<QByteArray> nw = lines[0].simplified().split(' ');
    const QList<QByteArray> se = lines[1].simplified().split(' ');
    EXPECT_NEAR(tile.west, nw[0].toDouble(), 0.01);
    EXPECT_NEAR(tile.north, nw[1].toDouble(), 0.01);
    EXPECT_NEAR(tile.east, se[0].toDouble(), 0.01);
    EXPECT_NEAR(tile.south, se[1].toDouble(), 0.01);

    const std::string ours = dir.filePath("ours.ppm").toStdString();
    {
        // The inner block closes the stream, so the file is complete before convert opens it.
        std::ofstream out(ours, std::ios::binary);
        out << "P6\n" << tile.width << " " << tile.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(projected.data()), static_cast<std::streamsize>(projected.size()));
    }
    const std::string src = dir.filePath("src.tif").toStdString();
    const std::string warped = dir.filePath("warped.tif").toStdString();
    WarpLikeTile(ppm, {"139.5", "36.0", "140.4", "35.2"}, tile, src, warped);
    // Two pixels are cut from each side, because the projection copies edge pixels without
    // blending or leaves them black. A 90 x 80 picture would give "86x76+2+2".
    const QString inner = QStringLiteral("%1x%2+2+2").arg(tile.width - 4).arg(tile.height - 4);
    const std::string a = dir.filePath("a.png").toStdString();
    const std::string b = dir.filePath("b.png").toStdString();
    ToolOutput("convert", {QString::fromStdString(ours), "-crop", inner, "+repage", QString::fromStdString(a)});
    ToolOutput("convert", {QString::fromStdString(warped), "-crop", inner, "+repage", QString::fromStdString(b)});
    // 300 of 65535 is a little over one level of an 8-bit channel.
    EXPECT_LT(conversion_test::CompareMetric("RMSE", a, b), 300.0) << "of 65535";
}

// Rows of bright ridges every half degree over five degrees of latitude:
// Mercator stretches the north more than the south, so a picture mapped
// with rows counted from the wrong edge lands ridges many pixels off.
TEST(ProjectToWebMercator, RidgesLandWhereAnIndependentWarpPutsThem)
{
    QTemporaryDir dir;
    // 1500 rows over five degrees make 300 rows a degree, so the source ridges lie 150 rows apart.
    const int w = 12, h = 1500;
    const double west = 140.0, north = 40.0, east = 145.0, south = 35.0;
    const double cell = (north - south) / h;
    auto ridge = [&](int, int y) {
        const double lat = north - (y + 0.5) * cell;
        // std::remainder is signed and lies within a quarter degree, which is at most 75 rows to
        // either side.
        const double d = std::remainder(lat, 0.5) / cell; // rows from the nearest ridge
        // A bell curve with a deviation of 3 rows: 250 on the ridge, 152 three rows away, 34 six
        // rows away.
        const auto v = static_cast<std::uint8_t>(std::lround(250 * std::exp(-d * d / 18.0)));
        return std::array<std::uint8_t, 3>{v, v, v};
    };
    raster::DemTile tile;
    tile.west = west, tile.north = north, tile.east = east, tile.south = south;
    tile.width = w, tile.height = h, tile.epsg = 4326;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = ridge(x, y);
            std::copy(c.begin(), c.end(), rgb.begin() + (static_cast<std::size_t>(y) * w + x) * 3);
        }
    std::vector<std::uint8_t> projected;
    // A null reporter and zero ids also exercise the path that reports nothing.
    ASSERT_EQ(raster::ProjectToWebMercator(rgb, tile, projected, nullptr, 0, 0), 1);

    const std::string ppm = dir.filePath("src.ppm").toStdString();
    conversion_test::WritePpm(ppm, w, h, ridge);
    const std::string src = dir.filePath("src.tif").toStdString();
    const std::string warped = dir.filePath("warped.ppm").toStdString();
    WarpLikeTile(ppm, {"140", "40", "145", "35"}, tile, src, warped, {"-of", "PNM"});
    std::ifstream in(warped, std::ios::binary);
    std::string magic;
    int pw = 0, ph = 0, maxv = 0;
    in >> magic >> pw >> ph >> maxv;
    // One whitespace byte separates the header from the pixels; left unread, it would shift every
    // sample by a byte.
    in.get();
    // The ridge finder below indexes both pictures with the tile's size, so they must agree first.
    ASSERT_EQ(pw, tile.width);
    ASSERT_EQ(ph, tile.height);
    std::vector<std::uint8_t> theirs(static_cast<std::size_t>(pw) * ph * 3);
    in.read(reinterpret_cast<char*>(theirs.data()), static_cast<std::streamsize>(theirs.size()));

    // Sub-pixel centre of each ridge down the middle column.
    auto ridges = [&](const std::vector<std::uint8_t>& image) {
        std::vector<double> centres;
        const int x = tile.width / 2;
        // The picture is grey, so the first channel is enough.
        auto at = [&](int y) { return double(image[(static_cast<std::size_t>(y) * tile.width + x) * 3]); };
        for (int y = 1; y + 1 < tile.height; ++y) {
            // A peak may equal the row before it but must exceed the row after it. Two equal top
            // rows, as where a ridge falls midway between rows, thus count once.
            if (at(y) < 200 || at(y) < at(y - 1) || at(y) <= at(y + 1))
                continue;
            double sum = 0, weight = 0;
            // The brightness-weighted mean of up to 13 rows gives the centre. Neighbouring ridges
            // are far outside this window.
            for (int k = std::max(0, y - 6); k <= std::min(tile.height - 1, y + 6); ++k) {
                sum += k * at(k);
                weight += at(k);
            }
            centres.push_back(sum / weight);
        }
        return centres;
    };
    const std::vector<double> ours = ridges(projected);
    const std::vector<double> expected = ridges(theirs);
    // Ridges at 39.5 down to 35.5 degrees make nine. Those at 40 and 35 lie on the picture's edges
    // and show no full peak.
    ASSERT_EQ(ours.size(), 9u);
    ASSERT_EQ(expected.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i)
        EXPECT_NEAR(ours[i], expected[i], 1.0) << "ridge " << i;
}

} // namespace
