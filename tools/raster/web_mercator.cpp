/*
 * Reprojects a geographic RGB tile to Web Mercator. ComputeMercatorExtent derives the projected
 * bounds and the new size from the cell at the tile's centre. ProjectToWebMercator then walks the
 * output pixels and looks each one up in the source: output pixel to metres, metres to degrees,
 * degrees to source pixel. ProjectPoint does the middle step, while two fitted affine transforms
 * do the outer ones.
 */
#include "tools/raster/web_mercator.h"

#include "platform/formats/proj_classic.h"
#include "tools/common/job_reporter.h"
#include "tools/conversion/image_conv.h"

#include <QString>

#include <cmath>
#include <new>

namespace raster {

namespace {

// PROJ's classic interface works in radians, while the tiles are in degrees.
constexpr double kDegToRad = 0.0174532925199433;
constexpr double kRadToDeg = 57.2957795130823;

} // namespace

// Converts in place, between degrees and metres. If the projection can't be set up, x and y keep
// their values.
void ProjectPoint(bool toMercator, double& x, double& y)
{
    platform::projPJ mercator = platform::pj_init_plus(kWebMercatorDefinition);
    if (!mercator)
        return;
    if (toMercator) {
        // Has to come before the projection, as Mercator has no finite northing at the poles.
        conversion::NudgeInsideWorld(x, y);
        const platform::projXY xy = platform::pj_fwd({x * kDegToRad, y * kDegToRad}, mercator);
        x = xy.u;
        y = xy.v;
    } else {
        const platform::projLP lp = platform::pj_inv({x, y}, mercator);
        x = lp.u * kRadToDeg;
        y = lp.v * kRadToDeg;
    }
}

// The tile must have a non-zero width and height, since both are divisors here.
MercatorExtent ComputeMercatorExtent(const DemTile& tile)
{
    MercatorExtent e;
    e.cellX = (tile.east - tile.west) / tile.width;
    e.cellY = (tile.north - tile.south) / tile.height;
    double cx = tile.west + (tile.east - tile.west) / 2;
    double cy = tile.south + (tile.north - tile.south) / 2;
    // A Mercator cell grows with latitude, so one cell step from the centre stands for the whole
    // tile. For 139 to 140 degrees in 50 columns, the step is 0.02 degrees or about 2226 m.
    double nx = cx + e.cellX;
    double ny = cy + e.cellY;
    ProjectPoint(true, cx, cy);
    ProjectPoint(true, nx, ny);
    e.mercatorCellX = nx - cx;
    e.mercatorCellY = ny - cy;
    e.west = tile.west;
    e.north = tile.north;
    e.east = tile.east;
    e.south = tile.south;
    ProjectPoint(true, e.west, e.north);
    ProjectPoint(true, e.east, e.south);
    auto size = [](double extent, double cell) {
        // Partial cells are dropped: 1000.9 gives 1000. Infinity and NaN become 0, as casting them
        // to an integer is undefined, and ProjectToWebMercator refuses a size of 0.
        const double v = std::trunc(extent / cell);
        return std::isfinite(v) ? static_cast<std::int64_t>(v) : std::int64_t{0};
    };
    e.width = size(e.east - e.west, e.mercatorCellX);
    e.height = size(e.north - e.south, e.mercatorCellY);
    // With a positive cell, a negative width means that east was projected to the west of west. An
    // edge beyond 180 degrees is moved by twice the projected 180, a full turn, and the width is
    // taken again.
    if (e.width < 0) {
        double x180 = 180, y0 = 0, xm180 = -180, ym0 = 0;
        ProjectPoint(true, x180, y0);
        ProjectPoint(true, xm180, ym0);
        if (tile.west < -180)
            e.west += 2 * xm180;
        if (tile.east > 180)
            e.east += 2 * x180;
        e.width = size(e.east - e.west, e.mercatorCellX);
    }
    if (e.height < 0) {
        double x0 = 0, y90 = 90, xm0 = 0, ym90 = -90;
        ProjectPoint(true, x0, y90);
        ProjectPoint(true, xm0, ym90);
        if (tile.south < -90)
            e.south += 2 * ym90;
        if (tile.north > 90)
            e.north += 2 * y90;
        e.height = size(e.north - e.south, e.mercatorCellY);
    }
    return e;
}

// Returns 1 on success. On 0 the tile is unchanged, but projected may have been cleared.
int ProjectToWebMercator(const std::vector<std::uint8_t>& rgb, DemTile& tile,
                         std::vector<std::uint8_t>& projected, toolcommon::JobReporter* reporter,
                         int barId, int textId)
{
    const int w = tile.width;
    const int h = tile.height;
    if (w < 1 || h < 1 || rgb.size() < static_cast<std::size_t>(w) * h * 3)
        return 0;
    const MercatorExtent e = ComputeMercatorExtent(tile);
    // This also refuses widths and heights still negative after the corrections, and keeps W * H *
    // 3 well within 64 bits.
    if (e.width < 1 || e.height < 1 || e.width > 1000000 || e.height > 1000000)
        return 0;
    const std::int64_t W = e.width;
    const std::int64_t H = e.height;
    try {
        projected.assign(static_cast<std::size_t>(W * H * 3), 0);
    } catch (const std::bad_alloc&) {
        projected.clear();
        return 0;
    }

    const double mx = e.mercatorCellX;
    const double my = e.mercatorCellY;
    // Rows count from the north in both transforms, as both buffers store
    // them: Mercator is not linear in latitude, so counting from the south in
    // the transforms and from the north in the buffers bends the picture.
    const double ox[4] = {0, 0, double(W - 1), double(W - 1)};
    // The corners go north-west, south-west, south-east, north-east in each of the arrays. Both
    // fits also place them one cell inside the bounds; changing that in one fit alone would shift
    // the picture.
    const double oy[4] = {0, double(H - 1), double(H - 1), 0};
    const double oX[4] = {e.west + mx, e.west + mx, e.east - mx, e.east - mx};
    const double oY[4] = {e.north - my, e.south + my, e.south + my, e.north - my};
    const conversion::AffineCoefficients t = conversion::FitAffineTransform(ox, oy, oX, oY);
    const double sx[4] = {0, 0, double(w - 1), double(w - 1)};
    const double sy[4] = {0, double(h - 1), double(h - 1), 0};
    const double sX[4] = {tile.west + e.cellX, tile.west + e.cellX, tile.east - e.cellX, tile.east - e.cellX};
    const double sY[4] = {tile.north - e.cellY, tile.south + e.cellY, tile.south + e.cellY, tile.north - e.cellY};
    // Fitted from source pixel to degrees, then inverted, because the loop needs the pixel for a
    // given position.
    const conversion::AffineCoefficients s = conversion::FitAffineTransform(sx, sy, sX, sY).Inverted();

    // The helpers sample by byte position, so the tile's RGB order carries through.
    const int stride = w * 3;
    // The last percentage reported, so a tall picture causes at most 100 updates rather than one a
    // row.
    int shown = 0;
    std::int64_t done = 0;
    for (std::int64_t r = 0; r < H; ++r) {
        std::uint8_t* out = projected.data() + r * W * 3;
        for (std::int64_t c = 0; c < W; ++c) {
            double X, Y;
            // Going from output to source leaves no holes where the picture is stretched; pixels
            // that fall outside the source stay black.
            t.Apply(double(c), double(r), X, Y);
            ProjectPoint(false, X, Y);
            double px, py;
            s.Apply(X, Y, px, py);
            // Written as a negated test so that NaN fails too, before the casts below. A value
            // such as -0.4 passes and truncates to 0.
            if (!(px > -1.0 && py > -1.0 && px < w && py < h))
                continue;
            const int P = static_cast<int>(px);
            const int Q = static_cast<int>(py);
            if (P < 0 || Q < 0 || P > w - 1 || Q > h - 1)
                continue;
            std::uint8_t* o = out + c * 3;
            // Blending also needs the next column and row, so the last ones are copied from the
            // single pixel instead.
            if (P < w - 1 && Q < h - 1) {
                const double fx = px - P;
                const double fy = py - Q;
                o[0] = static_cast<std::uint8_t>(conversion::BilinearSampleB(rgb.data(), P, Q, fx, fy, stride));
                o[1] = static_cast<std::uint8_t>(conversion::BilinearSampleG(rgb.data(), P, Q, fx, fy, stride));
                o[2] = static_cast<std::uint8_t>(conversion::BilinearSampleR(rgb.data(), P, Q, fx, fy, stride));
            } else {
                const std::uint8_t* p = rgb.data() + static_cast<std::size_t>(Q) * stride + P * 3;
                o[0] = p[0];
                o[1] = p[1];
                o[2] = p[2];
            }
        }
        ++done;
        const int percent = static_cast<int>(done * 100 / H);
        if (reporter && percent > shown) {
            shown = percent;
            // An id of 0 means that there is no such control.
            if (barId)
                reporter->SetPos(barId, percent);
            if (textId)
                reporter->SetText(textId, QStringLiteral("変換状況： %1/%2 投影変換中... ").arg(done).arg(H));
        }
    }
    // The tile is overwritten only now, once the pixels are complete, so bounds, size and code
    // change together.
    tile.west = e.west;
    tile.north = e.north;
    tile.east = e.east;
    tile.south = e.south;
    tile.width = static_cast<int>(W);
    tile.height = static_cast<int>(H);
    tile.epsg = 3857;
    return 1;
}

} // namespace raster
