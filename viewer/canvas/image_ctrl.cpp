#include "viewer/canvas/image_ctrl.h"

#include "viewer/canvas/raster_failure_reporter.h"

#include "DibLib/dib_stream.h"
#include "DibLib/image_file_dispatch.h"
#include "DibLib/tiff_codec.h"
#include "platform/desktop/message_box.h"
#include "platform/formats/raster_region_reader.h"
#include "platform/system/ends_with.h"
#include "platform/system/handles.h"
#include "viewer/canvas/image_window.h"
#include "viewer/canvas/masked_raster.h"
#include "viewer/canvas/stretched_tiff.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QString>
#include <QTemporaryFile>
#include <QTransform>

#include <tiffio.h>
#include <xtiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace {

// The image library reports failures by result; an exception can only be
// memory running out, which the user is told about.
enum class Decoded { Ok, Failed, Raised };

// A TIFF of wider samples than the picture reader takes is stretched for
// display; one that cannot be read either way is named to the user once
// per file, not at every redraw.
bool DecodeTiff(const char* path, int directory, DibStream* dib)
{
    if (ReadTiffDib(path, dib, nullptr, 0, directory))
        return true;
    const StretchedTiff stretched = ReadStretchedTiffDib(path, directory, dib);
    if (stretched == StretchedTiff::Unreadable) {
        static std::set<std::string> told;
        if (told.insert(path).second)
            platform::MessageBox(QStringLiteral("「%1」は16ビット以上のTIFF画像で、読み込めないので表示できません。")
                                     .arg(QString::fromUtf8(path)),
                                 QStringLiteral("読み込みエラー"), MB_OK);
    }
    return stretched == StretchedTiff::Read;
}

Decoded Decode(const char* path, int directory, DibStream* dib)
{
    try {
        const bool read = path && platform::EndsWithNoCase(path, "tif") ? DecodeTiff(path, directory, dib)
                                                                         : ReadImageFileByExtension(path, dib) != FALSE;
        return read ? Decoded::Ok : Decoded::Failed;
    } catch (const std::exception&) {
        return Decoded::Raised;
    }
}


// The whole picture for the draws that bend, print or cut it: a masked page
// (masked_raster.h) keeps its transparency; `scale` is its pixels per pixel
// of the file's page (below 1 when it came reduced).
Decoded DecodePicture(const char* path, int directory, QImage* picture, double* scale)
{
    *scale = 1.0;
    if (path && platform::EndsWithNoCase(path, "tif") && canvas::IsMaskedTiff(path, directory)) {
        if (std::optional<QImage> masked = canvas::DecodeWholeMaskedTiff(path, directory)) {
            int width = 0, height = 0, bits = 0;
            if (GetTiffInfo(path, &width, &height, &bits) && width > 0 && directory == 0)
                *scale = static_cast<double>(masked->width()) / width;
            *picture = std::move(*masked);
            return Decoded::Ok;
        }
    }
    DibStream dib;
    const Decoded decoded = Decode(path, directory, &dib);
    if (decoded == Decoded::Ok) {
        *picture = dib.ToQImage();
        if (picture->isNull())
            return Decoded::Failed;
    }
    return decoded;
}

// A part of the file's page in the pixels of a picture DecodePicture gave
// at `scale`; a part never shrinks to nothing.
void ScaleSource(double scale, int* x, int* y, int* width, int* height)
{
    *x = static_cast<int>(*x * scale);
    *y = static_cast<int>(*y * scale);
    *width = std::max(1, static_cast<int>(*width * scale));
    *height = std::max(1, static_cast<int>(*height * scale));
}

// A TIFF file changes only in the colour map of its first page, written into
// a copy that is then renamed over it: GeoTIFF keys, other tags and later
// pages stay as they are, which decoding and encoding the picture would lose.
// A grey page becomes a palette page with the same samples, as the grey
// levels were its colour table.
bool RewriteTiffColourMap(const QString& source, const RGBQUAD* palette, int colours)
{
    const QFileInfo info(source);
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.palette-XXXXXX.tif"));
    if (!temporary.open())
        return false;
    const std::string copyPath = temporary.fileName().toStdString();
    temporary.close();
    std::error_code error;
    std::filesystem::copy_file(source.toStdString(), copyPath, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error)
        return false;
    {
        platform::TiffKeeper tif(XTIFFOpen(copyPath.c_str(), "r+"));
        if (!tif)
            return false;
        uint16_t samples = 1;
        uint16_t bits = 1;
        uint16_t photometric = 0;
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
        if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric) || samples != 1 || bits < 1 || bits > 8
            || (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK
                && photometric != PHOTOMETRIC_PALETTE))
            return false;
        const int n = 1 << bits;
        std::vector<uint16_t> red(n), green(n), blue(n);
        uint16_t* oldRed = nullptr;
        uint16_t* oldGreen = nullptr;
        uint16_t* oldBlue = nullptr;
        const bool hadMap = photometric == PHOTOMETRIC_PALETTE
            && TIFFGetField(tif.get(), TIFFTAG_COLORMAP, &oldRed, &oldGreen, &oldBlue);
        for (int i = 0; i < n; ++i) {
            if (i < colours) {
                red[i] = static_cast<uint16_t>(palette[i].rgbRed * 257);
                green[i] = static_cast<uint16_t>(palette[i].rgbGreen * 257);
                blue[i] = static_cast<uint16_t>(palette[i].rgbBlue * 257);
            } else if (hadMap) {
                red[i] = oldRed[i];
                green[i] = oldGreen[i];
                blue[i] = oldBlue[i];
            }
        }
        if (!TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE)
            || !TIFFSetField(tif.get(), TIFFTAG_COLORMAP, red.data(), green.data(), blue.data())
            || !TIFFRewriteDirectory(tif.get()))
            return false;
    }
    QFile::setPermissions(QString::fromStdString(copyPath), QFile::permissions(source));
    std::filesystem::rename(copyPath, source.toStdString(), error);
    if (error)
        return false;
    temporary.setAutoRemove(false);
    return true;
}

void ShowDecodeException()
{
    platform::MessageBox(QStringLiteral("ファイルが大きいか或いはフォーマットが違うので、読み込みません"),
                         QStringLiteral("読み込みエラー"), MB_OK);
}

// Pixels of the colour key become fully transparent, so that drawing the
// result over a target leaves the target there.
QImage WithoutKeyColour(const QImage& image, COLORREF key)
{
    QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb rgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0xFFFFFF;
    for (int y = 0; y < keyed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == rgb)
                line[x] = 0;
        }
    }
    return keyed;
}

// The source window of the picture into the destination rectangle, by
// nearest pixel; with a key, the pixels of that colour leave the target
// as it was. The key is taken out before scaling, so no blend of it shows.
void DrawPictureImage(QPainter* painter, const QImage& picture, const QRect& dest, const QRect& source,
                      const COLORREF* key)
{
    const QImage image = key ? WithoutKeyColour(picture, *key) : picture;
    if (image.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Keyed and masked pictures leave the target where they are clear.
    if (key || image.hasAlphaChannel())
        painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->drawImage(dest, image, source);
    painter->restore();
}

// A visible span of a destination that may start before the page's origin,
// and the part of the source that lands in it.
struct Span {
    int dest = 0;
    int destLength = 0;
    int src = 0;
    int srcLength = 0;
};

Span ClipToOrigin(int dest, int length, int src, int srcLength)
{
    if (dest >= 0)
        return {dest, length, src, srcLength};
    const std::int64_t hidden = -static_cast<std::int64_t>(dest);
    const std::int64_t shown = static_cast<std::int64_t>(length) + dest;
    return {0, static_cast<int>(shown), src + static_cast<int>(hidden * srcLength / length),
            static_cast<int>(shown * srcLength / length)};
}

// The last pictures too small for the window decoder, decoded whole and
// kept as drawn from for the next draws of the same file: decoding is nearly all of such
// a draw, and a pan or a redraw at a far zoom, where a pyramid's small
// levels serve, would decode the same picture again. A file is known by its
// inode, size and modification time, so a file written anew is decoded anew.
class DecodedPictures {
public:
    static constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;
    static constexpr std::size_t kMaxPictureBytes = 16 * 1024 * 1024;

    std::optional<QImage> Find(const char* path, int directory)
    {
        const std::optional<Key> key = KeyOf(path, directory);
        if (!key)
            return std::nullopt;
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->key == *key) {
                std::rotate(m_entries.begin(), it, it + 1);
                return m_entries.front().picture;
            }
        }
        return std::nullopt;
    }

    // Kept where it is small enough.
    void Keep(const char* path, int directory, const QImage& picture)
    {
        const std::optional<Key> key = KeyOf(path, directory);
        const auto bytes = static_cast<std::size_t>(picture.sizeInBytes());
        if (!key || bytes > kMaxPictureBytes)
            return;
        m_entries.insert(m_entries.begin(), Entry{*key, picture, bytes});
        std::size_t total = 0;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            total += it->bytes;
            if (total > kMaxBytes)
                it = m_entries.erase(it);
            else
                ++it;
        }
    }

private:
    struct Key {
        std::string path;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modified = 0; // nanoseconds
        int directory = 0;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        QImage picture;
        std::size_t bytes = 0;
    };

    static std::optional<Key> KeyOf(const char* path, int directory)
    {
        struct stat info {};
        if (!path || stat(path, &info) != 0 || !S_ISREG(info.st_mode))
            return std::nullopt;
        return Key{path, info.st_ino, info.st_size,
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, directory};
    }

    std::vector<Entry> m_entries;
};

DecodedPictures& KeptPictures()
{
    static DecodedPictures pictures;
    return pictures;
}

} // namespace

CImageCtrl::CImageCtrl(QWidget* parent)
    : CDrawCtrl(parent)
{
    UpPlus = 1;
    MouseMode = MouseTool::Select;
}

CImageCtrl::~CImageCtrl()
{
    ReleaseBackBuffer();
}

// --- Stored image -------------------------------------------------------------

void CImageCtrl::SetImage(const char* path, double x1, double y1, double x2, double y2, int directory)
{
    ImagePath = path ? path : "";
    ImageX1 = x1;
    ImageY1 = y1;
    ImageX2 = x2;
    ImageY2 = y2;
    TiffDirectory = directory;
    ImageGrid.clear();
}

void CImageCtrl::SetImageGrid(const std::vector<double>& grid)
{
    ImageGrid = grid;
}

void CImageCtrl::SetImageSourceRect(int left, int top, int width, int height)
{
    SourceLeft = left;
    SourceTop = top;
    SourceRight = left + width;
    SourceBottom = top + height;
    SourceWidth = width;
    SourceHeight = height;
}

bool CImageCtrl::ImageDeviceBox(DeviceBox* box) const
{
    int dx1 = 0, dy1 = 0, dx2 = 0, dy2 = 0;
    WorldToDevice(ImageX1, ImageY1, &dx1, &dy1);
    WorldToDevice(ImageX2, ImageY2, &dx2, &dy2);
    if (dy2 < dy1)
        std::swap(dy1, dy2);
    box->x = dx1;
    box->y = dy1;
    box->width = std::abs(dx2 - dx1);
    box->height = dy2 - dy1;
    return box->width > 0 && box->height > 0;
}

bool CImageCtrl::ImageDeviceGrid(std::vector<QPointF>* points, int* cells) const
{
    const int across = static_cast<int>(std::lround(std::sqrt(ImageGrid.size() / 2.0)));
    if (across < 2 || static_cast<std::size_t>(2 * across * across) != ImageGrid.size() || IsDegenerate())
        return false;
    const double ux = (WorldRight - WorldLeft) / ViewWidth;
    const double uy = (WorldTop - WorldBottom) / ViewHeight;
    points->clear();
    for (std::size_t i = 0; i < ImageGrid.size(); i += 2)
        points->emplace_back(ViewLeft + (ImageGrid[i] - WorldLeft) / ux, ViewTop + (WorldTop - ImageGrid[i + 1]) / uy);
    *cells = across - 1;
    // Twice the area of the outline, by the shoelace formula.
    const QPointF outline[4] = {points->front(), (*points)[across - 1], points->back(),
                                (*points)[points->size() - across]};
    double area = 0.0;
    for (int i = 0; i < 4; ++i)
        area += outline[i].x() * outline[(i + 1) % 4].y() - outline[(i + 1) % 4].x() * outline[i].y();
    return std::fabs(area) >= 2.0;
}

// --- Drawing the stored image -----------------------------------------------------

const COLORREF* CImageCtrl::ColourKey() const
{
    return DrawTranslateColor != 0 ? &TranslateColor : nullptr;
}

int CImageCtrl::DrawImage()
{
    DeviceContext* output = GetOutputDC();
    if (!output || !HasBackBuffer())
        return 0;
    if (platform::EndsWithNoCase(ImagePath.c_str(), "ecw")) {
        DrawEcwFile(ImagePath.c_str());
        return 0;
    }
    if (!ImageGrid.empty()) {
        std::vector<QPointF> points;
        int cells = 0;
        return ImageDeviceGrid(&points, &cells) ? DrawImageThroughGrid(points, cells) : -1;
    }
    DeviceBox box;
    if (!ImageDeviceBox(&box))
        return -1;
    if (output->IsPrinting())
        return PrintImageFile(box, 0, 0, 0, 0) ? 1 : -2;
    if (!DrawImageFile(GetBackBufferDC(), ImagePath.c_str(), box.x, box.y, box.width, box.height, TiffDirectory))
        return -2;
    if (!OutputIsBackBuffer())
        BlitBuffer();
    return 1;
}

int CImageCtrl::DrawImageThroughGrid(const std::vector<QPointF>& points, int cells)
{
    QImage image;
    double scale = 1.0;
    const Decoded decoded = DecodePicture(ImagePath.c_str(), TiffDirectory, &image, &scale);
    if (decoded != Decoded::Ok) {
        if (decoded == Decoded::Raised)
            ShowDecodeException();
        return -2;
    }
    if (const COLORREF* key = ColourKey())
        image = WithoutKeyColour(image, *key);
    DeviceContext* output = GetOutputDC();
    QPainter* painter = output->IsPrinting() ? output->Painter() : GetBackBufferDC()->Painter();
    if (!painter)
        return 0;
    painter->save();
    // Without smoothing or antialiasing each device pixel takes the one tile
    // pixel under its centre, and cells and tiles meet without a seam.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QTransform base = painter->transform();
    const double w = static_cast<double>(image.width()) / cells;
    const double h = static_cast<double>(image.height()) / cells;
    const int across = cells + 1;
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const QPolygonF source(
                {{i * w, j * h}, {(i + 1) * w, j * h}, {(i + 1) * w, (j + 1) * h}, {i * w, (j + 1) * h}});
            const QPolygonF target({points[j * across + i], points[j * across + i + 1],
                                    points[(j + 1) * across + i + 1], points[(j + 1) * across + i]});
            QTransform transform;
            if (!QTransform::quadToQuad(source, target, transform))
                continue;
            painter->setTransform(transform * base);
            painter->drawImage(source.boundingRect(), image, source.boundingRect());
        }
    }
    painter->restore();
    if (!output->IsPrinting() && !OutputIsBackBuffer())
        BlitBuffer();
    return 1;
}

void CImageCtrl::DrawImagePart()
{
    DeviceContext* output = GetOutputDC();
    if (!output || !HasBackBuffer())
        return;
    DeviceBox box;
    if (!ImageDeviceBox(&box))
        return;
    if (output->IsPrinting()) {
        PrintImageFile(box, SourceLeft, SourceTop, SourceWidth, SourceHeight);
        return;
    }
    if (DrawImageFilePart(GetBackBufferDC(), ImagePath.c_str(), box.x, box.y, box.width, box.height, SourceLeft,
                          SourceTop, SourceWidth, SourceHeight, TiffDirectory))
        BlitBuffer();
}

void CImageCtrl::ClearImageArea()
{
    DeviceContext* output = GetOutputDC();
    if (!output || !HasBackBuffer())
        return;
    DeviceContext* target = output->IsPrinting() ? output : GetBackBufferDC();
    QPainter* painter = target->Painter();
    if (!painter)
        return;
    if (!ImageGrid.empty()) {
        std::vector<QPointF> points;
        int cells = 0;
        if (!ImageDeviceGrid(&points, &cells))
            return;
        // The outline through every point of the grid's edges.
        QPolygonF outline;
        const int across = cells + 1;
        for (int i = 0; i < cells; ++i)
            outline << points[i];
        for (int j = 0; j < cells; ++j)
            outline << points[j * across + cells];
        for (int i = cells; i > 0; --i)
            outline << points[cells * across + i];
        for (int j = cells; j > 0; --j)
            outline << points[j * across];
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::white);
        painter->drawPolygon(outline);
        painter->restore();
    } else {
        DeviceBox box;
        if (!ImageDeviceBox(&box))
            return;
        painter->fillRect(box.x, box.y, box.width, box.height, Qt::white);
    }
    if (!output->IsPrinting() && !OutputIsBackBuffer())
        BlitBuffer();
}

BOOL CImageCtrl::PrintImageFile(const DeviceBox& box, int srcX, int srcY, int srcWidth, int srcHeight)
{
    QImage picture;
    double scale = 1.0;
    const Decoded decoded = DecodePicture(ImagePath.c_str(), TiffDirectory, &picture, &scale);
    if (decoded != Decoded::Ok) {
        if (decoded == Decoded::Raised)
            ShowDecodeException();
        return FALSE;
    }
    if (srcWidth == 0 && srcHeight == 0) {
        srcWidth = picture.width();
        srcHeight = picture.height();
    } else if (scale != 1.0) {
        ScaleSource(scale, &srcX, &srcY, &srcWidth, &srcHeight);
    }
    // Printer drivers do not take a picture that starts before the page;
    // the hidden part is cut off here, in proportion.
    const Span across = ClipToOrigin(box.x, box.width, srcX, srcWidth);
    const Span down = ClipToOrigin(box.y, box.height, srcY, srcHeight);
    if (across.destLength <= 0 || down.destLength <= 0)
        return TRUE;
    QPainter* printer = GetOutputDC()->Painter();
    if (!printer)
        return FALSE;
    DrawPictureImage(printer, picture, QRect(across.dest, down.dest, across.destLength, down.destLength),
                     QRect(across.src, down.src, across.srcLength, down.srcLength), ColourKey());
    return TRUE;
}

// --- Files --------------------------------------------------------------------------

BOOL CImageCtrl::DrawImageFile(DeviceContext* dc, const char* path, int x, int y, int width, int height,
                               int directory)
{
    // A big picture is decoded only where it shows, at the size it shows;
    // the result is the whole-picture stretch's pixels there.
    QPainter* target = dc ? dc->Painter() : nullptr;
    // A masked page is decoded whole with its alpha (masked_raster.h) and
    // kept, like the small pictures.
    if (target && path && platform::EndsWithNoCase(path, "tif") && target->device() && target->transform().isIdentity()
        && !canvas::IsMaskedTiff(path, directory)) {
        const QRect dest(x, y, width, height);
        const QRect visible = dest & QRect(0, 0, target->device()->width(), target->device()->height());
        if (const std::optional<QImage> shown = canvas::ImageWindow::Decode(path, directory, dest, visible)) {
            const COLORREF* key = ColourKey();
            target->save();
            target->setCompositionMode(QPainter::CompositionMode_SourceOver);
            target->drawImage(visible.topLeft(), key ? WithoutKeyColour(*shown, *key) : *shown);
            target->restore();
            return TRUE;
        }
    }
    std::optional<QImage> picture = KeptPictures().Find(path, directory);
    if (!picture) {
        QImage decodedPicture;
        double scale = 1.0;
        const Decoded decoded = DecodePicture(path, directory, &decodedPicture, &scale);
        if (decoded != Decoded::Ok) {
            if (decoded == Decoded::Raised)
                ShowDecodeException();
            return FALSE;
        }
        picture = std::move(decodedPicture);
        KeptPictures().Keep(path, directory, *picture);
    }
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter)
        return FALSE;
    DrawPictureImage(painter, *picture, QRect(x, y, width, height), picture->rect(), ColourKey());
    return TRUE;
}

BOOL CImageCtrl::DrawImageFilePart(DeviceContext* dc, const char* path, int x, int y, int width, int height,
                                   int srcX, int srcY, int srcWidth, int srcHeight, int directory)
{
    QImage picture;
    double scale = 1.0;
    if (DecodePicture(path, directory, &picture, &scale) != Decoded::Ok)
        return FALSE;
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter)
        return FALSE;
    ScaleSource(scale, &srcX, &srcY, &srcWidth, &srcHeight);
    DrawPictureImage(painter, picture, QRect(x, y, width, height), QRect(srcX, srcY, srcWidth, srcHeight),
                     ColourKey());
    return TRUE;
}

BOOL CImageCtrl::GetImagePalette(const char* path, int* count, RGBQUAD* palette)
{
    DibStream dib;
    if (Decode(path, 0, &dib) != Decoded::Ok)
        return FALSE;
    const int colours = dib.GetColorCount();
    if (count)
        *count = colours;
    // Only pictures of 8 bits or fewer carry a colour table.
    if (palette && colours > 0 && dib.GetBitCount() <= 8)
        std::memcpy(palette, dib.GetColors(), static_cast<std::size_t>(colours) * sizeof(RGBQUAD));
    return TRUE;
}

BOOL CImageCtrl::SetImagePalette(const char* path, const RGBQUAD* palette)
{
    DibStream dib;
    if (!path || !palette || Decode(path, 0, &dib) != Decoded::Ok)
        return FALSE;
    const int colours = dib.GetColorCount();
    if (platform::EndsWithNoCase(path, "tif")) {
        // A picture without a colour table has nothing to change.
        if (colours <= 0 || dib.GetBitCount() > 8)
            return TRUE;
        return RewriteTiffColourMap(QString::fromUtf8(path), palette, colours) ? TRUE : FALSE;
    }
    if (colours > 0 && dib.GetBitCount() <= 8)
        std::memcpy(dib.GetColors(), palette, static_cast<std::size_t>(colours) * sizeof(RGBQUAD));

    // The writer is chosen by the last three letters, so the temporary file
    // beside the original ends in them too.
    const QString source = QString::fromUtf8(path);
    const QFileInfo info(source);
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.palette-XXXXXX.")
                             + source.right(3));
    if (!temporary.open())
        return FALSE;
    const QString written = temporary.fileName();
    temporary.close();
    const std::string writtenPath = written.toStdString();
    if (!WriteImageFileByExtension(writtenPath.c_str(), &dib))
        return FALSE;
    QFile::setPermissions(written, QFile::permissions(source));
    std::error_code error;
    std::filesystem::rename(writtenPath, path, error);
    if (error)
        return FALSE;
    temporary.setAutoRemove(false);
    return TRUE;
}

// --- ECW ------------------------------------------------------------------------------

int CImageCtrl::DrawEcwFile(const char* path)
{
    std::string error;
    std::unique_ptr<platform::RasterRegionReader> reader = platform::OpenRasterRegionReader(path, &error);
    if (!reader) {
        // Painting goes on; a box here would come back at every redraw.
        ReportRasterFailure(StatusBar, path, error);
        return 0;
    }
    const int sizeX = reader->Width();
    const int sizeY = reader->Height();
    SetImageSourceRect(0, 0, sizeX, sizeY);
    SourceRight = sizeX - 1;
    SourceBottom = sizeY - 1;

    const double spanX = ImageX2 - ImageX1;
    const double spanY = ImageY2 - ImageY1;
    if (spanX != 0 && spanY != 0) {
        PixelsPerUnitX = sizeX / spanX;
        PixelsPerUnitY = sizeY / std::fabs(spanY);
    }

    double left = 0, top = 0, right = 0, bottom = 0;
    GetWorldRect(&left, &top, &right, &bottom);
    const double x1 = std::max(std::min(ImageX1, ImageX2), left);
    const double x2 = std::min(std::max(ImageX1, ImageX2), right);
    const double low = std::max(std::min(ImageY1, ImageY2), bottom);
    const double high = std::min(std::max(ImageY1, ImageY2), top);
    if (x1 >= x2 || low >= high || spanX == 0 || spanY == 0)
        return 0;
    // The corner on the side of the image's first corner, and the other one;
    // the same formula serves north-up and y-down maps.
    const double ya = ImageY1 > ImageY2 ? high : low;
    const double yb = ImageY1 > ImageY2 ? low : high;
    const double unitX = spanX / sizeX;
    const double unitY = spanY / sizeY;
    const int srcLeft = std::max(0, static_cast<int>(std::trunc((x1 - ImageX1) / unitX)));
    const int srcTop = std::max(0, static_cast<int>(std::trunc((ya - ImageY1) / unitY)));
    const int srcRight = std::min(sizeX - 1, static_cast<int>(std::trunc((x2 - ImageX1) / unitX)));
    const int srcBottom = std::min(sizeY - 1, static_cast<int>(std::trunc((yb - ImageY1) / unitY)));
    int dx1 = 0, dy1 = 0, dx2 = 0, dy2 = 0;
    WorldToDevice(x1, ya, &dx1, &dy1);
    WorldToDevice(x2, yb, &dx2, &dy2);
    DeviceContext* output = GetOutputDC();
    int outputWidth = 0, outputHeight = 0;
    EcwOutputSize(dx2 - dx1, dy2 - dy1, srcRight - srcLeft + 1, srcBottom - srcTop + 1,
                  output && output->IsPrinting(), &outputWidth, &outputHeight);
    return DrawEcwRegion(*reader, x1, ya, x2, yb, srcLeft, srcTop, srcRight, srcBottom, outputWidth, outputHeight);
}

void CImageCtrl::EcwOutputSize(int deviceWidth, int deviceHeight, int windowWidth, int windowHeight, bool printing,
                               int* outputWidth, int* outputHeight)
{
    // A finer picture for paper.
    const int factor = printing ? 4 : 1;
    *outputWidth = std::max(0, std::min(deviceWidth * factor, windowWidth));
    *outputHeight = std::max(0, std::min(deviceHeight * factor, windowHeight));
}

int CImageCtrl::DrawEcwRegion(platform::RasterRegionReader& reader, double left, double top, double right,
                              double bottom, int srcLeft, int srcTop, int srcRight, int srcBottom, int outputWidth,
                              int outputHeight)
{
    const std::vector<int> bands = reader.BandCount() < 3 ? std::vector<int> {0} : std::vector<int> {0, 1, 2};
    int dx1 = 0, dy1 = 0, dx2 = 0, dy2 = 0;
    WorldToDevice(left, top, &dx1, &dy1);
    WorldToDevice(right, bottom, &dx2, &dy2);
    const int width = dx2 - dx1;
    const int height = dy2 - dy1;
    if (width < 1 || height < 1 || srcRight < srcLeft || srcBottom < srcTop || outputWidth < 1 || outputHeight < 1)
        return 0;
    DeviceContext* output = GetOutputDC();
    const bool printing = output && output->IsPrinting();
    if (!reader.SetView(bands, srcLeft, srcTop, srcRight, srcBottom, outputWidth, outputHeight))
        return 0;
    DibStream picture;
    if (!picture.Create(outputWidth, outputHeight, 24))
        return 0;
    std::memset(picture.GetBits(), 0, picture.GetImageBytes());
    int rows = 0;
    while (rows < outputHeight && reader.ReadLineBgr(picture.GetRowFromTop(rows)) == platform::RegionReadStatus::Read)
        ++rows;
    if (rows == 0)
        return 0;
    DeviceContext* target = printing ? output : GetBackBufferDC();
    QPainter* painter = target ? target->Painter() : nullptr;
    if (!painter)
        return 0;
    if (rows == outputHeight) {
        picture.StretchDraw(painter, dx1, dy1, width, height);
    } else {
        // The top rows of the picture, on their share of the device rectangle.
        const int shown = static_cast<int>(static_cast<long long>(height) * rows / outputHeight);
        if (shown < 1)
            return 0;
        picture.StretchDrawPart(painter, dx1, dy1, width, shown, 0, 0, outputWidth, rows);
    }
    if (!printing)
        BlitBuffer();
    return 1;
}
