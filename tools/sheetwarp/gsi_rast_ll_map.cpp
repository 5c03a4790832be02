/*
 * Warps a source sheet onto tiles bounded by latitude and longitude. ParseSheetCode turns a tile
 * code into the degree bounds in tile_, ComputeSheetFrame cuts these with one part of the sheet
 * into clip_, and WarpClip fills the pixels of that clip, finding each source position through the
 * UTM projection and then the sheet's affine. The steps hand their results on through members, so
 * they must run in that order, with scale_ set before the code is parsed and the projection open
 * before a warp.
 */
#include "tools/sheetwarp/gsi_rast_ll_map.h"

#include "tools/conversion/approx_row.h"

#include "DibLib/dib_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace sheetwarp {
namespace {

// First-level meshes of the country, in processing order.
constexpr int kMeshCodes[] = {
    3622, 3623, 3823, 3624, 3724, 3824, 3725, 3926, 3927, 4027, 3928, 4028, 4128, 4328, 4728, 4828, 4928,
    4129, 4229, 4329, 4429, 4529, 4629, 4729, 4829, 4929, 5029, 5129, 5229, 4230, 4530, 4630, 4730, 4830,
    4930, 5030, 5130, 3631, 3831, 4531, 4631, 4731, 4831, 4931, 5031, 5131, 5231, 5531, 4932, 5032, 5132,
    5232, 5332, 5432, 4933, 5033, 5133, 5233, 5333, 5433, 4934, 5034, 5134, 5234, 5334, 5035, 5135, 5235,
    5335, 5435, 5036, 5136, 5236, 5336, 5436, 5536, 5636, 5137, 5237, 5337, 5437, 5537, 5637, 5038, 5138,
    5238, 5338, 5438, 5538, 5638, 5738, 4739, 4839, 4939, 5039, 5139, 5239, 5339, 5439, 5539, 5639, 4040,
    4440, 4540, 4740, 5240, 5340, 5440, 5540, 5640, 3641, 3741, 3841, 5541, 5641, 3942, 4042, 4142, 5739,
    5839, 5939, 6039, 6139, 6239, 6339, 6439, 5740, 5840, 5940, 6040, 6140, 6240, 6340, 6440, 6540, 6740,
    6840, 5741, 5841, 5941, 6041, 6141, 6241, 6341, 6441, 6541, 6641, 6741, 6841, 5942, 6342, 6442, 6542,
    6642, 6742, 6842, 6243, 6343, 6443, 6543, 6643, 6444, 6544, 6644, 6445, 6545, 6645,
};

// A start at or past the end reads as 0 instead of letting substr throw. This also covers
// `code.size() - 2` on a shorter code, which wraps round to a huge index.
int Digits(const std::string& code, std::size_t at, std::size_t count)
{
    return at < code.size() ? ReadInt(code.substr(at, count)) : 0;
}

} // namespace

int GsiRastLLMap::MeshZone(const std::string& code)
{
    // UTM zones are 6 degrees wide and count from 180 west; the 280 is that 180 plus the 100 left
    // out of the mesh code. For 5339: (39 + 280) / 6 = 53, plus 1 gives zone 54.
    return (Digits(code, 2, 2) + 280) / 6 + 1;
}

bool GsiRastLLMap::InitProjection(int zone)
{
    if (zone == zone_ && projection_)
        return true;
    char definition[128];
    // Kinds above 1 are projected on GRS80, the others on Bessel. Neither definition holds a datum
    // shift, so degrees are taken on the chosen ellipsoid as they stand.
    std::snprintf(definition, sizeof definition,
                  indexKind_ > 1 ? "+proj=utm +zone=%d +ellps=GRS80 +units=m +no_defs"
                                 : "+proj=utm +zone=%d +ellps=bessel +units=m +no_defs",
                  zone);
    return OpenProjection(zone, definition);
}

void GsiRastLLMap::ListSheetCodes(std::vector<std::string>& codes)
{
    for (int code : kMeshCodes)
        codes.push_back(std::to_string(code));
}

void GsiRastLLMap::SelectSheets(const std::vector<std::string>& folderNames, std::vector<std::string>& codes)
{
    // ParseSheetCode reads scale_, and only a value other than 25 or 50 makes it give the bounds
    // of a whole first-level mesh. Nothing here puts the former scale or tile code back.
    scale_ = 200;
    for (int mesh : kMeshCodes) {
        tileCode_ = std::to_string(mesh);
        ParseSheetCode(tileCode_);
        if (TileMeetsAnySheet(folderNames))
            codes.push_back(tileCode_);
    }
}

void GsiRastLLMap::ParseSheetCode(const std::string& code)
{
    // The first two digits are the latitude times 1.5, the next two the longitude less 100: 5339
    // starts at 35.3333 north, 139 east.
    const double south0 = Digits(code, 0, 2) / 1.5;
    const double west0 = Digits(code, 2, 2) + 100;
    if (scale_ == 25 || scale_ == 50) {
        // The last two digits are the row and column of the second-level mesh, in steps of 1/12
        // and 1/8 degree. At 1:25,000, 533945 gives south 35.3333 + 4/12 = 35.6667 and west 139 +
        // 5 * 0.125 = 139.625, with north 35.75 and east 139.75.
        const int a = Digits(code, code.size() - 2, 1);
        const int b = Digits(code, code.size() - 1, 1);
        tile_.south = south0 + a / 12.0;
        tile_.west = west0 + b * 0.125;
        tile_.east = tile_.west + (scale_ == 25 ? 0.125 : 0.25);
        tile_.north = tile_.south + (scale_ == 25 ? 0.08333333333333333 : 0.16666666666666666);
    } else {
        tile_.west = west0;
        tile_.south = south0;
        tile_.east = west0 + 1;
        tile_.north = south0 + 0.6666666666666666;
    }
}

bool GsiRastLLMap::ComputeSheetFrame(int part)
{
    // A part that misses the tile leaves nothing to warp, not the previous clip.
    clip_ = Bounds{};
    Bounds frame;
    if (!PartFrame(part, false, frame))
        return false;
    // Edges are compared as whole units of 0.00001 degree, cut toward zero, so 139.625 becomes
    // 13962500. An overlap that vanishes in these units counts as none.
    auto units = [](double v) { return static_cast<long long>(v * 100000); };
    const long long left = std::max(units(tile_.west), units(frame.west));
    const long long right = std::min(units(tile_.east), units(frame.east));
    // `top` holds the southern limit and `bottom` the northern one, so a real overlap has bottom
    // greater than top. Frames that merely touch give equal values and are refused below.
    const long long top = std::max(units(tile_.south), units(frame.south));
    const long long bottom = std::min(units(tile_.north), units(frame.north));
    if (right <= left || bottom <= top)
        return false;
    clip_ = {left / 100000.0, bottom / 100000.0, right / 100000.0, top / 100000.0};
    return true;
}

bool GsiRastLLMap::CheckJob(const SheetJobOptions& options)
{
    return indexKind_ != 0 && options.outputWidth > 100 && options.outputHeight > 100;
}

std::vector<std::string> GsiRastLLMap::GroupTiles(const std::string& group)
{
    // A 1:50,000 tile covers 2 x 2 second-level meshes and is named by its south-west one, so
    // digits go 0, 2, 4, 6 and give 16 tiles (00, 02 to 66). Step 1 gives 64, from 00 to 77.
    const int step = scale_ == 50 ? 2 : 1;
    std::vector<std::string> tiles;
    for (int u = 0; u < 8; u += step)
        for (int v = 0; v < 8; v += step)
            tiles.push_back(group + std::to_string(u) + std::to_string(v));
    return tiles;
}

std::string GsiRastLLMap::GroupFolder(const std::string& group)
{
    return TilePathFinder::Join(outputFolder_, {group});
}

bool GsiRastLLMap::OpenGroup(const std::string& group)
{
    // The zone depends on the code's third and fourth digits alone, which all tiles of a group
    // share, so one projection serves the whole group.
    return InitProjection(MeshZone(group));
}

bool GsiRastLLMap::WarpSheet(const DibStream& source, DibStream& tile)
{
    PrepareColours(source, tile);
    // The corners run north-west, south-west, south-east, north-east in both arrays; the pairs
    // must stay matched, as each is projected in place before the affine is fitted to them.
    double x[4] = {nwLon_, swLon_, seLon_, neLon_};
    double y[4] = {nwLat_, swLat_, seLat_, neLat_};
    for (int i = 0; i < 4; ++i)
        ProjectLonLat(x[i], y[i]);
    FitSheetAffine(source, x, y);
    return WarpClip(source, tile);
}

// The part number is not needed, since the part's frame is already in clip_. Colours and affine
// are not set up here, so those left by WarpSheet for the same sheet must still be in place.
bool GsiRastLLMap::WarpMarginPart(const DibStream& source, DibStream& tile, int)
{
    return WarpClip(source, tile);
}

void GsiRastLLMap::SourceRow(int row, int k0, int k1, double dx, double dy, platform::projPJ projection,
                             std::vector<double>& x, std::vector<double>& y) const
{
    // Along a parallel the source position bends slowly: spans are filled
    // linearly between exact points wherever they agree within the bound,
    // and split where they do not. Projecting every pixel would otherwise
    // be nearly all of the warp's time.
    const double latitude = tile_.south + (row + 1) * dy;
    auto exact = [&](int k, double& px, double& py) {
        // `k` counts from the clip's first column, so k0 is added back; the further 1 moves to the
        // pixel's east edge. With k0 = 200, k = 0 and dx = 0.001, the point lies 0.201 degrees
        // east of the tile's west edge.
        double lon = tile_.west + (k0 + k + 1) * dx, lat = latitude;
        ProjectLonLat(lon, lat, projection);
        affine_.Apply(lon, lat, px, py);
    };
    // An empty or reversed column range gives empty vectors; without the max, a negative count
    // would turn into a huge size.
    x.resize(static_cast<std::size_t>(std::max(0, k1 - k0)));
    y.resize(x.size());
    conversion::ApproxRow approx;
    approx.Fill(k1 - k0, kRowBoundPixels, exact, x.data(), y.data());
}

void GsiRastLLMap::InterpolatedRow(int row, std::vector<double>& u, std::vector<double>& v) const
{
    // Covers the full output width whatever clip_ holds, with pixel sizes taken from the output
    // size and not from an open tile.
    SourceRow(row, 0, outputWidth_, (tile_.east - tile_.west) / outputWidth_,
              (tile_.north - tile_.south) / outputHeight_, ThreadProjection(), u, v);
}

bool GsiRastLLMap::WarpClip(const DibStream& source, DibStream& tile)
{
    const int W = tile.GetWidth(), H = tile.GetAbsHeight();
    const double spanX = tile_.east - tile_.west, spanY = tile_.north - tile_.south;
    const double dx = spanX / W, dy = spanY / H;
    // Rows count from the south. The first row and column are cut down and the end ones rounded:
    // limits at 250.6 and 750.6 pixels give 250 up to but not including 751. The max and min keep
    // the range inside the tile.
    const int j0 = std::max(0, static_cast<int>((clip_.south - tile_.south) / spanY * H));
    const int j1 = std::min(H, static_cast<int>((clip_.north - tile_.south) / spanY * H + 0.5));
    const int k0 = std::max(0, static_cast<int>((clip_.west - tile_.west) / spanX * W));
    const int k1 = std::min(W, static_cast<int>((clip_.east - tile_.west) / spanX * W + 0.5));
    int shown = 0;
    // A refusal here leaves before any pixel or the georeference is written.
    if (!StepProgress(0, 1, shown))
        return false;
    const PictureRows sourceRows(source);
    const PictureRows tileRows(tile);
    const PixelSampler sampler = Sampler(sourceRows, tileRows);
    // Each row is projected and sampled on its own, a few rows at a time
    // on worker threads, each thread on its own projection handle.
    const auto warpRow = [&](int i) {
        const int j = j0 + i;
        thread_local std::vector<double> sourceX, sourceY; // kept for the thread's next row
        SourceRow(j, k0, k1, dx, dy, ThreadProjection(), sourceX, sourceY);
        const PixelSampler sample = sampler;
        BYTE* out = tileRows.FromBottom(j);
        // The source positions are indexed from the clip's left edge, the output by tile column,
        // hence k - k0 beside k.
        for (int k = k0; k < k1; ++k)
            sample(sourceX[k - k0], sourceY[k - k0], out, k);
    };
    WarpRows(j1 - j0, warpRow, shown);
    SetGeoreference(tile, 1, 0);
    return true;
}

} // namespace sheetwarp
