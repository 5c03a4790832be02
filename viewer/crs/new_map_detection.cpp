/*
 * Turns a chosen base file into a NewMapFileFacts that later steps refine. DetectBaseFile resets
 * the facts and hands them to the reader for the file's kind. The Shape and TIFF readers collect
 * what the file says of its system; unless a TIFF's own codes suffice, FindCode then settles a
 * code and ResolveCrsNames completes names and ellipsoid from it. A system picked by the user goes
 * through ResolveCrsNames too. Later steps overwrite earlier ones and mostly leave a value alone
 * when they find nothing, so their order decides which source wins. NewMapInfoLines and
 * CheckNewMap then work from the finished facts.
 */
#include "viewer/crs/new_map_detection.h"

// Before GDAL (through handles.h), whose TRUE and FALSE macros would hide the BOOL constants.
#include "platform/system/number_text.h"

#include "platform/formats/shape_open.h"
#include "platform/system/extract_between.h"
#include "platform/system/handles.h"
#include "viewer/crs/crs_lists.h"
#include "viewer/crs/format_text.h"
#include "platform/formats/geotiff_defn.h"
#include "platform/formats/geotiff_lookup.h"
#include "viewer/crs/srs_info.h"
#include "viewer/crs/tiff_facts.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cpl_error.h>
#include <gdal.h>
#include <shapefil.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

namespace {

// GeoTIFF's value for a key without a registered code; ResolveCrsNames treats it as nothing known.
constexpr int kUserDefined = 32767;

// Gate in front of the table look-ups. The values 0, -1 and kUserDefined all lie outside it, so
// "unknown" needs no test of its own.
bool IsEpsgRange(int code)
{
    return code >= 1001 && code <= 9999;
}

// b = a * (1 - 1/f), with f the inverse flattening: 6378137 and 298.257222101 give about
// 6356752.31. Both 0 and 1 stand for a sphere here; 0 would divide by zero and 1 would make the
// axis 0.
double SemiMinorOf(double radius, double factor)
{
    return factor == 0.0 || factor == 1.0 ? radius : radius * (1.0 - 1.0 / factor);
}

// The values of a fresh file choice.
void StartChoice(const std::string& path, NewMapFileFacts* facts)
{
    *facts = NewMapFileFacts{};
    // A fresh choice has model -1, unlike the 0 of an opening dialog; while it stays so,
    // CoordinateSystem hands on no PROJ.4 text.
    facts->BaseFilePath = path;
    facts->ProjModel = -1;
    facts->PageCount = -1;
}

// The start of a WKT text up to the quote that closes the name. With that quote in the key, a name
// that merely begins a longer one gives a different key.
std::string EsriKey(const NewMapFileFacts& facts)
{
    return facts.ProjModel == 1 ? "PROJCS[\"" + facts.ProjName + "\"" : "GEOGCS[\"" + facts.GcsName + "\"";
}

// Five characters or fewer after trimming count as no answer. On false the earlier Proj4 is kept.
bool RunSrsInfoProj4(const std::string& path, NewMapFileFacts* facts)
{
    std::string text;
    if (!SrsInfoProj4(path, &text))
        return false;
    text = TrimText(text);
    if (text.size() <= 5)
        return false;
    facts->Proj4 = text;
    return true;
}

// Fills names, model and ellipsoid from the WKT, under the same length rule as RunSrsInfoProj4;
// Proj4 is not touched.
bool RunSrsInfoWktEsri(const std::string& path, NewMapFileFacts* facts)
{
    std::string text;
    if (!SrsInfoWktEsri(path, &text))
        return false;
    text = TrimText(text);
    if (text.size() <= 5)
        return false;
    ApplyEsriWkt(facts, text);
    return true;
}

// The code from the ESRI list by the detected name, else the first EPSG entry
// with the same PROJ.4 text, else a system without a code.
void FindCode(NewMapFileFacts* facts, CandidateBox* box)
{
    // The key is built from ProjModel and the names, so these must be in the facts before this
    // call. EPSG is set on each path, replacing a code the file gave.
    int epsg = 0;
    if (FindEsriCode(EsriWktListPath(), EsriKey(*facts), &epsg)) {
        facts->EPSG = epsg;
        return;
    }
    std::vector<std::string> entries;
    if (FindEpsgByProj4(EpsgListPath(), facts->Proj4, &entries, &epsg)) {
        // Every match is offered for choice, while the first one is shown and supplies the code.
        box->items.insert(box->items.end(), entries.begin(), entries.end());
        box->text = entries.front();
        facts->EPSG = epsg;
        return;
    }
    // This value passes CheckNewMap's lower limit of 999 but is below 2000, so ResolveCrsNames
    // looks up no system under it and relies on the PROJ.4 text.
    facts->EPSG = 1901;
}

void DetectShape(NewMapFileFacts* facts, CandidateBox* box)
{
    const std::string& path = facts->BaseFilePath;
    // Swaps the last three letters, "roads.shp" giving "roads.prj". The subtraction is valid
    // because BaseFileTypeOf has already matched a three-letter ending.
    const std::string prj = path.substr(0, path.size() - 3) + "prj";
    if (QFileInfo::exists(QString::fromStdString(prj)) && RunSrsInfoProj4(prj, facts)) {
        // Has to come before FindCode, which searches by the names this supplies.
        RunSrsInfoWktEsri(prj, facts);
        FindCode(facts, box);
        ResolveCrsNames(facts, facts->EPSG, facts->Proj4);
    }

    // The quad-tree index is the layer's business; reading the facts needs none.
    platform::ShpKeeper shp(platform::OpenShape(path, "rb"));
    // ShapeKind stays -1 for a file that cannot be opened, and CheckNewMap refuses that.
    if (!shp)
        return;
    int count = 0, type = 0;
    double min[4] = {}, max[4] = {};
    SHPGetInfo(shp.get(), &count, &type, min, max);
    platform::DbfKeeper dbf(DBFOpen(path.c_str(), "rb"));
    // The record count of the attribute table takes precedence; the number of shapes is used only
    // when the table cannot be opened.
    facts->ShapeFieldCount = dbf ? DBFGetFieldCount(dbf.get()) : 0;
    facts->FeatureCount = dbf ? DBFGetRecordCount(dbf.get()) : count;
    // The plain, Z and M variants fall together into one kind. Other types keep shapelib's number,
    // such as 8 for multipoint, which CheckNewMap refuses as outside 1 to 3.
    switch (type) {
    case SHPT_POINT:
    case SHPT_POINTZ:
    case SHPT_POINTM:
        facts->ShapeKind = 1;
        break;
    case SHPT_ARC:
    case SHPT_ARCZ:
    case SHPT_ARCM:
        facts->ShapeKind = 2;
        break;
    case SHPT_POLYGON:
    case SHPT_POLYGONZ:
    case SHPT_POLYGONM:
        facts->ShapeKind = 3;
        break;
    default:
        facts->ShapeKind = type;
    }
    // shapelib orders the bounds x, y, z, m. Since y grows upwards, the top edge is the maximum.
    facts->WorldLeft = min[0];
    facts->WorldRight = max[0];
    facts->WorldTop = max[1];
    facts->WorldBottom = min[1];
}

void ReadTiffInfo(NewMapFileFacts* facts, CandidateBox* box)
{
    TiffFacts tiff;
    ReadTiffFacts(facts->BaseFilePath, &tiff);
    facts->PageCount = static_cast<int>(tiff.pages.size());
    for (const TiffPage& page : tiff.pages)
        facts->PageLines.push_back(FormatText("        %d x %d\n", page.width, page.height));
    // Resolution comes from the first page alone, and the index is valid only when there is a
    // page.
    if (!tiff.pages.empty()) {
        facts->PixelsPerUnitX = tiff.PixelsPerUnitX(0);
        facts->PixelsPerUnitY = tiff.PixelsPerUnitY(0);
    }
    facts->WorldLeft = tiff.left;
    facts->WorldRight = tiff.right;
    facts->WorldTop = tiff.top;
    facts->WorldBottom = tiff.bottom;
    facts->Compression = tiff.compression;

    if (tiff.epsg > 1900)
        facts->EPSG = tiff.epsg;
    // Without these keys the model stays -1 and the ellipsoid values stay negative, ready for the
    // steps below to fill.
    if (tiff.gcsCode > 0 || tiff.model > 0) {
        facts->ProjModel = tiff.model;
        facts->ProjName = tiff.projName;
        facts->GcsCode = tiff.gcsCode;
        facts->GcsName = tiff.gcsName;
        facts->DatumCode = tiff.datumCode;
        facts->DatumName = tiff.datumName;
        facts->Radius = tiff.semiMajor;
        facts->Factor = tiff.inverseFlattening;
        facts->SemiMinor = SemiMinorOf(facts->Radius, facts->Factor);
    }

    // The file's own codes suffice, for instance 2451 with system 4612 and datum 6612: only the
    // PROJ.4 text is missing, and it comes from the list by code. Names and ellipsoid stay as the
    // keys gave them.
    if (facts->EPSG >= 2000 && facts->GcsCode > 1000 && facts->DatumCode > 1000) {
        std::string proj4;
        GetProj4OfCode(EpsgListPath(), std::to_string(facts->EPSG), &proj4);
        facts->Proj4 = TrimText(proj4);
        return;
    }
    // Both results may be ignored: a failed call leaves the values from the keys standing, a
    // successful one overwrites them. The model tested next can therefore come from either source.
    RunSrsInfoProj4(facts->BaseFilePath, facts);
    RunSrsInfoWktEsri(facts->BaseFilePath, facts);
    if (facts->ProjModel > 0) {
        FindCode(facts, box);
        ResolveCrsNames(facts, facts->EPSG, facts->Proj4);
    }
}

// A JPEG 2000 image: its size and extent through GDAL; its system is picked.
void ReadGdalImage(NewMapFileFacts* facts)
{
    // Drivers must be registered before GDALOpen can recognise a format; once per process is
    // enough.
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    // Keeps GDAL's messages quiet during the open. The pop must come before the early return
    // below, or the quiet handler would stay on the stack.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    platform::GdalDatasetKeeper dataset(GDALOpen(facts->BaseFilePath.c_str(), GA_ReadOnly));
    CPLPopErrorHandler();
    if (!dataset)
        return;
    const int width = GDALGetRasterXSize(dataset.get());
    const int height = GDALGetRasterYSize(dataset.get());
    facts->PixelWidth = width;
    facts->PixelHeight = height;
    double t[6] = {};
    // Without a geotransform the extent remains all zero, which CheckNewMap refuses as missing
    // position information.
    if (GDALGetGeoTransform(dataset.get(), t) != CE_None)
        return;
    // t[0] and t[3] are the upper left corner, t[1] and t[5] the pixel steps, t[5] being negative
    // for a north-up image. With corner (1000, 2000), steps 0.5 and -0.5 and 400 x 200 pixels, the
    // right edge is 1200, the bottom 1900, and both resolutions are 2 pixels per unit.
    facts->WorldLeft = t[0];
    facts->WorldTop = t[3];
    facts->WorldRight = t[0] + width * t[1];
    facts->WorldBottom = t[3] + height * t[5];
    const double w = std::fabs(facts->WorldRight - facts->WorldLeft);
    const double h = std::fabs(facts->WorldTop - facts->WorldBottom);
    facts->PixelsPerUnitX = w > 0 ? width / w : 0.0;
    facts->PixelsPerUnitY = h > 0 ? height / h : 0.0;
}

std::string Lower(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // the bytes of Japanese file names can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

MapCoordinateSystem NewMapFileFacts::CoordinateSystem() const
{
    MapCoordinateSystem crs;
    crs.ProjModel = ProjModel;
    crs.EPSG = EPSG;
    crs.ProjName = ProjName;
    crs.DatumName = DatumName;
    crs.Radius = Radius;
    crs.Factor = Factor;
    crs.UpPlus = UpPlus;
    // The PROJ.4 text is held back only for exactly -1; the opening value 0 lets it through.
    if (ProjModel != -1)
        crs.Proj4 = TrimText(Proj4);
    return crs;
}

std::string TrimText(const std::string& text)
{
    const char* blanks = " \t\r\n\f\v";
    const std::size_t begin = text.find_first_not_of(blanks);
    // An empty or all-blank text ends here, so the search from the end below is sure to find a
    // character.
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

int BaseFileTypeOf(const std::string& path)
{
    // For a shorter path size() - 3 would wrap round and substr would throw.
    if (path.size() < 3)
        return kBaseFileNone;
    const std::string type = Lower(path.substr(path.size() - 3));
    if (type == "shp")
        return kBaseFileShape;
    if (type == "tif")
        return kBaseFileTiff;
    if (type == "ecw")
        return kBaseFileEcw;
    if (type == "sid" || type == "jp2")
        return kBaseFileMrSid;
    return kBaseFileNone;
}

std::string DetectBaseFile(const std::string& path, NewMapFileFacts* facts, CandidateBox* box)
{
    StartChoice(path, facts);
    *box = {};
    const int type = BaseFileTypeOf(path);
    // "sid" and "jp2" share one kind, so the ending is looked at again to let JPEG 2000 through.
    const bool unreadable = type == kBaseFileEcw || (type == kBaseFileMrSid && Lower(path).ends_with("sid"));
    if (unreadable) {
        *facts = NewMapFileFacts{};
        return FormatText("%s ファイル開くのに失敗。エラー = %s\n 漢字ディレクトリ/漢字ファイル名も失敗の原因になります。\n",
                          path.c_str(), "ECW/MrSID形式の画像はこのシステムでは読めません。");
    }
    // Set only after the refusal above. A path with another ending keeps kBaseFileNone and gets no
    // message here; CheckNewMap refuses it later.
    facts->BaseFileType = type;
    switch (type) {
    case kBaseFileShape:
        DetectShape(facts, box);
        break;
    case kBaseFileTiff:
        ReadTiffInfo(facts, box);
        break;
    case kBaseFileMrSid:
        ReadGdalImage(facts);
        break;
    default:
        break;
    }
    return {};
}

// Walks down from projected system to geographic system, datum and ellipsoid. Each step prefers
// the code found by the step before and falls back on what the PROJ.4 text gave, so the order of
// the blocks matters.
bool ResolveCrsNames(NewMapFileFacts* facts, int epsg, const std::string& proj4)
{
    GTIFDefn defn;
    Proj4ToGeoTiffDefn(&defn, proj4.c_str());
    // Models 1 and 2 mean the same here as in ProjModel; any other counts as undefined and leaves
    // the decision to the look-ups.
    const int defnModel = defn.Model == 1 || defn.Model == 2 ? defn.Model : kUserDefined;
    if (defnModel != kUserDefined)
        facts->ProjModel = defnModel;

    GeoTiffLookup lookup;
    PcsInfo pcs;
    const bool pcsFound = epsg >= 2000 && lookup.Pcs(epsg, &pcs);
    if (pcsFound) {
        facts->ProjName = pcs.name;
        if (defnModel == kUserDefined)
            facts->ProjModel = 1;
    }

    // A projected system names its geographic one. A code from 2000 up that is not projected is
    // tried as geographic itself: 4612 stays 4612. Below that, as with 1901, the PROJ.4 text
    // decides, and 0 means none.
    const int g = pcsFound ? pcs.gcs : epsg >= 2000 ? epsg : defn.GCS != kUserDefined ? defn.GCS : 0;
    GcsInfo gcs;
    const bool gcsFound = IsEpsgRange(g) && lookup.Gcs(g, &gcs);
    if (gcsFound) {
        if (facts->ProjModel != 1)
            facts->ProjModel = 2;
        facts->GcsCode = g;
        facts->GcsName = gcs.name;
    } else if (!IsEpsgRange(g) && (facts->GcsCode < 1000 || facts->GcsCode > 10000)) {
        // An earlier code between 1000 and 10000 is kept; others, such as -1 or 32767, become 0 so
        // that NewMapInfoLines leaves the line out.
        facts->GcsCode = 0;
    }

    // The found system's datum comes first, then the one from the PROJ.4 text; 0 fails the range
    // test and skips the look-up.
    const int t = gcsFound && gcs.datum != 0 ? gcs.datum
                  : defn.Datum > 0 && defn.Datum != kUserDefined ? defn.Datum
                                                                  : 0;
    DatumInfo datum;
    const bool datumFound = IsEpsgRange(t) && lookup.Datum(t, &datum);
    if (datumFound) {
        facts->DatumCode = t;
        facts->DatumName = datum.name;
    } else if (facts->DatumCode < 1000 || facts->DatumCode > 10000) {
        facts->DatumCode = 0;
    }

    const int e = datumFound && datum.ellipsoid != 0 ? datum.ellipsoid
                  : defn.Ellipsoid > 0 && defn.Ellipsoid != kUserDefined ? defn.Ellipsoid
                                                                          : 0;
    EllipsoidInfo ellipsoid;
    if (IsEpsgRange(e) && lookup.Ellipsoid(e, &ellipsoid)) {
        const double a = ellipsoid.semiMajor;
        const double b = ellipsoid.semiMinor;
        facts->Radius = a;
        facts->SemiMinor = b;
        // Inverse flattening from the axes, a / (a - b): 6377397.155 and 6356078.963 give about
        // 299.153. Equal axes would divide by zero and get 1, which SemiMinorOf reads as a sphere.
        facts->Factor = a == b || a == 0.0 ? 1.0 : 1.0 / (1.0 - b / a);
    }
    return true;
}

void ApplyEsriWkt(NewMapFileFacts* facts, const std::string& wkt)
{
    std::string part;
    // A projected WKT has its GEOGCS nested inside, so both searches can succeed; this flag keeps
    // the inner one from turning the model into 2.
    const bool projected = platform::ExtractBetween(wkt, "PROJCS[\"", "\"", &part);
    if (projected) {
        facts->ProjName = part;
        facts->ProjModel = 1;
    }
    if (platform::ExtractBetween(wkt, "GEOGCS[\"", "\"", &part)) {
        facts->GcsName = part;
        if (!projected)
            facts->ProjModel = 2;
    }
    if (platform::ExtractBetween(wkt, "DATUM[\"", "\"", &part))
        facts->DatumName = part;
    // "]]" closes SPHEROID and the DATUM around it, so
    // SPHEROID["WGS_1984",6378137.0,298.257223563]] leaves three items parted by commas. With
    // fewer than three the ellipsoid is left alone.
    if (platform::ExtractBetween(wkt, "SPHEROID[", "]]", &part)) {
        // "name",semi-major axis,inverse flattening
        const QStringList items = QString::fromStdString(part).split(',');
        if (items.size() >= 3) {
            facts->Radius = platform::LeadingDecimal(items[1].toStdString());
            facts->Factor = platform::LeadingDecimal(items[2].toStdString());
            facts->SemiMinor = SemiMinorOf(facts->Radius, facts->Factor);
        }
    }
}

void ApplyPickedCrs(NewMapFileFacts* facts, int epsg, const std::string& entry, const std::string& proj4)
{
    facts->EPSG = epsg;
    // The whole entry serves as the name until ResolveCrsNames finds a projected system under the
    // code and replaces it.
    facts->ProjName = entry;
    facts->Proj4 = TrimText(proj4);
    ResolveCrsNames(facts, facts->EPSG, facts->Proj4);
}

// "4612 JGD2000" gives code 4612 and name "JGD2000"; words after the second are dropped. Proj4 is
// kept from the file, since the box's entries were matched by that very text. An empty entry gives
// code 0, which CheckNewMap refuses.
void ApplyCandidate(NewMapFileFacts* facts, const std::string& entry)
{
    const QStringList words = QString::fromStdString(entry).split(' ', Qt::SkipEmptyParts);
    facts->EPSG = words.isEmpty() ? 0 : platform::LeadingInteger(words[0].toStdString());
    facts->ProjName = words.size() > 1 ? words[1].toStdString() : std::string();
    facts->Proj4 = TrimText(facts->Proj4);
    ResolveCrsNames(facts, facts->EPSG, facts->Proj4);
}

std::vector<std::string> NewMapInfoLines(NewMapFileFacts* facts, CandidateBox* box)
{
    NewMapFileFacts& f = *facts;
    std::vector<std::string> lines{"ファイル情報:\r\n"};
    const bool tiffOrEcw = f.BaseFileType == kBaseFileTiff || f.BaseFileType == kBaseFileEcw;
    switch (f.BaseFileType) {
    case kBaseFileShape:
        lines.push_back(f.ShapeKind == 1   ? "図形の種類 : ポイント\n"
                        : f.ShapeKind == 2 ? "図形の種類 : ポリライン\n"
                        : f.ShapeKind == 3 ? "図形の種類 : ポリゴン\n"
                                           : "");
        lines.push_back(FormatText("図形数 : %d\n", f.FeatureCount));
        lines.push_back(FormatText("属性項目数 : %d\n", f.ShapeFieldCount));
        break;
    case kBaseFileTiff:
        lines.push_back(FormatText("ページ数 : %d\n", f.PageCount));
        lines.insert(lines.end(), f.PageLines.begin(), f.PageLines.end());
        lines.push_back("圧縮情報:\r\n");
        lines.push_back(FormatText("圧縮方式 : %s\n", GetCompressionName(f.Compression).c_str()));
        break;
    case kBaseFileEcw:
    case kBaseFileMrSid:
        lines.push_back(FormatText("幅 : %6.0f   高さ : %6.0f\n", f.PixelWidth, f.PixelHeight));
        break;
    default:
        break;
    }

    lines.push_back("\r\n");
    lines.push_back("位置情報:\r\n");
    // Projected extents are shown in whole units, geographic ones with seven decimals, because a
    // degree is large: the last decimal is about a centimetre on the ground. Without a model the
    // extent is labelled as the image's own.
    if (f.ProjModel == 1) {
        lines.push_back(FormatText("左端 : %3.0f 右端 : %3.0f\n", f.WorldLeft, f.WorldRight));
        lines.push_back(FormatText("上端 : %3.0f 下端 : %3.0f\n", f.WorldTop, f.WorldBottom));
        if (tiffOrEcw)
            lines.push_back(
                FormatText("単位あたり画素数 X : %3.2f Y : %3.2f\n", f.PixelsPerUnitX, f.PixelsPerUnitY));
    } else if (f.ProjModel == 2) {
        lines.push_back(FormatText("左端 : %3.7f 右端 : %3.7f\n", f.WorldLeft, f.WorldRight));
        lines.push_back(FormatText("上端 : %3.7f 下端 : %3.7f\n", f.WorldTop, f.WorldBottom));
        if (tiffOrEcw)
            lines.push_back(
                FormatText("単位あたり画素数 X : %5.6f Y : %5.6f\n", f.PixelsPerUnitX, f.PixelsPerUnitY));
    } else {
        lines.push_back(FormatText("画像左端 : %3.0f 画像右端 : %3.0f\n", f.WorldLeft, f.WorldRight));
        lines.push_back(FormatText("画像上端 : %3.0f 画像下端 : %3.0f\n", f.WorldTop, f.WorldBottom));
        if (tiffOrEcw)
            lines.push_back(
                FormatText("単位あたり画素数 X : %3.2f Y : %3.2f\n", f.PixelsPerUnitX, f.PixelsPerUnitY));
    }

    lines.push_back("\r\n");
    lines.push_back("投影情報:\r\n");
    // Changes the caller's facts as well as the display; 0 and 1 both mean a sphere to
    // SemiMinorOf.
    if (f.Factor == 0.0)
        f.Factor = 1.0;
    if (f.EPSG > 0)
        lines.push_back(FormatText("EPSGコード : %d\n", f.EPSG));
    if (f.ProjModel == 1)
        lines.push_back(f.EPSG < 1 ? std::string("投影法 : 不明\n")
                                   : FormatText("投影法 : %s\n", f.ProjName.c_str()));
    if (f.GcsCode > 0)
        lines.push_back(FormatText("地理座標系 : %d  %s\n", f.GcsCode, f.GcsName.c_str()));
    // The ellipsoid is listed only along with a datum code; axes known from a WKT alone do not
    // appear.
    if (f.DatumCode > 0) {
        lines.push_back(FormatText("測地系 : %d  %s\n", f.DatumCode, f.DatumName.c_str()));
        lines.push_back(FormatText("長半径 a : %8.2f\n", f.Radius));
        lines.push_back(FormatText("短半径 b : %8.2f\n", f.SemiMinor));
        lines.push_back(FormatText("扁平率の逆数 : %13.10f\n", f.Factor));
    }
    // Replaces the text FindCode put in the box, but not its items. With neither code positive the
    // box text stays as it was.
    if (f.EPSG > 0 || f.GcsCode > 0) {
        const std::string& name = f.ProjModel == 1 ? f.ProjName
                                  : f.ProjModel == 2 ? f.GcsName
                                  : !f.ProjName.empty() ? f.ProjName
                                                        : f.GcsName;
        // Without any name the code alone names the choice.
        box->text = name.empty() ? FormatText("%d\n", f.EPSG) : FormatText("%d %s\n", f.EPSG, name.c_str());
    }
    return lines;
}

NewMapCheck CheckNewMap(const NewMapFileFacts& facts)
{
    const QString path = QString::fromStdString(facts.BaseFilePath);
    const auto refuse = [](const char* message) { return NewMapCheck{NewMapVerdict::Refuse, message}; };
    // Five characters is the shortest possible name with an ending, as in "a.shp".
    if (path.size() < 5)
        return refuse("ファイル名がありません。\nShape/TIF/ECW/MrSidのファイル名はありません。");
    if (!QFileInfo::exists(path))
        return refuse("ファイルがありません。\nShape/TIF/ECW/MrSidのファイルは存在しません。");
    if (facts.BaseFileType < kBaseFileShape || facts.BaseFileType > kBaseFileMrSid)
        return refuse("ファイルタイプが違います。\nShape/TIF/ECW/MrSidのファイルではありません。");
    if (facts.BaseFileType == kBaseFileShape && (facts.ShapeKind < 1 || facts.ShapeKind > 3))
        return refuse("このタイプのShapeファイルが読めません。\n2DのPoint、Polyline、Polygonのファイルのみサポートします。");
    if (facts.BaseFileType == kBaseFileShape && facts.FeatureCount < 1)
        return refuse("Shapeファイルにはオブジェクトがありません。");
    // Zero on all four sides is the starting state, so it means that no extent was read. An extent
    // with only some sides at zero passes.
    if (facts.WorldLeft == 0.0 && facts.WorldRight == 0.0 && facts.WorldTop == 0.0 && facts.WorldBottom == 0.0)
        return refuse("ファイル位置情報がありません。\nTIFファイルの場合、tfw拡張子のファイルが必要です。");
    // Asked before the code and ellipsoid tests, which a file without projection information could
    // fail. The message stays empty, as this verdict is a question and not a refusal.
    if (facts.Proj4.size() < 5)
        return {NewMapVerdict::AskNoProjection, {}};
    if (facts.EPSG < 999)
        return refuse("地理座標/投影座標情報がありません。");
    // The starting value of both is -1, so a negative one means that no step has filled it.
    if (facts.Radius < 0.0 || facts.Factor < 0.0)
        return refuse("地球半径、ファクター情報がありません。\n地理座標系/投影座標系の設定が正しくありません。");
    // The defaults of NewMapCheck are Accept and no message.
    return {};
}

std::string GetCompressionName(int code)
{
    static const struct {
        int code;
        const char* name;
    } names[] = {
        {1, "NONE"},       {2, "CCITTRLE"},     {3, "CCITTFAX3 or CCITT_T4"}, {4, "CCITTFAX4 or CCITT_T6"},
        {5, "LZW"},        {6, "OJPEG"},        {7, "JPEG"},                  {8, "ADOBE_DEFLATE"},
        {32766, "NEXT"},   {32771, "CCITTRLEW"}, {32773, "PACKBITS"},         {32809, "THUNDERSCAN"},
        {32895, "IT8CTPAD"}, {32896, "IT8LW"},  {32897, "IT8MP"},             {32898, "IT8BL"},
        {32908, "PIXARFILM"}, {32909, "PIXARLOG"}, {32946, "DEFLATE"},        {32947, "DCS"},
        {34661, "JBIG"},   {34676, "SGILOG"},   {34677, "SGILOG24"},          {34712, "JP2000"},
    };
    // A linear search through the TIFF compression codes; a code not in the table yields an empty
    // name, and the information line then ends after its label.
    for (const auto& row : names) {
        if (row.code == code)
            return row.name;
    }
    return {};
}
