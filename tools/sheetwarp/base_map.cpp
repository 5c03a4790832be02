/*
 * Warps scanned map sheets onto output tiles, with a comma-separated sheet list saying where each
 * sheet's corners lie in degrees and in pixels. ConvertSheet sets up the job, chooses the
 * candidate tiles, reads the list and counts the matching records; ConvertMatches then repeats the
 * same walk and converts each match. For a record the order is fixed: SplitListRecord fills the
 * fields, RecordTest turns them into corners and part flags and tests them against the current
 * tile, PrepareSheetPaths names the files, and ConvertOneSheet loads, warps and saves. These steps
 * pass their data through members that hold one tile and one record at a time, so a later step
 * must not run on another record's fields. An existing tile is loaded and drawn on again, which is
 * how several sheets come together in one picture.
 */
#include "tools/sheetwarp/base_map.h"

#include "tools/conversion/approx_row.h"

#include "DibLib/dib_stream.h"
#include "DibLib/jpeg_codec.h"
#include "DibLib/path_helpers.h"
#include "DibLib/png_codec.h"
#include "DibLib/tiff_codec.h"
#include "platform/desktop/button_ids.h"
#include "platform/desktop/message_box.h"
#include "platform/system/text_codec.h"
#include "tools/common/job_reporter.h"
#include "tools/common/tool_outputs.h"
#include "tools/sheetwarp/geotiff_output.h"
#include "tools/sheetwarp/sheet_texts.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace sheetwarp {
namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Parts number the sheet and its surroundings as three rows of three: 1 to 3 above, 4 and 6 at the
// sides, 5 the sheet itself, 7 to 9 below. A 0 fills an unused slot, so {6, 8} means land past the
// right and the bottom edge.
struct MarginName {
    const char* name;
    int parts[2];
};

// The 1:200,000 sheets whose land runs past the frame, by sheet name.
constexpr MarginName kMarginPartNameTable[] = {
    {"小笠原諸島", {2, 0}}, {"徳之島", {6, 8}}, {"奄美大島", {6, 0}}, {"宝島", {4, 0}},
    {"中之島", {2, 0}},     {"屋久島", {6, 0}}, {"開聞岳", {6, 0}},   {"富江", {8, 0}},
    {"剣山", {8, 0}},       {"厳原", {2, 0}},   {"西郷", {4, 0}},     {"金沢", {4, 0}},
    {"白河", {6, 0}},       {"福島", {6, 0}},   {"盛岡", {6, 0}},     {"青森", {4, 0}},
    {"久遠", {2, 0}},       {"広尾", {8, 0}},   {"岩内", {2, 0}},     {"稚内", {4, 6}},
    {"蘂取", {4, 0}},
};

// Flag columns hold parts clockwise from the top-left.
constexpr int kFlagColumnParts[8] = {1, 2, 3, 6, 9, 8, 7, 4};

// Takes the last three characters without looking for a dot: "a.TIF" gives "tif", while "a.jpeg"
// gives "peg", which no reader or writer here accepts. The cast to unsigned char is needed because
// tolower is undefined for negative values, which the bytes of UTF-8 names can be.
std::string LowerExtension(const std::string& path)
{
    std::string ext = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The resource text is a printf format, so the arguments must agree with its conversions in
// number, order and type, and the compiler cannot check this. Strings have to be passed as UTF-8
// char pointers, not as QString or std::string.
QString Format(int id, auto... args)
{
    return QString::asprintf(LoadResourceText(id).toUtf8().constData(), args...);
}

QByteArray Utf8(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

// Row `y` counted from the bottom, whatever the picture's storage order.
BYTE* RowFromBottom(const DibStream& image, LONG y)
{
    return image.GetRowFromTop(image.GetAbsHeight() - 1 - y);
}

} // namespace

// Pixel counts and angles of a list beyond these bounds are nonsense; the
// clamp keeps the frame arithmetic inside its types.
constexpr long kIntLimit = 100000000;
constexpr double kAngleLimit = 100000;

// Reads leading digits and ignores what follows, so "12a" gives 12. Empty or non-numeric text
// gives 0, which is also what a column missing from a short record becomes.
int ReadInt(const std::string& text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp(value, -kIntLimit, kIntLimit));
}

// Unlike ReadInt, the whole text must be a number: "12a" gives 0 here.
double ReadDouble(const std::string& text)
{
    // The list's numbers use a dot whatever the user's locale.
    const double value = QByteArray::fromStdString(text).trimmed().toDouble();
    // Texts such as "inf" and "nan" can parse as numbers. They become 0, because clamping does not
    // remove a NaN and it would spread through the corner arithmetic.
    return std::isfinite(value) ? std::clamp(value, -kAngleLimit, kAngleLimit) : 0.0;
}

CBaseMap::CBaseMap() = default;

// The map owns its projection handle; pj_free accepts null, so a job that opened none needs no
// test.
CBaseMap::~CBaseMap()
{
    platform::pj_free(projection_);
}

// Returns 1 to 5 by position in the list, or 0 for another name. The comparison ignores case and
// the ending, so "Kanri2k.csv" is kind 2. With kind 0 the three ParseRecord variants refuse every
// record, so such a list yields no matches.
int CBaseMap::DetectIndexKind(const std::string& path)
{
    const QString title = QFileInfo(QString::fromStdString(path)).completeBaseName().toLower();
    static const char* const kTitles[] = {"kanri", "kanri2k", "kanri2kn", "kanri2kw", "kanri2kz"};
    for (int i = 0; i < 5; ++i)
        if (title == QLatin1String(kTitles[i]))
            return i + 1;
    return 0;
}

void CBaseMap::ListSourceFolder(const std::string& folder, std::vector<std::string>& names)
{
    QDir dir(QString::fromStdString(folder));
    // An empty name must be caught here, because QDir takes it as the current directory.
    if (folder.empty() || !dir.exists())
        return;
    const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const std::string name = entry.fileName().toStdString();
        if (entry.isDir()) {
            names.push_back(name);
            continue;
        }
        // Files count only when their name is four digits, a non-digit and three more characters,
        // as in "5339.tif". Subfolders are taken whatever their name.
        if (name.size() == 8 && std::all_of(name.begin(), name.begin() + 4, [](char c) { return c >= '0' && c <= '9'; })
            && !(name[4] >= '0' && name[4] <= '9'))
            names.push_back(name);
    }
}

// Splits at every comma, with no quoting, into at most kRecordFieldCount fields; further columns
// are dropped.
void CBaseMap::SplitListRecord(const std::string& line)
{
    // Every slot is cleared first: a short record must not keep another
    // sheet's corners.
    for (std::string& field : recordFields_)
        field.clear();
    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\r' || line[end - 1] == '\n'))
        --end;
    int index = 0;
    std::size_t start = 0;
    // The loop runs one step past the last character so that the final field, which has no comma
    // after it, is stored too: "a,b" gives two fields, and "a," gives "a" and an empty one.
    for (std::size_t i = 0; i <= end && index < kRecordFieldCount; ++i) {
        if (i == end || line[i] == ',') {
            recordFields_[index++] = line.substr(start, i - start);
            start = i + 1;
        }
    }
}

// Puts each name's search frame into the corner members and stops at the first one that meets the
// tile. The corners left behind are not those of a sheet, so a record has to be parsed before they
// are used again.
bool CBaseMap::TileMeetsAnySheet(const std::vector<std::string>& folderNames)
{
    for (const std::string& name : folderNames) {
        SetMeshSearchFrame(name);
        if (ComputeSheetFrame(5))
            return true;
    }
    return false;
}

void CBaseMap::SetMeshSearchFrame(const std::string& name)
{
    const int latitudeCode = ReadInt(name.substr(0, std::min<std::size_t>(2, name.size())));
    const int longitudeCode = name.size() >= 4 ? ReadInt(name.substr(2, 2)) : 0;
    nwLon_ = swLon_ = longitudeCode + 100 - 0.98333333333333;
    seLon_ = neLon_ = longitudeCode + 100 + 1 + 0.98333333333333;
    seLat_ = swLat_ = latitudeCode / 1.5 - 0.65;
    nwLat_ = neLat_ = latitudeCode / 1.5 + 0.66666666666667 + 0.65;
}

// Picks the column layout for this scale by list kind: the first angle column, the first flag
// column or -1 for none, the name column, and whether the margin parts come from the name table.
// Kinds without a layout refuse the record.
bool CBaseMap::ParseRecord25k()
{
    switch (indexKind_) {
    case 1:
    case 2: return ParseRecord(12, 52, 1, false);
    case 3: return ParseRecord(13, 54, 2, false);
    case 4: return ParseRecord(17, -1, 4, false);
    default: return false;
    }
}

// Kinds 4 and 5 are read without flag columns, so their sheets have no margin parts and only part
// 5 can match.
bool CBaseMap::ParseRecord50k()
{
    switch (indexKind_) {
    case 1:
    case 2:
    case 3: return ParseRecord(11, 51, 1, false);
    case 4:
    case 5: return ParseRecord(11, -1, 1, false);
    default: return false;
    }
}

// Kinds 1 and 2 have no flag columns at this scale; their margin parts come from the sheet's name
// instead.
bool CBaseMap::ParseRecord200k()
{
    switch (indexKind_) {
    case 1:
    case 2: return ParseRecord(8, -1, 1, true);
    case 5: return ParseRecord(17, 57, 4, false);
    default: return false;
    }
}

// Turns the split fields into corners, pixel corners and part flags, then keeps the flags of those
// parts that meet the current tile. Returns whether a part was met. The highest field read is 64,
// the last flag of the layout that starts its flags at 57, so recordFields_ must reach that far.
bool CBaseMap::ParseRecord(int b, int flagColumn, int nameColumn, bool nameTable)
{
    nameColumn_ = nameColumn;
    // The sheet's size in degrees follows from the scale: 7.5 by 5 minutes, 15 by 10 minutes, or 1
    // degree by 40 minutes.
    if (scale_ == 25) {
        sheetWidthDeg_ = 0.125;
        sheetHeightDeg_ = 1.0 / 12.0;
    } else if (scale_ == 50) {
        sheetWidthDeg_ = 0.25;
        sheetHeightDeg_ = 1.0 / 6.0;
    } else {
        sheetWidthDeg_ = 1.0;
        sheetHeightDeg_ = 2.0 / 3.0;
    }
    partFlags_.fill(0);
    // An angle takes three columns, degrees, minutes and seconds: 35, 40, 30 gives 35 + 0.66667 +
    // 0.00833 = 35.675. A corner thus takes six columns, latitude first, and the four corners fill
    // b to b + 23.
    auto angle = [this](int c) {
        return ReadDouble(recordFields_[c]) + ReadDouble(recordFields_[c + 1]) / 60.0
            + ReadDouble(recordFields_[c + 2]) / 3600.0;
    };
    nwLat_ = angle(b);
    nwLon_ = angle(b + 3);
    swLat_ = angle(b + 6);
    swLon_ = angle(b + 9);
    seLat_ = angle(b + 12);
    seLon_ = angle(b + 15);
    neLat_ = angle(b + 18);
    neLon_ = angle(b + 21);
    // Pixel positions of the same corners, in the same order, as column and row counted from the
    // picture's top-left.
    nwCol_ = ReadInt(recordFields_[b + 32]);
    nwRow_ = ReadInt(recordFields_[b + 33]);
    swCol_ = ReadInt(recordFields_[b + 34]);
    swRow_ = ReadInt(recordFields_[b + 35]);
    seCol_ = ReadInt(recordFields_[b + 36]);
    seRow_ = ReadInt(recordFields_[b + 37]);
    neCol_ = ReadInt(recordFields_[b + 38]);
    neRow_ = ReadInt(recordFields_[b + 39]);

    // Flags are first gathered from the list or the name table, then each is narrowed to 1 or 0 by
    // testing the part against the tile.
    partFlags_[5] = 1;
    if (flagColumn >= 0)
        for (int i = 0; i < 8; ++i)
            partFlags_[kFlagColumnParts[i]] = ReadInt(recordFields_[flagColumn + i]);
    if (nameTable) {
        const std::string& name = recordFields_[nameColumn];
        for (const MarginName& entry : kMarginPartNameTable)
            if (name == entry.name)
                for (int part : entry.parts)
                    if (part > 0)
                        partFlags_[part] = 1;
    }
    const bool small = scale_ == 25 || scale_ == 50;
    for (int part = 1; part <= 9; ++part) {
        if (part == 5 || partFlags_[part] <= 0)
            continue;
        // At 1:200,000 only the side parts, which have even numbers, are tested and counted
        // towards a match. A flagged corner part keeps its raw flag, and ConvertOneSheet tests its
        // frame before drawing it.
        if (small || part % 2 == 0)
            partFlags_[part] = ComputeSheetFrame(part) ? 1 : 0;
    }
    partFlags_[5] = ComputeSheetFrame(5) ? 1 : 0;
    for (int part = 1; part <= 9; ++part)
        if ((small || part == 5 || part % 2 == 0) && partFlags_[part] > 0)
            return true;
    return false;
}

// Gives a part's frame in degrees. Part 5 comes straight from the corners. The other parts reach
// from the sheet's edge towards the picture's edge, so they need the picture's size; without a
// readable picture they have no frame.
bool CBaseMap::PartFrame(int part, bool planeTable, Bounds& f)
{
    if (part == 5) {
        // Bounds are listed as west, north, east, south, the order used in every case below.
        f = {nwLon_, nwLat_, seLon_, seLat_};
        return true;
    }
    if (part < 1 || part > 9 || !ReadSourceImageSize())
        return false;
    // The sheet's width and height in pixels, taken along its bottom and its left side. They set
    // the scale between pixels and degrees for the margins.
    const double b = seCol_ - swCol_;
    const double c = swRow_ - nwRow_;
    if (b <= 0 || c <= 0)
        return false; // a frame without width or height cannot be scaled into degrees
    const int w = sourceWidth_, h = sourceHeight_;
    const auto& m = sourceMargins_;
    // Width of the strip left of the sheet, in degrees, less the margin to be cut off. With the
    // corner at column 300, a margin of 100, a sheet 4000 pixels wide and 0.125 degrees across, it
    // is 200 / 4000 * 0.125 = 0.00625. A margin as wide as the strip or wider is ignored and the
    // whole strip is used.
    auto left = [&](int col) { return (col - (m[0] < col ? m[0] : 0)) / b * sheetWidthDeg_; };
    auto top = [&](int row) { return (row - (m[1] < row ? m[1] : 0)) / c * sheetHeightDeg_; };
    auto right = [&](int col) { return (w - col - (m[2] < w - col ? m[2] : 0)) / b * sheetWidthDeg_; };
    auto bottom = [&](int row) { return (h - row - (m[3] < h - swRow_ ? m[3] : 0)) / c * sheetHeightDeg_; };
    const double W = sheetWidthDeg_, H = sheetHeightDeg_;
    // Without planeTable, edges come from the corners next to the part, which need not form an
    // exact rectangle. With it, every edge is derived from the north-west and south-east corners.
    // An inner edge is found by stepping one sheet size back, as in seLon_ - W for the sheet's
    // west side.
    if (!planeTable) {
        switch (part) {
        case 1: f = {nwLon_ - left(nwCol_), nwLat_ + top(nwRow_), neLon_ - W, swLat_ + H}; break;
        case 2: f = {nwLon_, nwLat_ + top(nwRow_), seLon_, swLat_ + H}; break;
        case 3: f = {swLon_ + W, neLat_ + top(neRow_), seLon_ + right(neCol_), seLat_ + H}; break;
        case 4: f = {swLon_ - left(nwCol_), nwLat_, seLon_ - W, seLat_}; break;
        case 6: f = {swLon_ + W, nwLat_, seLon_ + right(neCol_), seLat_}; break;
        case 7: f = {swLon_ - left(swCol_), nwLat_ - H, seLon_ - W, swLat_ - bottom(swRow_)}; break;
        case 8: f = {nwLon_, nwLat_ - H, seLon_, swLat_ - bottom(swRow_)}; break;
        case 9: f = {swLon_ + W, neLat_ - H, seLon_ + right(seCol_), seLat_ - bottom(seRow_)}; break;
        }
    } else {
        switch (part) {
        case 1: f = {nwLon_ - left(nwCol_), nwLat_ + top(nwRow_), seLon_ - W, seLat_ + H}; break;
        case 2: f = {nwLon_, nwLat_ + top(nwRow_), seLon_, seLat_ + H}; break;
        case 3: f = {nwLon_ + W, nwLat_ + top(neRow_), seLon_ + right(neCol_), seLat_ + H}; break;
        case 4: f = {nwLon_ - left(nwCol_), nwLat_, seLon_ - W, seLat_}; break;
        case 6: f = {nwLon_ + W, nwLat_, seLon_ + right(neCol_), seLat_}; break;
        case 7: f = {nwLon_ - left(swCol_), nwLat_ - H, seLon_ - W, seLat_ - bottom(swRow_)}; break;
        case 8: f = {nwLon_, nwLat_ - H, seLon_, seLat_ - bottom(swRow_)}; break;
        case 9: f = {nwLon_ + W, nwLat_ - H, seLon_ + right(seCol_), seLat_ - bottom(seRow_)}; break;
        }
    }
    // Kept for later steps; part 5 returns earlier and leaves the stored frame as it was.
    partFrame_ = f;
    return true;
}

// At the two larger scales sheets lie in subfolders named by the first four characters of their
// number, so 533945 is looked for as 5339/533945.tif. When the finder has no match the plain
// joined path is returned, so that an error message can still name a file.
std::string CBaseMap::SourceImagePath()
{
    const std::string& number = recordFields_[0];
    const std::string file = number + ".tif";
    if (scale_ == 25 || scale_ == 50) {
        const std::string group = number.substr(0, std::min<std::size_t>(4, number.size()));
        const std::string found = finder_.Find(sourceFolder_, {group, file});
        return found.empty() ? TilePathFinder::Join(sourceFolder_, {group, file}) : found;
    }
    const std::string found = finder_.Find(sourceFolder_, {file});
    return found.empty() ? TilePathFinder::Join(sourceFolder_, {file}) : found;
}

// Sets the source path as well as the size, from the current record's number. A record without a
// number, or whose file is missing or unreadable, returns false.
bool CBaseMap::ReadSourceImageSize()
{
    if (recordFields_[0].empty())
        return false;
    sourceImagePath_ = SourceImagePath();
    int bits = 0;
    if (!std::filesystem::exists(sourceImagePath_)
        || !GetTiffInfo(sourceImagePath_.c_str(), &sourceWidth_, &sourceHeight_, &bits))
        return false;
    return true;
}

// Has to follow RecordTest and the increase of matchIndex_: the name column is chosen while the
// record is parsed, and the label shows the number of the match.
void CBaseMap::PrepareSheetPaths()
{
    sourceImagePath_ = SourceImagePath();
    tileImagePath_ = TilePathFinder::Join(tileFolder_, {tileCode_ + "." + fileExtension_});
    progressLabel_ = Format(36, matchIndex_, recordFields_[0].c_str(), recordFields_[nameColumn_].c_str());
}

void CBaseMap::ProjectLonLat(double& x, double& y) const
{
    ProjectLonLat(x, y, projection_);
}

// Takes longitude in x and latitude in y, in degrees, and replaces them with grid coordinates.
// PROJ works in radians, hence the factor.
void CBaseMap::ProjectLonLat(double& x, double& y, platform::projPJ projection)
{
    const platform::projXY xy = platform::pj_fwd({x * kDegToRad, y * kDegToRad}, projection);
    x = xy.u;
    y = xy.v;
}

// Opens a second handle from the same definition, so that a worker does not share projection_. The
// caller owns it and must free it with pj_free. Null when no projection is open.
platform::projPJ CBaseMap::ThreadProjection() const
{
    return projection_ ? platform::pj_init_plus(definition_.c_str()) : nullptr;
}

void CBaseMap::UnprojectToLonLat(double& x, double& y) const
{
    UnprojectToLonLat(x, y, projection_);
}

// The reverse of ProjectLonLat: grid coordinates in, longitude and latitude in degrees out, in the
// same two variables.
void CBaseMap::UnprojectToLonLat(double& x, double& y, platform::projPJ projection)
{
    const platform::projLP lp = platform::pj_inv({x, y}, projection);
    x = lp.u / kDegToRad;
    y = lp.v / kDegToRad;
}

// Replaces the current projection and keeps its definition for ThreadProjection. On failure
// projection_ is null and the old handle is already gone, so the caller must stop.
bool CBaseMap::OpenProjection(int zone, const std::string& definition)
{
    zone_ = zone;
    platform::pj_free(projection_);
    projection_ = platform::pj_init_plus(definition.c_str());
    definition_ = definition;
    if (!projection_) {
        ShowError(QStringLiteral("投影初期化の設定がエラー"), QStringLiteral("エラーメセージ"));
        return false;
    }
    return true;
}

// Prepares the colours the warp will use. A 24-bit tile needs them in workColours_, where the
// sampler looks up each index; an 8-bit tile stores the indices themselves and needs the palette
// in its own header. A colour table given for the job takes the place of the sheet's palette in
// both.
void CBaseMap::PrepareColours(const DibStream& source, DibStream& tile)
{
    // workColours_ has 256 entries, so a larger colour count must not reach the copies below. A
    // given colour table needs at least this many entries.
    const int count = std::clamp(source.GetColorCount(), 0, 256);
    const RGBQUAD* sourceColours = source.GetColors();
    RGBQUAD* tileColours = tile.GetBitCount() == 8 ? tile.GetColors() : nullptr;
    const bool paletteToPalette = source.GetBitCount() == 8 && tileColours;
    if (!sourceColours)
        return;
    if (!colourTable_) {
        if (paletteToPalette)
            std::copy(sourceColours, sourceColours + count, tileColours);
        else if (tile.GetBitCount() == 24)
            std::copy(sourceColours, sourceColours + count, workColours_.begin());
    } else {
        std::copy(colourTable_, colourTable_ + count, workColours_.begin());
        if (paletteToPalette)
            std::copy(colourTable_, colourTable_ + count, tileColours);
    }
}

// Relates the sheet's four pixel corners to their target positions. The targets must come in the
// order north-west, south-west, south-east, north-east, the same as the arrays below.
void CBaseMap::FitSheetAffine(const DibStream& source, const double targetX[4], const double targetY[4])
{
    const int h = source.GetAbsHeight();
    const double x[4] = {nwCol_ + 1.0, swCol_ + 1.0, seCol_ + 1.0, neCol_ + 1.0};
    // Rows are turned to count from the bottom, as the sampler does: in a picture 5000 rows high,
    // row 100 becomes 4899.
    const double y[4] = {double(h - nwRow_ - 1), double(h - swRow_ - 1), double(h - seRow_ - 1),
                         double(h - neRow_ - 1)};
    // Fitted from sheet to target and then inverted, because the warp goes through the tile's
    // pixels and asks where each lies in the sheet. Going the other way would leave gaps between
    // the pixels.
    affine_ = conversion::FitAffineTransform(x, y, targetX, targetY).Inverted();
}

// Describes a picture by its bottom row and the byte distance to the row above, so that the inner
// loops need no calls to find a row.
CBaseMap::PictureRows::PictureRows(const DibStream& image)
    : width(image.GetWidth())
    , height(image.GetAbsHeight())
    , bits(image.GetBitCount())
{
    if (height < 1)
        return;
    first = RowFromBottom(image, 0);
    // Measured rather than computed from the width, since it is negative for a picture stored from
    // the top down and also includes any row padding. A picture of one row has no second row to
    // measure.
    if (height > 1 && first)
        step = RowFromBottom(image, 1) - first;
}

CBaseMap::PixelSampler CBaseMap::Sampler(const PictureRows& source, const PictureRows& tile) const
{
    // The sampler is a small value that points to the sheet's rows and to workColours_, so it is
    // valid only while both live, and it sees later changes to the colours.
    PixelSampler s;
    s.first = source.first;
    s.step = source.step;
    s.width = source.width;
    s.height = source.height;
    // Kept at 1 or more, because a depth below 8 bits would otherwise give a pixel size of 0.
    s.pixelBytes = std::max(1, tile.bits / 8);
    s.colour = tile.bits > 15 && bitDepth_ == 24;
    s.colours = &workColours_;
    return s;
}

// Blends the four sheet pixels around (x, y) by distance and writes blue, green, red. The sheet
// holds palette indices, so each is looked up first and the colours are blended, not the indices.
// The sampler is passed by value, which gives each call its own copy.
void CBaseMap::SampleColour(PixelSampler s, double x, double y, BYTE* pixel)
{
    const int w = s.width, h = s.height;
    const std::array<RGBQUAD, 256>& colours = *s.colours;
    const int X0 = static_cast<int>(x), Y0 = static_cast<int>(y);
    if (X0 >= 0 && X0 + 1 < w && Y0 >= 0 && Y0 + 1 < h) {
        const double fx = x - X0, fy = y - Y0;
        const BYTE* r0 = s.first + Y0 * s.step;
        const BYTE* r1 = s.first + (Y0 + 1) * s.step;
        const RGBQUAD& c00 = colours[r0[X0]];
        const RGBQUAD& c10 = colours[r0[X0 + 1]];
        const RGBQUAD& c01 = colours[r1[X0]];
        const RGBQUAD& c11 = colours[r1[X0 + 1]];
        auto blend = [&](BYTE RGBQUAD::*channel) {
            // With 100 and 200 in the lower row, 200 and 200 in the upper, fx = 0.25 and fy = 0.5,
            // the rows give 125 and 200 and the blend 162.5, stored as 163. The clamp matters for
            // an x or y just below 0: the cast truncates it to 0, the fraction turns negative and
            // the sum can leave the range of a byte.
            const double v = (c00.*channel * (1 - fx) + c10.*channel * fx) * (1 - fy)
                + (c01.*channel * (1 - fx) + c11.*channel * fx) * fy;
            return static_cast<BYTE>(std::clamp(static_cast<int>(v + 0.5), 0, 255));
        };
        pixel[0] = blend(&RGBQUAD::rgbBlue);
        pixel[1] = blend(&RGBQUAD::rgbGreen);
        pixel[2] = blend(&RGBQUAD::rgbRed);
        return;
    }
    // Reached when the four neighbours do not fit in the sheet; the rounded position is tried
    // instead. If that is outside too, the pixel is left as it is, which keeps what earlier sheets
    // drew there.
    const int X = static_cast<int>(x + 0.5), Y = static_cast<int>(y + 0.5);
    if (X >= 0 && X + 1 < w && Y >= 0 && Y + 1 < h) {
        const RGBQUAD& c = colours[s.first[Y * s.step + X]];
        pixel[0] = c.rgbBlue;
        pixel[1] = c.rgbGreen;
        pixel[2] = c.rgbRed;
    }
}

double CBaseMap::RowBoundDegrees(double dx)
{
    // A degree spans less than 125 km of grid on either axis anywhere (the
    // grid's scale and its turn against the meridians included), so the
    // bound in degrees holds the ground error below the bound in pixels.
    constexpr double kMetresPerDegreeAtMost = 125000;
    // For pixels 2.5 m wide, each pixel of allowed error becomes 2.5 / 125000 = 0.00002 degrees.
    // The absolute value allows for a negative step.
    return kRowBoundPixels * std::fabs(dx) / kMetresPerDegreeAtMost;
}

void CBaseMap::UnprojectRow(int first, double originX, double dx, double y, int count, platform::projPJ projection,
                            std::vector<double>& lon, std::vector<double>& lat)
{
    // A sheet row is nearly straight in degrees, so most of it is
    // interpolated between few exact points.
    lon.resize(static_cast<std::size_t>(std::max(count, 0)));
    lat.resize(lon.size());
    // originX is counted in pixels, not in metres, since it is added before the multiplication:
    // first 10, k 5, originX 0.5 and dx 2 give 31. ApproxRow calls this only for the points it
    // needs exactly and interpolates the rest within the bound.
    auto exact = [&](int k, double& u, double& v) {
        u = (first + k + originX) * dx;
        v = y;
        UnprojectToLonLat(u, v, projection);
    };
    conversion::ApproxRow row;
    row.Fill(count, RowBoundDegrees(dx), exact, lon.data(), lat.data());
}

// Prepares two boxes around the frame's edge, one drawn in by the margin and one pushed out by it.
// For a position whose error is below the margin, lying within the inner box proves it is inside
// the frame and lying beyond the outer box proves it is outside; only the band between is
// undecided. A west edge of 139 with a margin of 0.001 gives 139.001 and 138.999.
CBaseMap::FrameTest::FrameTest(const Bounds& frame, double margin, bool upperExcluded)
    : f(frame)
    , upperExcluded(upperExcluded)
    , innerWest(frame.west + margin)
    , innerEast(frame.east - margin)
    , innerSouth(frame.south + margin)
    , innerNorth(frame.north - margin)
    , outerWest(frame.west - margin)
    , outerEast(frame.east + margin)
    , outerSouth(frame.south - margin)
    , outerNorth(frame.north + margin)
{
}

// Reports only when the whole percentage grows, so a loop may call it for each row without
// flooding the window. The caller keeps shown between calls. Returns false when there is no
// reporter.
bool CBaseMap::StepProgress(int done, int total, int& shown)
{
    if (!reporter_)
        return false;
    // The product is formed in 64 bits, because done * 100 passes the range of int from about 21.5
    // million on. A total of 0 counts as 0 percent.
    const int percent = total > 0 ? static_cast<int>(static_cast<long long>(done) * 100 / total) : 0;
    if (percent > shown) {
        shown = percent;
        reporter_->SetPos(kStepProgressBarId, percent);
    }
    return true;
}

void CBaseMap::SetGeoreference(DibStream& tile, int crsType, int zone) const
{
    tile.m_worldTop = tile_.north;
    tile.m_worldLeft = tile_.west;
    tile.m_worldBottom = tile_.south;
    tile.m_worldRight = tile_.east;
    // Reset first, so that keys read with an existing tile do not mix with the ones set next.
    tile.m_geoDefn = GTIFDefn{};
    tile.SetGeoTiffCrsKeys(crsType, Datum(), zone, 0);
}

void CBaseMap::ShowStepLabel()
{
    SetText(kStepProgressTextId, stepLabel_);
}

// A job may run without a reporter. The tests for null here and in SetPos let the conversion code
// report its progress without asking each time.
void CBaseMap::SetText(int id, const QString& text)
{
    if (reporter_)
        reporter_->SetText(id, text);
}

void CBaseMap::SetPos(int id, int position)
{
    if (reporter_)
        reporter_->SetPos(id, position);
}

// A job without a reporter cannot be cancelled and runs to its end.
bool CBaseMap::Cancelled() const
{
    return reporter_ && reporter_->CancelRequested();
}

// Appends one line of time, tab and text to the log in the current tile folder, so a job that
// writes to several folders leaves a log in each one that had something to report. If the log
// cannot be opened the line is dropped and the job goes on.
void CBaseMap::WriteLog(const QString& text)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString when = now.isValid() ? QLocale::system().toString(now, QLocale::ShortFormat)
                                       : QStringLiteral("Invalid DateTime");
    // The tile folder appears with its first tile; an error before that
    // must still reach the log, the only record of an unattended run.
    std::error_code error;
    std::filesystem::create_directories(tileFolder_, error);
    std::ofstream out(TilePathFinder::Join(tileFolder_, {"Sheetwarp.log"}), std::ios::binary | std::ios::app);
    if (!out)
        return;
    // The log is CP932; characters it cannot hold become "?" so that the rest of the line
    // survives.
    out << platform::Utf8ToCp932Lenient((when + '\t' + text + '\n').toStdString(), '?');
}

void CBaseMap::ShowError(const QString& text, const QString& caption)
{
    // Unattended runs must not wait for a click.
    if (batchMode_ || !reporter_) {
        WriteLog(text);
        return;
    }
    reporter_->Message(text, caption, MB_OK | MB_ICONERROR);
}

// Writes the tile in the format its ending names and returns whether it is in place. A full disk
// is reported here; the other failures are left for the caller to report.
bool CBaseMap::SaveImage(DibStream& image, const std::string& path)
{
    const std::filesystem::path target(path);
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error)
        return false;
    const std::string folder = target.parent_path().string();
    // Checked before writing, so that a nearly full disk is reported as such and not as a failed
    // writer.
    if (GetDiskFreeMB(folder.c_str()) < 10) {
        ShowError(QStringLiteral("出力先のディスクの空き容量が足りません（10MB未満）。"), QStringLiteral("エラーメセージ"));
        return false;
    }
    const std::string ext = LowerExtension(path);
    if (ext == "tif")
        return WriteGeoTiff(path, image) && std::filesystem::exists(target);
    // The other writers go through a temporary file too, so that a failed
    // save leaves the tile with its earlier sheets.
    std::filesystem::path temporary = target;
    // "5339.png" is written as "~5339.png" in the same folder. Staying in that folder keeps the
    // rename on one volume, so it can replace the old tile in a single step, and the ending stays
    // the same.
    temporary.replace_filename("~" + target.filename().string());
    const std::string tmp = temporary.string();
    // Stays false for an ending with no writer, which then fails like any other save.
    bool written = false;
    if (ext == "png")
        written = WritePngDib(tmp.c_str(), &image, nullptr, 0);
    else if (ext == "jpg")
        written = WriteJpegDib(tmp.c_str(), &image, nullptr, 0);
    else if (ext == "bmp")
        written = image.SaveBmp(tmp.c_str());
    if (written)
        std::filesystem::rename(temporary, target, error);
    if (!written || error) {
        // Reusing error here is harmless, as the result is already false; removing a temporary
        // file that was never made is not a failure either.
        std::filesystem::remove(temporary, error);
        return false;
    }
    return std::filesystem::exists(target);
}

namespace {

// Accepts the same four endings as SaveImage, so a tile saved for one sheet can be read back for
// the next.
bool LoadTileImage(const std::string& path, DibStream& image)
{
    if (!std::filesystem::exists(path))
        return false;
    const std::string ext = LowerExtension(path);
    if (ext == "png")
        return ReadPngDib(path.c_str(), &image, nullptr, 0);
    if (ext == "tif")
        return ReadTiffDib(path.c_str(), &image, nullptr, 0, 0);
    if (ext == "jpg")
        return ReadJpegDib(path.c_str(), &image, nullptr, 0);
    if (ext == "bmp")
        return image.LoadBmp(path.c_str(), 63);
    return false;
}

} // namespace

// Keeps the last sheet read, since the same sheet may be needed again for the next tile. The
// pointer belongs to the map and is valid until another sheet is loaded or the job ends. Null
// means that the file could not be read.
const DibStream* CBaseMap::LoadSheet()
{
    if (sheet_ && sheetPath_ == sourceImagePath_)
        return sheet_.get();
    // The sheet read last goes first: two sheets at once would raise the
    // job's peak memory by a whole sheet.
    sheet_.reset();
    sheetPath_.clear();
    auto sheet = std::make_unique<DibStream>();
    if (!ReadTiffDib(sourceImagePath_.c_str(), sheet.get(), nullptr, 0, 0))
        return nullptr;
    sheet_ = std::move(sheet);
    // The path is noted only after a successful read, so a failed sheet is tried again the next
    // time it is asked for.
    sheetPath_ = sourceImagePath_;
    return sheet_.get();
}

// Draws the current record's sheet and its margin parts onto the current tile. Each check sets a
// message, and only an empty message lets the warp begin. Returns false only when the user chooses
// to stop after a failure; otherwise the job carries on with the next sheet.
bool CBaseMap::ConvertOneSheet()
{
    const DibStream* sheet = nullptr;
    DibStream tile;
    QString message;
    // Named variables, because the formatted messages below take plain pointers into them.
    const QByteArray src = Utf8(sourceImagePath_);
    const QByteArray dst = Utf8(tileImagePath_);
    // Saving the tile over its own sheet would lose the sheet for every later tile.
    if (toolcommon::IsSameFile(tileImagePath_, sourceImagePath_)) {
        message = toolcommon::OutputIsSourceMessage(tileImagePath_);
    } else if (sheet = LoadSheet(); !sheet || sheet->GetBitCount() != 8) {
        // The warp reads one byte a pixel as a palette index.
        message = Format(37, src.constData());
    } else if (!std::filesystem::exists(tileImagePath_)) {
        if (!tile.Create(outputWidth_, outputHeight_, bitDepth_)) {
            message = Format(38, dst.constData());
        } else {
            // A new tile starts white in 24 bits, or filled with palette index 0 in 8 bits.
            // Whatever no sheet covers keeps that value.
            std::memset(tile.GetBits(), bitDepth_ == 24 ? 255 : 0, tile.GetImageBytes());
            tile.GetHeader()->biXPelsPerMeter = 3780; // 96 dpi
            tile.GetHeader()->biYPelsPerMeter = 3780;
        }
    } else if (!LoadTileImage(tileImagePath_, tile)) {
        // An existing tile is read back and drawn over, so sheets from earlier records or earlier
        // runs stay in it.
        message = Format(39, dst.constData());
    } else if (tile.GetWidth() != outputWidth_ || tile.GetAbsHeight() != outputHeight_
               || tile.GetBitCount() != bitDepth_) {
        // A tile made with another size or depth is refused, because the warp's pixel arithmetic
        // assumes the job's own values.
        message = Format(40, dst.constData());
    }

    if (message.isEmpty()) {
        SetText(kSheetProgressTextId, Format(41, Utf8(indexFile_).constData(), matchIndex_, matchTotal_));
        SetPos(kSheetProgressBarId, matchTotal_ > 0 ? matchIndex_ * 100 / matchTotal_ : 0);
        stepLabel_ = Format(42, progressLabel_.toUtf8().constData(), tileCode_.c_str());
        SetText(kStepProgressTextId, stepLabel_);
        // The sheet itself is drawn and saved before its margins, so a failure in a margin part
        // leaves a tile that already holds the sheet.
        if (!WarpSheet(*sheet, tile)) {
            message = Format(43, src.constData(), dst.constData());
        } else if (!SaveImage(tile, tileImagePath_)) {
            message = Format(44, dst.constData()) + '\n' + toolcommon::WriteFailureCause(tileImagePath_);
        } else {
            int count = 0;
            // Counted beforehand so that the label can show which part of how many is being drawn.
            for (int part = 1; part <= 9; ++part)
                if (part != 5 && partFlags_[part] > 0)
                    ++count;
            int number = 0;
            for (int part = 1; part <= 9; ++part) {
                if (part == 5 || partFlags_[part] <= 0)
                    continue;
                ++number;
                // Makes the part's frame current before it is drawn. The part's number has already
                // been counted, so the label's numbering still agrees with the total when a part
                // is passed over.
                if (!ComputeSheetFrame(part))
                    continue;
                stepLabel_ = Format(45, progressLabel_.toUtf8().constData(), number, count, tileCode_.c_str());
                // When WarpMarginPart returns false the tile is not saved again and the next part
                // follows; only a failed save ends the loop with a message.
                if (WarpMarginPart(*sheet, tile, part) && !SaveImage(tile, tileImagePath_)) {
                    message = Format(44, dst.constData()) + '\n' + toolcommon::WriteFailureCause(tileImagePath_);
                    break;
                }
            }
        }
    }
    if (message.isEmpty())
        return true;

    // A failure is counted and logged in every mode. An unattended run then continues; otherwise
    // the user is asked.
    ++failedSheets_;
    WriteLog(message);
    if (batchMode_ || !reporter_)
        return true;
    const int answer = reporter_->Message(Format(46, message.toUtf8().constData()), LoadResourceText(52),
                                          MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES)
        return true;
    // The run state is set as well as the return value, so that other code watching the job sees
    // it as cancelled.
    reporter_->RunState().store(toolcommon::kRunStateCancel);
    return false;
}

// Returns the whole list, header included, as UTF-8 lines without line ends. It is read once and
// walked again for every tile.
bool CBaseMap::ReadListLines(std::vector<std::string>& lines)
{
    std::ifstream in(sheetListFile_, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string utf8;
        // Names are compared in UTF-8; a line that is not CP932 keeps its bytes.
        lines.push_back(platform::Cp932ToUtf8(line, utf8) ? utf8 : line);
    }
    return true;
}

// Parses the split record for the job's scale and tells whether it touches the current tile. It
// depends on the tile code parsed last, so that must be set first.
bool CBaseMap::RecordTest()
{
    if (scale_ == 25)
        return ParseRecord25k();
    if (scale_ == 50)
        return ParseRecord50k();
    return ParseRecord200k();
}

// The first line is the header, so a list needs at least two lines to hold a sheet.
bool CBaseMap::CountListLines()
{
    return listLineCount_ > 1;
}

// A group is one candidate of the job. At small scale it stands for several tiles in a folder of
// their own; otherwise it is one tile, placed directly in the output folder.
std::vector<std::string> CBaseMap::TilesOf(const std::string& group)
{
    return SmallScale() ? GroupTiles(group) : std::vector<std::string>{SingleTileCode(group)};
}

std::string CBaseMap::FolderOf(const std::string& group)
{
    return SmallScale() ? GroupFolder(group) : outputFolder_;
}

// Returns false when the job cannot be set up or was stopped, and true when it ran through, was
// cancelled between sheets or had nothing to do, for example no candidates or a list with only a
// header.
bool CBaseMap::ConvertSheet(const SheetJobOptions& o)
{
    matchTotal_ = matchIndex_ = 0;
    if (o.sheetListFile.empty() || !std::filesystem::exists(o.sheetListFile))
        return false;
    sheetListFile_ = o.sheetListFile;
    indexFile_ = o.indexFile;
    // The list's file name decides how its columns are read, so renaming a list changes the
    // result.
    indexKind_ = DetectIndexKind(sheetListFile_);
    sourceFolder_ = o.sourceFolder;
    outputFolder_ = o.outputFolder;
    tileFolder_ = outputFolder_;
    outputWidth_ = o.outputWidth;
    outputHeight_ = o.outputHeight;
    if (!CheckJob(o))
        return false;

    const bool small = o.scale == 25 || o.scale == 50;
    if (!small && o.scale != 200)
        return false;
    std::vector<std::string> candidates;
    if (small) {
        std::vector<std::string> names;
        ListSourceFolder(sourceFolder_, names);
        if (names.empty())
            return true;
        SelectSheets(names, candidates);
    } else {
        ListSheetCodes(candidates);
    }
    if (candidates.empty())
        return true;

    scale_ = o.scale;
    bitDepth_ = o.bitDepth;
    colourTable_ = o.colourTable;
    fileExtension_ = o.fileExtension;
    tileFolder_ = outputFolder_;
    std::error_code error;
    std::filesystem::create_directories(outputFolder_, error);
    if (error || !std::filesystem::is_directory(outputFolder_))
        return false;
    // Four values in the order left, top, right, bottom, in pixels, as PartFrame uses them.
    // Without them the margins already stored stay in force.
    if (o.sourceMargins)
        std::copy(o.sourceMargins, o.sourceMargins + 4, sourceMargins_.begin());

    std::vector<std::string> lines;
    if (!ReadListLines(lines))
        return false;
    listLineCount_ = static_cast<int>(lines.size());
    if (!CountListLines())
        return true;
    listLineCount_ = matchTotal_ = matchIndex_ = 0;

    SetPos(kSheetProgressBarId, 0);
    SetText(kSheetProgressTextId, LoadResourceText(47));
    SetPos(kStepProgressBarId, 0);
    SetText(kStepProgressTextId, EmptyStepText());
    const int n = static_cast<int>(candidates.size());
    for (int k = 0; k < n; ++k) {
        // This first pass only counts. Folder and tile code are set exactly as in the second pass,
        // so both passes accept the same records and the total fits the progress shown later.
        tileFolder_ = FolderOf(candidates[k]);
        SetPos(kSheetProgressBarId, static_cast<int>((k + 1) * 100.0 / n));
        for (const std::string& code : TilesOf(candidates[k])) {
            tileCode_ = code;
            ParseSheetCode(tileCode_);
            // Starts at 1 to pass over the header line.
            for (std::size_t i = 1; i < lines.size(); ++i) {
                SplitListRecord(lines[i]);
                if (RecordTest())
                    ++matchTotal_;
            }
        }
    }
    const bool carriedOn = ConvertMatches(candidates, lines);
    // The sheet kept by LoadSheet is released however the conversion ended, so a whole picture
    // does not stay in memory after the job.
    sheet_.reset();
    sheetPath_.clear();
    return carriedOn;
}

// Walks groups, tiles and records in the same order as the counting pass and converts each match.
// False means that a group could not be opened or the user stopped after a failure; a cancel
// noticed between sheets returns true.
bool CBaseMap::ConvertMatches(const std::vector<std::string>& candidates, const std::vector<std::string>& lines)
{
    for (const std::string& group : candidates) {
        tileFolder_ = FolderOf(group);
        if (!OpenGroup(group))
            return false;
        for (const std::string& code : TilesOf(group)) {
            tileCode_ = code;
            ParseSheetCode(tileCode_);
            SetPos(kStepProgressBarId, 0);
            SetText(kStepProgressTextId, SmallScale() ? QString::fromStdString(tileCode_) + LoadResourceText(48)
                                                      : LoadResourceText(48));
            for (std::size_t i = 1; i < lines.size(); ++i) {
                // The fields hold one record only, so the line is split again here instead of
                // being kept from the counting pass.
                SplitListRecord(lines[i]);
                if (!RecordTest())
                    continue;
                // Raised before the paths and labels are made, so the first match is shown as
                // number 1.
                ++matchIndex_;
                PrepareSheetPaths();
                if (!ConvertOneSheet())
                    return false;
                // Asked only after a sheet is finished, so a cancel never interrupts the saving of
                // a tile.
                if (Cancelled())
                    return true;
            }
            if (Cancelled())
                return true;
        }
        if (Cancelled())
            return true;
    }
    return true;
}

} // namespace sheetwarp
