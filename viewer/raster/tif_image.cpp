/*
 * Puts one georeferenced picture on the map: a TIFF, which may hold several directories of
 * different sizes, or a picture of another type with a world file. Open finds the extent first,
 * from a world file or the GeoTIFF tags, and then measures each directory against it, so the Mesh
 * sides must be set before the directories are read. Draw works out how the picture lies in the
 * map's coordinate system, picks a directory by the map scale and hands both to the view. While it
 * does so it may lend the Mesh sides other values, which are put back before it returns.
 * ReadGeoKeys is a separate pass over FileName, and the last part stores the settings in the work
 * file.
 */
#include "viewer/raster/tif_image.h"

#include "DibLib/tiff_codec.h"
#include "platform/formats/quiet_tiff.h"
#include "platform/formats/world_file.h"
#include "platform/system/handles.h"
#include "platform/system/number_text.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/image_ctrl.h"
#include "viewer/canvas/map_spatial_reference.h"
#include "viewer/canvas/raster_failure_reporter.h"
#include "viewer/canvas/stretched_tiff.h"
#include "platform/formats/geotiff_lookup.h"
#include "viewer/raster/tif_image_settings_dlg.h"
#include "viewer/raster/work_file_version.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>

#include <geo_normalize.h>
#include <geotiffio.h>
#include <xtiffio.h>

#include <gdal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

// The GeoTIFF value for a user-defined code. It has no entry to look up, so ReadGeoKeys sorts it
// out before each look-up.
constexpr int kUserDefined = 32767;
constexpr std::size_t kNameBufferBytes = 80;

using platform::GtifKeeper;

// An empty path counts as absent, which lets callers pass on the empty result of TypedWorldFile
// unchecked. A folder of that name counts as present.
bool Exists(const std::string& path)
{
    return !path.empty() && QFileInfo::exists(QString::fromStdString(path));
}

// Cuts by length and not at the dot, so "a.jpeg" gives "peg". A shorter path comes back whole.
std::string LastThree(const std::string& path)
{
    return path.size() >= 3 ? path.substr(path.size() - 3) : path;
}

// Changes ASCII letters only, so the bytes of UTF-8 characters pass through and the locale has no
// say.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

// Coordinate-system names keep at most 79 bytes, what the map's 80-byte name
// fields hold with their terminator; a cut never splits a UTF-8 sequence.
std::string FitName(const std::string& name)
{
    if (name.size() < kNameBufferBytes)
        return name;
    std::size_t end = kNameBufferBytes - 1;
    // name[end] is the first byte to be dropped. If it continues a sequence, the cut moves back to
    // the lead byte, which is then dropped too. With 27 characters of three bytes, 81 in all, the
    // cut moves from 79 to 78 and keeps 26 whole characters.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

// The world file of a picture that is no TIFF, named as this system writes
// them (CImageObj::WriteTypedWorldFile).
std::string TypedWorldFile(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder, as in "a.b/picture". A dot at the very
    // end leaves no extension, and front() and back() below need at least one letter.
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator) || dot + 1 >= path.size())
        return {};
    const std::string extension = Lower(path.substr(dot + 1));
    std::string world;
    // The empty result for a TIFF has a second use: BuildDirectories takes it as the sign that a
    // file which does not open as TIFF is no picture of another type either.
    if (extension.rfind("ti", 0) == 0)
        return {};
    // Compares the first two letters, so "jpg" and "jpeg" both lead to "jpw". Other extensions
    // give their first and last letter and a w: "gif" becomes "gfw".
    if (extension.rfind("bm", 0) == 0)
        world = "bpw";
    else if (extension.rfind("jp", 0) == 0)
        world = "jpw";
    else if (extension.rfind("pn", 0) == 0)
        world = "pgw";
    else
        world = std::string{extension.front(), extension.back(), 'w'};
    return path.substr(0, dot + 1) + world;
}

std::string UnreadablePictureText(const std::string& path)
{
    return QStringLiteral("「%1」は画像として読めません。壊れているか、データの量に対して画像が大きすぎます。")
        .arg(QString::fromStdString(CImageObj::GetNameAndExtension(path.c_str())))
        .toStdString();
}

// Gives the four sides of an extent back their values of when it was made,
// on every way out of the scope that lent them.
class KeptExtent {
public:
    // Keeps addresses as well as values, so the four variables have to outlive this object.
    KeptExtent(double& left, double& top, double& right, double& bottom)
        : m_sides {&left, &top, &right, &bottom}, m_own {left, top, right, bottom}
    {
    }
    ~KeptExtent()
    {
        for (int i = 0; i < 4; ++i)
            *m_sides[i] = m_own[i];
    }
    // A copy would write the old values back a second time, at the end of its own life.
    KeptExtent(const KeptExtent&) = delete;
    KeptExtent& operator=(const KeptExtent&) = delete;

private:
    double* m_sides[4];
    double m_own[4];
};

} // namespace

CTIFImage::CTIFImage()
{
    Name = "Tiff Image";
    Index = 211;
    LayerKind = 211;
    // The lower end of the first scale band in ChooseBand.
    MinScale = 1.0;
    UpPlus = 1;
    FileType = "tif";
    // The map-data folder keeps its trailing separator.
    SavePath = GetMapDataFolder() + "User";
    // Open later replaces SavePath with the picture's path, while this keeps the folder.
    UrlTemplate = SavePath;
    ReadMapIniSection();
}

CTIFImage::~CTIFImage() = default;

// --- Georeferencing ---------------------------------------------------------------

std::string CTIFImage::FindWorldFile(const std::string& path)
{
    // Keeps the subtraction below from wrapping around for a path shorter than three bytes. For
    // "a.jpg" the search is for "a.tfw" first and "a.jpw" second.
    if (path.size() < 3)
        return {};
    const std::string tfw = path.substr(0, path.size() - 3) + "tfw";
    if (Exists(tfw))
        return tfw;
    const std::string typed = TypedWorldFile(path);
    return Exists(typed) ? typed : std::string();
}

BOOL CTIFImage::ReadExtent(const std::string& path, double* left, double* top, double* right, double* bottom,
                           bool* usedGeoTiff)
{
    *usedGeoTiff = false;
    const std::string world = FindWorldFile(path);
    // A world file wins over the tags inside the picture. usedGeoTiff tells the caller which
    // source was tried, even if reading it fails.
    if (world.empty()) {
        *usedGeoTiff = true;
        const platform::QuietTiff quiet;
        return ReadGeoTiffExtent(path, left, top, right, bottom);
    }
    if (world.size() >= 3 && world.compare(world.size() - 3, 3, "tfw") == 0)
        return ReadWorldFileExtent(path, left, top, right, bottom);
    // The typed world file: read with the same rules as the "tfw" one.
    int width = 0, height = 0, bits = 0;
    // A world file holds the pixel size and the position of the first pixel but no picture size,
    // so the far sides can only be worked out from the width and height read here.
    if (!GetImageFileSize(path, &width, &height, &bits)) {
        OpenFailureText = UnreadablePictureText(path);
        return FALSE;
    }
    PixelWidth = width;
    PixelHeight = height;
    platform::WorldFile read;
    if (!platform::ReadWorldFile(world, &read))
        return FALSE;
    read.Extent(width, height, left, top, right, bottom);
    return TRUE;
}

BOOL CTIFImage::Open(const std::string& path)
{
    // Set before anything can fail, so after a failed call FileName already names the new picture,
    // while SavePath and FileType still belong to the old one.
    FileName = path;
    OpenFailureText.clear();
    double left = 0, top = 0, right = 0, bottom = 0;
    bool geoTiff = false;
    if (!ReadExtent(path, &left, &top, &right, &bottom, &geoTiff))
        return FALSE;
    // ReadDirectories divides by the Mesh sides, so the new extent has to be in place before it
    // runs. The old one is kept to undo that if no directory can be used.
    const double kept[4] = {MeshLeft, MeshTop, MeshRight, MeshBottom};
    MeshLeft = left;
    MeshTop = top;
    MeshRight = right;
    MeshBottom = bottom;
    ReadDirectories(path);
    if (!OpenFailureText.empty() || Directories.empty()) {
        MeshLeft = kept[0];
        MeshTop = kept[1];
        MeshRight = kept[2];
        MeshBottom = kept[3];
        return FALSE;
    }
    SavePath = FileName;
    FileType = LastThree(path);
    return TRUE;
}

void CTIFImage::ReadDirectories(const std::string& path)
{
    BuildDirectories(path, true);
}

void CTIFImage::BuildDirectories(const std::string& path, bool readCompression)
{
    const double width = MeshRight - MeshLeft;
    const double height = std::fabs(MeshTop - MeshBottom);
    // The records are gathered here and reach the member only through take(), so a refusal in the
    // middle of the chain leaves the earlier list as it was.
    std::vector<ImageProperty> directories;
    const auto addRecord = [&](std::uint32_t w, std::uint32_t h) {
        ImageProperty record;
        // Counts from 1, whereas GetDirectoryInfo, ChooseBand and the view work with the index
        // from 0.
        record.DirectoryNo = static_cast<int>(directories.size()) + 1;
        record.Width = w;
        record.Height = h;
        // For example, 4000 pixels over an extent 2 degrees wide are 2000 pixels per unit.
        record.PixelsPerUnitX = w / width;
        record.PixelsPerUnitY = h / height;
        directories.push_back(record);
    };
    // Needs at least one record, because it reads the front. The layer's own densities are those
    // of the first directory.
    const auto take = [&] {
        Directories = std::move(directories);
        PixelsPerUnitX = Directories.front().PixelsPerUnitX;
        PixelsPerUnitY = Directories.front().PixelsPerUnitY;
    };
    const QString name = QString::fromStdString(GetNameAndExtension(path.c_str()));
    OpenFailureText.clear();

    const platform::QuietTiff quiet;
    platform::TiffKeeper tif(XTIFFOpen(path.c_str(), "r"));
    if (!tif) {
        // A picture of another type is one directory of its own size.
        int w = 0, h = 0, bits = 0;
        if (TypedWorldFile(path).empty())
            return;
        // The sign is checked before the casts, which would turn a negative size into a huge one.
        if (!GetImageFileSize(path, &w, &h, &bits) || w <= 0 || h <= 0) {
            OpenFailureText = UnreadablePictureText(path);
            return;
        }
        addRecord(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        take();
        return;
    }
    // One walk down the chain: looking each directory up by its number
    // would start from the first every time.
    const std::uint64_t fileSize = TIFFGetSizeProc(tif.get())(TIFFClientdata(tif.get()));
    // Opening the file has already read the first directory, so the body runs before
    // TIFFReadDirectory moves on. That call returns 0 after the last one.
    do {
        // Checked before another record is added, so a file with exactly kMostDirectories is still
        // accepted.
        if (directories.size() == kMostDirectories) {
            OpenFailureText = QStringLiteral("「%1」はディレクトリが%2を超えています。ピラミッド画像として開けません。")
                                  .arg(name)
                                  .arg(kMostDirectories)
                                  .toStdString();
            return;
        }
        std::uint32_t w = 0, h = 0;
        // A directory without a size ends the walk but keeps those before it. One whose data is
        // too short, checked next, refuses the whole file.
        if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h))
            break;
        if (!TiffBlocksFitTheirBytes(tif.get(), fileSize)) {
            OpenFailureText = QStringLiteral("「%1」は壊れています。画像の大きさに対して圧縮データが足りません。")
                                  .arg(name)
                                  .toStdString();
            return;
        }
        addRecord(w, h);
        // Written again for each directory, so the value left at the end is that of the last one
        // read. 0xFFFF stands for a missing tag.
        if (readCompression) {
            std::uint16_t compression = 0;
            Compression = TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression) ? compression : 0xFFFF;
        }
    } while (TIFFReadDirectory(tif.get()));
    if (!directories.empty())
        take();
}

void CTIFImage::GetDirectoryInfo(int n, int* width, int* height, double* ppuX, double* ppuY) const
{
    // For an index out of range the four outputs stay untouched, so the caller has to give them
    // values beforehand.
    if (n < 0 || static_cast<std::size_t>(n) >= Directories.size())
        return;
    const ImageProperty& record = Directories[static_cast<std::size_t>(n)];
    *width = static_cast<int>(record.Width);
    *height = static_cast<int>(record.Height);
    *ppuX = record.PixelsPerUnitX;
    *ppuY = record.PixelsPerUnitY;
}

// Goes down the chain from projected system to geographic system, datum and ellipsoid. Each entry
// found supplies the code for the next step, and the code from the file serves where there is
// none. A look-up that fails leaves the members of that step as they were.
void CTIFImage::ReadGeoKeys()
{
    const platform::QuietTiff quiet;
    platform::TiffKeeper tif(XTIFFOpen(FileName.c_str(), "r"));
    if (!tif)
        return;
    GtifKeeper gtif(GTIFNew(tif.get()));
    if (!gtif)
        return;
    // The look-ups come from PROJ's database; no table folder is needed.
    GeoTiffLookup lookup;
    GTIFAttachPROJContext(gtif.get(), lookup.Context());
    GTIFDefn defn{};
    if (!GTIFGetDefn(gtif.get(), &defn))
        return;
    if (defn.Model != kUserDefined)
        ProjModel = defn.Model;

    int gcs = defn.GCS;
    const int pcs = defn.PCS;
    // Zero, negative values and codes from 32768 upwards end in the last branch with EPSG -1. For
    // a geographic picture the next step can still replace that with the geographic code.
    if (pcs > 0 && pcs < kUserDefined) {
        PcsInfo info;
        if (lookup.Pcs(pcs, &info)) {
            ProjName = FitName(info.name);
            EPSG = pcs;
            gcs = info.gcs;
        }
    } else if (pcs == kUserDefined && ProjModel == 1) {
        EPSG = 1901;
        ProjName = "ユーザー定義";
    } else {
        EPSG = -1;
    }

    int datum = defn.Datum;
    // The cast to short makes codes from 32768 to 65535 negative, 40000 for instance -25536, so
    // they count as none. The datum and the ellipsoid are tested in the same way.
    if (static_cast<short>(gcs) <= 0 || gcs == kUserDefined) {
        GcsCode = -1;
    } else {
        GcsInfo info;
        if (lookup.Gcs(gcs, &info)) {
            GcsCode = gcs;
            GcsName = FitName(info.name);
            // Model 2 is geographic. Such a picture has no projected code, so its geographic one
            // becomes the layer's code and name.
            if (ProjModel == 2) {
                EPSG = gcs;
                ProjName = GcsName;
            }
            datum = info.datum;
        }
    }

    int ellipsoid = defn.Ellipsoid;
    if (static_cast<short>(datum) <= 0 || datum == kUserDefined) {
        DatumCode = -1;
    } else {
        DatumInfo info;
        if (lookup.Datum(datum, &info)) {
            DatumCode = datum;
            DatumName = FitName(info.name);
            ellipsoid = info.ellipsoid;
        }
    }

    if (static_cast<short>(ellipsoid) > 0 && ellipsoid != kUserDefined) {
        EllipsoidInfo info;
        if (lookup.Ellipsoid(ellipsoid, &info) && info.semiMajor > 0) {
            Radius = info.semiMajor;
            // The inverse flattening: 6378137 and 6356752.314 give about 298.257. Equal axes would
            // divide by zero, so a sphere gets 1.0.
            Factor = info.semiMajor == info.semiMinor ? 1.0 : 1.0 / (1.0 - info.semiMinor / info.semiMajor);
        }
    }
}

// --- Drawing ----------------------------------------------------------------------

void CTIFImage::AttachView(CDrawCtrl* view)
{
    AttachedView = view;
}

// Saves the view's two colour-key settings and sets the layer's own until the destructor runs. A
// view that is no CImageCtrl lacks them; the cast then gives null and both ends do nothing.
CTIFImage::TranslateColorScope::TranslateColorScope(CDrawCtrl* view, BYTE draw, COLORREF colour)
    : m_canvas(dynamic_cast<CImageCtrl*>(view))
{
    if (!m_canvas)
        return;
    m_draw = m_canvas->DrawTranslateColor;
    m_colour = m_canvas->TranslateColor;
    m_canvas->DrawTranslateColor = draw;
    m_canvas->TranslateColor = colour;
}

CTIFImage::TranslateColorScope::~TranslateColorScope()
{
    if (!m_canvas)
        return;
    m_canvas->DrawTranslateColor = m_draw;
    m_canvas->TranslateColor = m_colour;
}

// The object is built directly in the caller's variable, so its destructor runs once, at the end
// of the caller's scope. Without a named variable the settings would be put back at once.
CTIFImage::TranslateColorScope CTIFImage::HandOverTranslateColor(CDrawCtrl* view) const
{
    return TranslateColorScope(view, DrawTranslateColor, TranslateColor);
}

bool CTIFImage::MeetsView(const CDrawCtrl* view) const
{
    double left = 0, top = 0, right = 0, bottom = 0;
    view->GetWorldRect(&left, &top, &right, &bottom);
    // The picture's top may be the smaller number, so its sides are sorted first. Extents that
    // only touch count as meeting.
    const double low = std::min(MeshTop, MeshBottom);
    const double high = std::max(MeshTop, MeshBottom);
    return !(MeshLeft > right || left > MeshRight || low > top || bottom > high);
}

int CTIFImage::ChooseDirectory(CDrawCtrl* view)
{
    return ChooseBand(view, true);
}

// Each directory serves the scales above the previous band's end up to 1.5 times its own display
// scale; the last of several goes up to MaxScale. With display scales 1000, 2000 and 4000 and
// MinScale 1, a map scale of 2000 falls into the band from 1500 to 3000 and gives index 1. If no
// band fits, the result is the number of directories, which Draw takes as nothing to show.
int CTIFImage::ChooseBand(CDrawCtrl* view, bool consultProjModel)
{
    const int count = static_cast<int>(Directories.size());
    const double scale = view->Scale;
    double lower = MinScale;
    for (int k = 0; k < count; ++k) {
        if (consultProjModel && ProjModel == -1)
            return 0;
        ImageProperty& record = Directories[static_cast<std::size_t>(k)];
        const double s = view->ScaleOfRect(MeshLeft, MeshTop, MeshRight, MeshBottom, static_cast<int>(record.Width),
                                           static_cast<int>(record.Height));
        // Stored before any return below, so a single picture gets its display scale too.
        // Directories after the chosen one keep their earlier value.
        record.DisplayScale = s;
        double upper = 1.5 * s;
        if (count >= 2 && k == count - 1)
            upper = MaxScale;
        // A single directory is used at every scale; MinScale and MaxScale do not limit it.
        if (count == 1)
            return 0;
        if (upper >= scale && scale > lower)
            return k;
        lower = upper;
    }
    return count;
}

// Works out the picture's place in the map's system and keeps it until the map's system or the
// file changes. The result refers to a member, so a later call can overwrite what an earlier
// caller holds.
const CTIFImage::Placement& CTIFImage::PlacementOn(const CDrawCtrl* view)
{
    Placement& placed = m_placement;
    if (placed.ready && placed.epsg == view->EPSG && placed.proj4 == view->Proj4 && placed.path == FileName)
        return placed;
    placed = Placement {};
    placed.epsg = view->EPSG;
    placed.proj4 = view->Proj4;
    placed.path = FileName;
    // Set before the work is done, so that every early return below is remembered too. A refused
    // picture is not transformed again at each redraw.
    placed.ready = true;
    // A map of plain coordinates, or a picture that names no system, is
    // drawn on its numbers as before.
    if (view->ProjModel <= 0)
        return placed;
    const platform::SpatialReferenceKeeper map = MapSpatialReference(view->EPSG, view->Proj4);
    if (!map)
        return placed;
    platform::SpatialReferenceKeeper file;
    {
        const QuietGdal quiet;
        static std::once_flag registered;
        std::call_once(registered, [] { GDALAllRegister(); });
        const platform::GdalDatasetKeeper dataset(GDALOpen(FileName.c_str(), GA_ReadOnly));
        if (OGRSpatialReferenceH own = dataset ? GDALGetSpatialRef(dataset.get()) : nullptr) {
            // The handle belongs to the dataset, which closes at the end of this block, so a copy
            // is needed.
            file.reset(OSRClone(own));
            // Puts x, the longitude, first. Many geographic systems are defined with the latitude
            // first, and the Mesh sides would then go in swapped.
            OSRSetAxisMappingStrategy(file.get(), OAMS_TRADITIONAL_GIS_ORDER);
        }
    }
    if (!file || OSRIsSame(file.get(), map.get()))
        return placed;
    // Set before the transformation is tried, so a refused placement is foreign as well. Draw
    // therefore looks at the refusal first.
    placed.foreign = true;
    const auto refuse = [&] {
        placed.refusal = QStringLiteral("画像の座標系（%1）を地図の座標系（%2）に変換できないため、表示しません。")
                             .arg(QString::fromStdString(SpatialReferenceLabel(file.get())),
                                  QString::fromStdString(SpatialReferenceLabel(map.get())))
                             .toStdString();
    };
    platform::CoordinateTransformationKeeper transform;
    {
        const QuietGdal quiet;
        transform.reset(OCTNewCoordinateTransformation(file.get(), map.get()));
    }
    if (!transform) {
        refuse();
        return placed;
    }
    // One more point than cells in each direction, so that the outer edges are covered.
    constexpr int across = kPlacementCells + 1;
    std::vector<double> xs(across * across);
    std::vector<double> ys(across * across);
    for (int j = 0; j < across; ++j) {
        for (int i = 0; i < across; ++i) {
            const std::size_t k = static_cast<std::size_t>(j * across + i);
            xs[k] = MeshLeft + (MeshRight - MeshLeft) * i / kPlacementCells;
            ys[k] = MeshTop + (MeshBottom - MeshTop) * j / kPlacementCells;
        }
    }
    std::vector<int> ok(xs.size(), 0);
    {
        const QuietGdal quiet;
        // The coordinates are transformed in place, with one flag per point. The old positions are
        // therefore computed anew further down to see whether anything moved.
        if (!OCTTransformEx(transform.get(), static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr,
                            ok.data())) {
            refuse();
            return placed;
        }
    }
    placed.grid.resize(2 * xs.size());
    placed.left = placed.bottom = std::numeric_limits<double>::max();
    placed.right = placed.top = std::numeric_limits<double>::lowest();
    for (std::size_t k = 0; k < xs.size(); ++k) {
        // One point that cannot be transformed refuses the whole picture, since the grid and the
        // box need all of them.
        if (!ok[k] || !std::isfinite(xs[k]) || !std::isfinite(ys[k])) {
            refuse();
            return placed;
        }
        // x and y alternate, point k at 2k and 2k + 1, row by row from the picture's top.
        placed.grid[2 * k] = xs[k];
        placed.grid[2 * k + 1] = ys[k];
        placed.left = std::min(placed.left, xs[k]);
        placed.right = std::max(placed.right, xs[k]);
        placed.bottom = std::min(placed.bottom, ys[k]);
        placed.top = std::max(placed.top, ys[k]);
    }
    // Two names of one system (a code and its definition) move nothing: the
    // picture keeps the straight draw, which decodes only what shows.
    const double spanX = std::fabs(MeshRight - MeshLeft);
    const double spanY = std::fabs(MeshTop - MeshBottom);
    bool moved = false;
    for (int j = 0; j < across && !moved; ++j) {
        for (int i = 0; i < across && !moved; ++i) {
            const std::size_t k = static_cast<std::size_t>(j * across + i);
            moved = std::fabs(xs[k] - (MeshLeft + (MeshRight - MeshLeft) * i / kPlacementCells)) > 1e-9 * spanX
                || std::fabs(ys[k] - (MeshTop + (MeshBottom - MeshTop) * j / kPlacementCells)) > 1e-9 * spanY;
        }
    }
    if (!moved) {
        placed.foreign = false;
        placed.grid.clear();
        return placed;
    }
    // A map whose y grows downwards keeps its top as the smaller number.
    if (view->UpPlus == 0)
        std::swap(placed.top, placed.bottom);
    return placed;
}

// Returns the index of the directory drawn, or the number of directories if the scale fits none. 0
// can therefore mean the first directory or that nothing was drawn.
int CTIFImage::Draw(CDrawCtrl* view)
{
    if (!view)
        return 0;
    AttachedView = view;
    // Held to the end of the function, because DrawImage has to run with the layer's colour key in
    // force.
    const TranslateColorScope key = HandOverTranslateColor(view);
    if (Directories.empty())
        return 0;
    // Comes before the extent is lent out, since the grid is computed from the picture's own
    // sides.
    const Placement& placed = PlacementOn(view);
    if (!placed.refusal.empty()) {
        ReportRasterFailure(view->StatusBar, FileName, placed.refusal);
        return 0;
    }
    // On a map of another system the extent that counts is the picture's
    // box there; the layer's own stays for the work file and the dialogs.
    int chosen = 0;
    {
        const KeptExtent own(MeshLeft, MeshTop, MeshRight, MeshBottom);
        if (placed.foreign) {
            MeshLeft = placed.left;
            MeshTop = placed.top;
            MeshRight = placed.right;
            MeshBottom = placed.bottom;
        }
        // Both this test and the choice of directory read the Mesh sides, which are now in the
        // map's system. The early returns inside the block put the own sides back too.
        if (!MeetsView(view))
            return 0;
        chosen = ChooseDirectory(view);
        if (chosen >= static_cast<int>(Directories.size()))
            return chosen;
        view->SetImage(FileName.c_str(), MeshLeft, MeshTop, MeshRight, MeshBottom, chosen);
    }
    if (placed.foreign)
        view->SetImageGrid(placed.grid);
    if (Exists(FileName))
        view->DrawImage();
    else
        view->ClearImageArea();
    return chosen;
}

std::string CTIFImage::LegendText() const
{
    return "TIF";
}

void CTIFImage::DrawLegendSymbol(DeviceContext* dc, const RECT& rect)
{
    // Without a device context or a painter nothing is drawn.
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter)
        return;
    const double f = ScreenScale;
    // Paired with restore() at the end, so the font and pen set here do not carry over to the next
    // legend entry.
    painter->save();
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(10);
    font.setWeight(QFont::Normal);
    painter->setFont(font);
    painter->setPen(Qt::black);
    // The legend's text cell has its top at the point; Qt draws from the baseline.
    const QFontMetrics metrics(font);
    painter->drawText(QPointF(rect.left - 2 * f, rect.top + 4 * f + metrics.ascent()),
                      QString::fromStdString(LegendText()));
    painter->restore();
}

int CTIFImage::EditStyle()
{
    CTifImageSettingsDlg dialog;
    // The dialog works on copies, so leaving it without OK changes nothing in the layer.
    dialog.DrawTranslateColor = DrawTranslateColor != 0;
    dialog.TranslateColor = TranslateColor;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    TranslateColor = dialog.TranslateColor;
    DrawTranslateColor = dialog.DrawTranslateColor ? 1 : 0;
    return TRUE;
}

// --- Work file --------------------------------------------------------------------

std::string CTIFImage::ScaleText(double value, int precision)
{
    const std::string fixed = platform::FixedText(value, precision);
    // The rounded text is used only if it reads back as the same number. With precision 0, 1000
    // stays "1000", while 2.5 would lose its fraction and takes the longer way below.
    if (platform::LeadingDecimal(fixed) == value)
        return fixed;
    // The shortest text that reads back as the same double, without exponent.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc())
        return fixed;
    return std::string(buffer, end);
}

// Stores more than ReadXml takes back: the file name, file type and pixel densities are written
// here but not read there.
void CTIFImage::WriteXml(CXml* document, CXmlNode parent)
{
    RequireXmlTarget(document, parent);
    CXmlNode layer = parent.AppendElement("Layer");
    AppendXmlText(layer, "Name", Name);
    AppendXmlInt(layer, "View", View);
    AppendXmlInt(layer, "Index", Index);
    AppendXmlText(layer, "FileName", FileName);
    AppendXmlText(layer, "LayerAlias", LayerAlias);
    AppendXmlText(layer, "MinScale", ScaleText(MinScale, 0));
    AppendXmlText(layer, "MaxScale", ScaleText(MaxScale, 0));
    AppendXmlText(layer, "FileType", FileType);
    // The spelling of this tag and the next is part of the file format; a corrected one would no
    // longer match work files already written.
    AppendXmlDecimal(layer, "PixesPerUnitX", PixelsPerUnitX, 0);
    AppendXmlDecimal(layer, "PixesPerUnitY", PixelsPerUnitY, 0);
    AppendXmlInt(layer, "DrawTranslateColor", DrawTranslateColor);
    AppendXmlColor(layer, "TranslateColor", TranslateColor);
}

void CTIFImage::ReadTranslateColor(CXmlNode layer)
{
    // Work files up to version 1020 leave both colour settings at the values the layer already
    // has.
    if (WorkFileVersionOf(layer) <= 1020)
        return;
    TranslateColor = ReadXmlColor(layer, "TranslateColor");
    // Any number other than 0 becomes 1, the same two values EditStyle stores.
    DrawTranslateColor = ReadXmlInt(layer, "DrawTranslateColor") != 0 ? 1 : 0;
}

void CTIFImage::ReadXml(CXmlNode layer)
{
    View = ReadXmlInt(layer, "View");
    MinScale = ReadXmlDecimal(layer, "MinScale");
    MaxScale = ReadXmlDecimal(layer, "MaxScale");
    LayerAlias = ReadXmlText(layer, "LayerAlias");
    ReadTranslateColor(layer);
}
