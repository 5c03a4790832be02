/*
 * Holds one picture in memory, loads and saves it as BMP, PNG or JPEG, and draws it plain,
 * stretched, colour-keyed or rotated. Load chooses a decoder by the file ending; each decoder ends
 * in SetImage, so the picture is either 24-bit RGB888 or 32-bit ARGB32, and the rest of the code
 * handles just these two. The memory device context paints straight onto the picture member, so
 * painting must end before the picture is replaced. Call CreateMemDC first: it sets the resolution
 * given to later pictures, and apart from DrawRotated the drawing methods do nothing without it.
 */
#include "viewer/dialogs/dib_section.h"

#include "DibLib/dib_stream.h"
#include "DibLib/image_file_reader.h"
#include "DibLib/jpeg_codec.h"
#include "DibLib/png_codec.h"
#include "viewer/canvas/device_context.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryFile>
#include <QTransform>
#include <QWidget>

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>


namespace {

// Compares by the last three characters in lower case, without asking for a dot: "MAP.PNG" gives
// "png", while "photo.jpeg" gives "peg", which Load and Save turn down. A path shorter than three
// characters gives an empty ending.
std::string Ending(const std::string& path)
{
    if (path.size() < 3)
        return {};
    std::string ending = path.substr(path.size() - 3);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which plain char can hold for bytes above 127.
    for (char& c : ending)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending;
}

// Falls back to 96 when there is no primary screen. The result is at least 1, so a resolution
// worked out from it can't be zero.
int ScreenDpi()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return std::max(1, static_cast<int>(std::lround(screen->logicalDotsPerInchX())));
    return 96;
}

// Rows of a 32-bit DIB are blue, green, red and a fourth byte: the memory
// order of ARGB32 on this platform.
QImage Image32FromRows(const DibStream& dib)
{
    // This path exists because the fourth byte must survive. Rows are copied one at a time through
    // their own pointers, as the row order and row length of the two sides need not agree.
    QImage image(dib.GetWidth(), dib.GetAbsHeight(), QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < image.height(); ++y) {
        const BYTE* src = dib.GetRowFromTop(y);
        uchar* out = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            out[4 * x] = src[4 * x];
            out[4 * x + 1] = src[4 * x + 1];
            out[4 * x + 2] = src[4 * x + 2];
            out[4 * x + 3] = src[4 * x + 3];
        }
    }
    return image;
}

// Brings a decoded DIB to one of the two formats the class keeps: 32 bits stay 32, and other
// depths become RGB888. A null image reports failure.
QImage ImageFromDib(const DibStream& dib)
{
    if (dib.GetBitCount() == 32)
        return Image32FromRows(dib);
    const QImage image = dib.ToQImage();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_RGB888);
}

// The picture as a 24-bit (or, for a 32-bit picture, 32-bit) DIB, its
// fourth bytes kept.
bool DibFromImage(const QImage& image, DibStream& dib)
{
    // An image that isn't ARGB32 is taken to be RGB888 without a check, so callers must convert
    // other formats first.
    const bool wide = image.format() == QImage::Format_ARGB32;
    if (!dib.Create(image.width(), image.height(), wide ? 32 : 24))
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* src = image.constScanLine(y);
        BYTE* out = dib.GetRowFromTop(y);
        for (int x = 0; x < image.width(); ++x) {
            if (wide) {
                out[4 * x] = src[4 * x];
                out[4 * x + 1] = src[4 * x + 1];
                out[4 * x + 2] = src[4 * x + 2];
                out[4 * x + 3] = src[4 * x + 3];
            } else {
                // RGB888 stores red first and a DIB stores blue first, so bytes 0 and 2 of each
                // pixel change places.
                out[3 * x] = src[3 * x + 2];
                out[3 * x + 1] = src[3 * x + 1];
                out[3 * x + 2] = src[3 * x];
            }
        }
    }
    return true;
}

// BMP files with an info header larger than 40 bytes (the V4 and V5 forms
// that ImageMagick and GIMP write) begin it with the same 40 bytes; their
// colour table follows the whole header and their pixels lie at the file's
// pixel offset. Such a file is copied into the plain form the library's
// reader knows. Bit-field files whose masks are the plain layout (5-5-5 or
// 8-8-8 with the fourth byte left over) count as uncompressed; other masks
// are refused.
enum class BmpForm { Plain, Copied, Refused };

// Plain means the caller should give the original path to the library's reader, also when the file
// can't be opened or isn't a BMP, so that the reader reports the error. Copied means `plain` now
// holds the file to read. The temporary file is deleted with its object, so the caller must keep
// it until reading is finished.
BmpForm CopyAsPlainBmp(const std::string& path, QTemporaryFile& plain)
{
    QFile in(QString::fromStdString(path));
    if (!in.open(QIODevice::ReadOnly))
        return BmpForm::Plain; // the reader says so
    constexpr qint64 kFileHeader = 14;
    const QByteArray head = in.read(kFileHeader + 4);
    // Values are put together byte by byte, low byte first, so neither alignment nor the host's
    // byte order matters. The uchar casts keep bytes above 127 from being sign-extended.
    const auto u16 = [](const QByteArray& b, int at) {
        return static_cast<std::uint32_t>(static_cast<uchar>(b[at]) | static_cast<uchar>(b[at + 1]) << 8);
    };
    const auto u32 = [&](const QByteArray& b, int at) { return u16(b, at) | u16(b, at + 2) << 16; };
    if (head.size() < kFileHeader + 4 || u16(head, 0) != 0x4D42)
        return BmpForm::Plain;
    const std::uint32_t infoSize = u32(head, kFileHeader);
    if (infoSize <= 40)
        return BmpForm::Plain;
    // Bounds the read that follows, so a damaged size field can't ask for a huge buffer.
    if (infoSize > 4096)
        return BmpForm::Refused;
    in.seek(kFileHeader);
    QByteArray info = in.read(infoSize);
    if (info.size() != static_cast<qsizetype>(infoSize))
        return BmpForm::Refused;
    // Offsets count from the start of the info header, including its own size field: bit count at
    // 14, compression at 16, colours used at 32. The header is longer than 40 bytes here, so all
    // of them lie within it.
    const std::uint32_t bits = u16(info, 14);
    std::uint32_t compression = u32(info, 16);
    // Compression 3 stands for bit fields. The three masks occupy bytes 40 to 51, hence the
    // minimum of 52. Once they match the plain layout, the pixels are identical to uncompressed
    // ones and the field can become 0.
    if (compression == 3) {
        if (infoSize < 52)
            return BmpForm::Refused;
        const std::uint32_t r = u32(info, 40), g = u32(info, 44), b = u32(info, 48);
        const bool plain16 = bits == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x001F;
        const bool plain32 = bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF;
        if (!plain16 && !plain32)
            return BmpForm::Refused;
        compression = 0;
    }
    // A count of 0 means the full table for the depth, so 4 bits give 16 entries and 8 bits give
    // 256. Above 8 bits no table is copied; the pixels are found through their offset, so an
    // optional one is simply passed over.
    std::uint32_t colours = bits <= 8 ? (u32(info, 32) ? u32(info, 32) : 1u << bits) : 0;
    if (colours > 256)
        return BmpForm::Refused;
    const QByteArray table = in.read(static_cast<qint64>(colours) * 4);
    if (table.size() != static_cast<qsizetype>(colours) * 4)
        return BmpForm::Refused;
    const std::uint32_t pixelOffset = u32(head, 10);
    // An offset of 0 is taken to mean that the pixels follow the table directly: with a 124-byte
    // header and 256 colours that is 14 + 124 + 1024 = 1162.
    const qint64 pixelStart = pixelOffset ? pixelOffset : kFileHeader + infoSize + table.size();
    if (pixelStart > in.size() || !in.seek(pixelStart))
        return BmpForm::Refused;

    info.truncate(40);
    const auto put32 = [](QByteArray& b, int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // Only the fields that no longer fit are rewritten. The colour count is stored explicitly, so
    // it agrees with the table written below even where the file had 0.
    put32(info, 0, 40);
    put32(info, 16, compression);
    put32(info, 32, colours);
    QByteArray header = head.left(kFileHeader);
    // With 256 colours this is 14 + 40 + 1024 = 1078. The file size at offset 2 and the pixel
    // offset at 10 must both describe the new file, not the old one.
    const std::uint32_t plainOffset = static_cast<std::uint32_t>(kFileHeader + 40 + table.size());
    put32(header, 2, static_cast<std::uint32_t>(plainOffset + (in.size() - pixelStart)));
    put32(header, 10, plainOffset);
    if (!plain.open() || plain.write(header) != header.size() || plain.write(info) != info.size()
        || plain.write(table) != table.size())
        return BmpForm::Refused;
    // Pixels are copied in pieces of 1 MiB, so a large file isn't held in memory whole. An empty
    // piece before the end means a read error.
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || plain.write(chunk) != chunk.size())
            return BmpForm::Refused;
    }
    // The reader opens the copy by name, so bytes still in this object's buffer would be missing
    // from what it sees.
    return plain.flush() ? BmpForm::Copied : BmpForm::Refused;
}

// Owns the libpng structures so that each early return in ReadPngImage frees them. Destruction
// also works when creation failed halfway, since libpng accepts null pointers here.
struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadState() { png_destroy_read_struct(&png, &info, nullptr); }
};

// An error handler must not return to libpng. The jump lands in the setjmp of ReadPngHeader or
// ReadPngRows, whichever is running, and that function then returns false.
void PngFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Warnings are dropped and decoding goes on.
void PngQuiet(png_structp, png_const_charp) {}

// Describes the rows as they will be delivered after the conversions, not as the file stores them.
struct PngLayout {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;
    std::size_t rowBytes = 0;
};

// Palettes become colour, low-depth grey 8 bits, a transparency chunk an
// alpha channel that is kept; an alpha channel of the file itself is dropped,
// 16-bit samples are cut to 8 and grey is widened to colour.
bool ReadPngHeader(png_structp png, png_infop info, PngLayout& layout, std::uint64_t fileBytes)
{
    // The jump target is valid only while this function runs. Keep objects with destructors out of
    // this function, because a jump would skip them.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    if (!PngFileCanHoldImage(png, info, fileBytes))
        return false;
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // These calls only request conversions. A palette file with a transparency chunk ends with 4
    // channels, while grey with alpha loses the alpha, is widened and ends with 3.
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (type & PNG_COLOR_MASK_ALPHA)
        png_set_strip_alpha(png);
    else if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (depth == 16)
        png_set_strip_16(png);
    if ((type & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    // Lets png_read_image run all the passes of an interlaced file by itself.
    png_set_interlace_handling(png);
    // Must follow the requests above: only after this call do the channel count and row size
    // describe the converted rows.
    png_read_update_info(png, info);
    layout.width = png_get_image_width(png, info);
    layout.height = png_get_image_height(png, info);
    layout.channels = png_get_channels(png, info);
    layout.rowBytes = png_get_rowbytes(png, info);
    return png_get_bit_depth(png, info) == 8 && (layout.channels == 3 || layout.channels == 4);
}

// Needs its own setjmp because the one in ReadPngHeader died when that function returned. The row
// vector belongs to the caller, so a jump skips no destructor. An error raised while reading the
// chunks after the pixels rejects the picture too.
bool ReadPngRows(png_structp png, std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

// Returns RGB888 for three channels and ARGB32 for four, or a null image on failure.
QImage ReadPngImage(const std::string& path)
{
    ImageFileReader file(path.c_str());
    if (!file.IsOpen())
        return {};
    png_byte signature[8];
    if (!file.Read(signature, sizeof signature) || png_sig_cmp(signature, 0, sizeof signature) != 0)
        return {};
    PngReadState state;
    state.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngQuiet);
    if (!state.png)
        return {};
    state.info = png_create_info_struct(state.png);
    if (!state.info)
        return {};
    LimitPngRead(state.png);
    png_init_io(state.png, file.File());
    // The eight signature bytes have already been read from the file, so libpng must be told not
    // to expect them again.
    png_set_sig_bytes(state.png, sizeof signature);
    PngLayout layout;
    if (!ReadPngHeader(state.png, state.info, layout, file.Size()) || layout.width > 0x7FFFFFFF
        || layout.height > 0x7FFFFFFF)
        return {};
    QImage image(static_cast<int>(layout.width), static_cast<int>(layout.height),
                 layout.channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // libpng writes rowBytes into each scan line, so a line must be at least that long. Lines are
    // padded to four bytes: a width of 5 needs 15 and has 16.
    if (image.isNull() || layout.rowBytes > static_cast<std::size_t>(image.bytesPerLine()))
        return {};
    std::vector<png_bytep> rows(layout.height);
    for (int y = 0; y < image.height(); ++y)
        rows[y] = image.scanLine(y);
    if (!ReadPngRows(state.png, rows))
        return {};
    // The decoder delivers red first, whereas the class recognises its 32-bit pictures by the
    // ARGB32 format.
    if (layout.channels == 4)
        return image.convertToFormat(QImage::Format_ARGB32);
    return image;
}

// Passed through the JPEG writer's user pointer. The row buffer must hold three bytes per pixel
// and is reused, so a returned row lasts only until the next one is requested.
struct JpegRows {
    const QImage* image = nullptr;
    std::vector<BYTE> row;
};

// Blue, green, red of each pixel, taken from 3- or 4-byte pixels.
BYTE* JpegSourceRow(int y, void* user)
{
    auto* job = static_cast<JpegRows*>(user);
    const QImage& image = *job->image;
    const uchar* src = image.constScanLine(y);
    const bool wide = image.format() == QImage::Format_ARGB32;
    for (int x = 0; x < image.width(); ++x) {
        if (wide) {
            job->row[3 * x] = src[4 * x];
            job->row[3 * x + 1] = src[4 * x + 1];
            job->row[3 * x + 2] = src[4 * x + 2];
        } else {
            job->row[3 * x] = src[3 * x + 2];
            job->row[3 * x + 1] = src[3 * x + 1];
            job->row[3 * x + 2] = src[3 * x];
        }
    }
    return job->row.data();
}

} // namespace

CDIBSection::CDIBSection() = default;

CDIBSection::~CDIBSection()
{
    Release();
}

// The device context goes last because ReleaseImage still needs it to end painting.
void CDIBSection::Release()
{
    ReleaseImage();
    m_memDC.reset();
}

// Empties the picture but keeps the device context, which refers to the member and not to its
// contents, so it can paint on the next picture.
void CDIBSection::ReleaseImage()
{
    // The painter on the old picture ends before the picture goes.
    if (m_memDC)
        m_memDC->EndPainting();
    m_image = QImage();
    m_width = 0;
    m_height = 0;
}

// Takes over a picture and stamps it with the reference resolution: 96 dpi becomes 96 / 0.0254,
// rounded to 3780 dots per metre. A null image leaves the object empty, which the callers report
// as FALSE.
void CDIBSection::SetImage(QImage image)
{
    ReleaseImage();
    if (image.isNull())
        return;
    const int dotsPerMeter = static_cast<int>(std::lround(m_referenceDpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    m_image = std::move(image);
    m_width = m_image.width();
    m_height = m_image.height();
}

// The returned context is owned by this object and is gone after Release or another CreateMemDC.
// Without a reference, or when it reports no resolution, the screen's is used. A picture that
// already exists keeps the resolution it was stamped with.
DeviceContext* CDIBSection::CreateMemDC(DeviceContext* reference)
{
    if (m_memDC)
        m_memDC->EndPainting();
    const int dpi = reference ? reference->LogicalDpiX() : 0;
    m_referenceDpi = dpi > 0 ? dpi : ScreenDpi();
    m_memDC = std::make_unique<DeviceContext>(&m_image);
    return m_memDC.get();
}

int CDIBSection::BitCount() const
{
    if (m_image.isNull())
        return 0;
    return m_image.format() == QImage::Format_ARGB32 ? 32 : 24;
}

// The old picture is released even when the new size is refused.
BOOL CDIBSection::Create(int width, int height)
{
    ReleaseImage();
    if (width <= 0 || height <= 0)
        return FALSE;
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return FALSE;
    // QImage leaves fresh memory uninitialised, so the black has to be written.
    image.fill(Qt::black);
    SetImage(std::move(image));
    return m_image.isNull() ? FALSE : TRUE;
}

// Draws a 32-bit picture as if its fourth byte weren't there; with ARGB32 a pixel whose fourth
// byte is 0 would be invisible. The view shares the picture's memory, so it must not outlive the
// picture or any change to it.
QImage CDIBSection::OpaqueView() const
{
    if (m_image.format() != QImage::Format_ARGB32)
        return m_image;
    return QImage(m_image.constBits(), m_width, m_height, m_image.bytesPerLine(), QImage::Format_RGB32);
}

void CDIBSection::CopyFromDC(DeviceContext* source)
{
    if (!m_memDC || !source || !source->Device() || m_image.isNull())
        return;
    QPaintDevice* device = source->Device();
    QImage picture;
    // The device's contents are fetched as an image according to its kind. Other devices, such as
    // printers, can't be read back, and the picture then stays as it was.
    switch (device->devType()) {
    case QInternal::Image: picture = *static_cast<QImage*>(device); break;
    case QInternal::Pixmap: picture = static_cast<QPixmap*>(device)->toImage(); break;
    case QInternal::Widget: picture = static_cast<QWidget*>(device)->grab().toImage(); break;
    default: return;
    }
    QPainter* painter = m_memDC->Painter();
    if (!painter || picture.isNull())
        return;
    painter->save();
    // Source mode overwrites the pixels, alpha included, where the default would blend a
    // translucent source with the old picture.
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(QPoint(0, 0), picture, QRect(0, 0, m_width, m_height));
    painter->restore();
}

void CDIBSection::Draw(DeviceContext* target)
{
    if (!m_memDC || !target || m_image.isNull())
        return;
    if (QPainter* painter = target->Painter())
        painter->drawImage(QPoint(0, 0), OpaqueView());
}

void CDIBSection::StretchDraw(DeviceContext* target, int width, int height)
{
    if (!m_memDC || !target || m_image.isNull())
        return;
    QPainter* painter = target->Painter();
    if (!painter)
        return;
    painter->save();
    // Without smoothing, the stretched picture contains only colours it already had.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QRect(0, 0, width, height), OpaqueView());
    painter->restore();
}

// Pixels that match the key exactly are left out, and the others are drawn opaque. The mask is a
// converted copy, so the stored picture keeps its key colour.
BOOL CDIBSection::DrawTransparent(DeviceContext* target, int x, int y, COLORREF key)
{
    if (!m_memDC || !target || m_image.isNull())
        return FALSE;
    QPainter* painter = target->Painter();
    if (!painter)
        return FALSE;
    QImage masked = OpaqueView().convertToFormat(QImage::Format_ARGB32);
    // COLORREF has red in the low byte and QRgb has it in the third, so the key is rebuilt:
    // 0x0000FF becomes 0xFFFF0000. The comparison below leaves the alpha byte out.
    const QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
    for (int row = 0; row < masked.height(); ++row) {
        auto* pixels = reinterpret_cast<QRgb*>(masked.scanLine(row));
        for (int column = 0; column < masked.width(); ++column) {
            if ((pixels[column] & 0x00FFFFFF) == (keyRgb & 0x00FFFFFF))
                pixels[column] = 0;
        }
    }
    painter->drawImage(QPoint(x, y), masked);
    return TRUE;
}

// Gives the top left, top right and bottom left corners around the centre (x, y), with the angle
// in radians, clockwise where y points down. For a 100 x 100 picture at angle 0 the offsets are
// (-49, -49), (50, -49) and (-49, 50), since the cast cuts towards zero after 0.5 is added.
std::array<POINT, 3> CDIBSection::RotatedCorners(int width, int height, int x, int y, double angle)
{
    const double halfWidth = width / 2;
    const double halfHeight = height / 2;
    const double r = std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight);
    const auto corner = [&](double a) {
        return POINT{x + static_cast<LONG>(std::cos(a) * r + 0.5), y + static_cast<LONG>(std::sin(a) * r + 0.5)};
    };
    constexpr double pi = std::numbers::pi;
    return {corner(angle - 3 * pi / 4), corner(angle - pi / 4), corner(angle + 3 * pi / 4)};
}

BOOL CDIBSection::DrawRotated(DeviceContext* target, int x, int y, double angle)
{
    if (!target || m_image.isNull())
        return FALSE;
    QPainter* painter = target->Painter();
    if (!painter)
        return FALSE;
    // Three corners are enough to fix the mapping; the fourth follows from them.
    const std::array<POINT, 3> p = RotatedCorners(m_width, m_height, x, y, angle);
    // The picture's top edge goes to p0-p1 and its left edge to p0-p2.
    const QTransform onto((p[1].x - p[0].x) / double(m_width), (p[1].y - p[0].y) / double(m_width),
                          (p[2].x - p[0].x) / double(m_height), (p[2].y - p[0].y) / double(m_height), p[0].x,
                          p[0].y);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The true argument combines the mapping with the target's existing transform instead of
    // replacing it.
    painter->setTransform(onto, true);
    painter->drawImage(QPoint(0, 0), OpaqueView());
    painter->restore();
    return TRUE;
}

// The old picture is dropped before the ending is looked at, so a failed load or an unknown ending
// leaves the object empty.
BOOL CDIBSection::Load(const std::string& path)
{
    ReleaseImage();
    const std::string ending = Ending(path);
    if (ending == "bmp")
        return LoadBmp(path);
    if (ending == "png")
        return LoadPng(path);
    if (ending == "jpg")
        return LoadJpeg(path);
    return FALSE;
}

BOOL CDIBSection::Save(const std::string& path)
{
    const std::string ending = Ending(path);
    if (ending == "bmp")
        return SaveBmp(path);
    if (ending == "png")
        return SavePng(path);
    if (ending == "jpg")
        return SaveJpeg(path);
    return FALSE;
}

BOOL CDIBSection::LoadBmp(const std::string& path)
{
    ReleaseImage();
    // The library's reader checks signature, header size, compression, bit
    // count and dimensions against the file before it reads any pixel.
    QTemporaryFile plain;
    // `plain` is declared outside any inner block so that the temporary file still exists when the
    // reader opens it by name.
    const BmpForm form = CopyAsPlainBmp(path, plain);
    if (form == BmpForm::Refused)
        return FALSE;
    DibStream dib;
    const std::string source = form == BmpForm::Copied ? plain.fileName().toStdString() : path;
    if (!dib.LoadBmp(source.c_str(), 63))
        return FALSE;
    SetImage(ImageFromDib(dib));
    return m_image.isNull() ? FALSE : TRUE;
}

BOOL CDIBSection::LoadJpeg(const std::string& path)
{
    ReleaseImage();
    DibStream dib;
    if (!ReadJpegDib(path.c_str(), &dib, nullptr, 0))
        return FALSE;
    // Grey files come as 8 bits with a grey table and are widened here.
    SetImage(ImageFromDib(dib));
    return m_image.isNull() ? FALSE : TRUE;
}

BOOL CDIBSection::LoadPng(const std::string& path)
{
    ReleaseImage();
    // A failed read yields a null image, which SetImage treats as no picture.
    SetImage(ReadPngImage(path));
    return m_image.isNull() ? FALSE : TRUE;
}

BOOL CDIBSection::SaveBmp(const std::string& path)
{
    if (m_image.isNull())
        return FALSE;
    // Always 24 bits: a 32-bit picture loses its fourth byte here.
    QImage rgb = m_image.format() == QImage::Format_RGB888 ? m_image
                                                            : OpaqueView().convertToFormat(QImage::Format_RGB888);
    // The image is RGB888 by now, so DibFromImage takes its 24-bit branch.
    DibStream dib;
    if (!DibFromImage(rgb, dib))
        return FALSE;
    return dib.SaveBmp(path.c_str());
}

// Reads rows straight from the stored picture without converting it as a whole. The bit count of
// 24 must agree with the three bytes per pixel in the row buffer, and the fourth byte of a 32-bit
// picture is not written.
BOOL CDIBSection::SaveJpeg(const std::string& path)
{
    if (m_image.isNull())
        return FALSE;
    JpegCompressParams params;
    params.width = m_width;
    params.height = m_height;
    params.bitCount = 24;
    params.quality = 100;
    params.forceBaseline = true;
    JpegRows job{&m_image, std::vector<BYTE>(static_cast<std::size_t>(m_width) * 3)};
    return WriteJpegFile(path.c_str(), params, JpegSourceRow, &job) ? TRUE : FALSE;
}

// Unlike SaveBmp this keeps the fourth byte. LoadPng drops a file's own alpha channel, so a 32-bit
// picture saved here comes back as 24 bits.
BOOL CDIBSection::SavePng(const std::string& path)
{
    if (m_image.isNull())
        return FALSE;
    // 24-bit pictures are written as RGB, 32-bit ones as RGB with alpha.
    DibStream dib;
    if (!DibFromImage(m_image, dib))
        return FALSE;
    return WritePngDib(path.c_str(), &dib, nullptr, 0);
}
