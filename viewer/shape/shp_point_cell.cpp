/*
 * Reads and recolours device-independent bitmaps held as one byte block: info header, optional
 * palette, then rows. Layout checks a block and gives the offsets by which the other functions
 * walk its pixels. A symbol request goes through LoadStrip, which reads the strip from the program
 * folder, normalises it and keeps it in a function-local static; LoadSymbolCell then cuts one
 * square cell into a block of its own and passes it to RecolorDib. DibToImage turns such a block
 * into a QImage with one colour made transparent, and ReplaceDibColor changes one colour in place,
 * in the palette or in the pixels.
 */
#include "viewer/shape/shp_point_cell.h"

#include "DibLib/bitmap_info.h"
#include "platform/desktop/message_box.h"
#include "viewer/canvas/program_folder.h"
#include "viewer/shape/shp_point.h"

#include <QFile>

#include <cstring>
#include <optional>

namespace {

constexpr std::size_t kInfoHeaderBytes = 40;

// Offsets and stride are in bytes, and pixelOffset counts from the start of the info header, not
// from the start of a bitmap file. colorCount stays 0 above 8 bits, so the rows are then taken to
// follow the header directly.
struct DibLayout {
    int width = 0;
    int height = 0; // rows, whatever the direction
    int bitCount = 0;
    std::size_t colorCount = 0;
    std::size_t stride = 0;
    std::size_t pixelOffset = 0;
};

// The layout of a packed bitmap; nullopt when the block cannot hold what its
// header describes, so that no read or write leaves the block.
std::optional<DibLayout> Layout(const PackedDib& dib)
{
    if (dib.size() < kInfoHeaderBytes)
        return std::nullopt;
    const BYTE* p = dib.data();
    DibLayout layout;
    const DWORD headerSize = platform::GetLE32(p);
    layout.width = static_cast<LONG>(platform::GetLE32(p + 4));
    const LONG height = static_cast<LONG>(platform::GetLE32(p + 8));
    layout.bitCount = platform::GetLE16(p + 14);
    const DWORD used = platform::GetLE32(p + 32);
    // INT32_MIN is refused because the negation below has no positive int for it.
    if (headerSize < kInfoHeaderBytes || layout.width <= 0 || height == 0 || height == INT32_MIN)
        return std::nullopt;
    layout.height = height < 0 ? -height : height;
    if (layout.bitCount <= 8)
        layout.colorCount = used ? used : (std::size_t(1) << layout.bitCount);
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32
    // = 4 units, so 16 bytes.
    layout.stride = ((std::size_t(layout.width) * layout.bitCount + 31) / 32) * 4;
    layout.pixelOffset = headerSize + layout.colorCount * 4;
    // The offset is tested before the subtraction, which is unsigned and would wrap. Dividing by
    // the stride then counts the complete rows that fit.
    if (layout.colorCount > 256 || layout.pixelOffset > dib.size()
        || (dib.size() - layout.pixelOffset) / layout.stride < std::size_t(layout.height))
        return std::nullopt;
    return layout;
}

bool IsRgbDepth(int bitCount)
{
    return bitCount == 24 || bitCount == 32;
}

// The program's strip as its resource holds it: info header and rows.
struct SymbolStrip {
    std::string path;
    PackedDib dib;
};

void ShowStripError(const char* text)
{
    platform::MessageBox(QString::fromUtf8(text), QStringLiteral("エラーメセージ"), MB_OK);
}

// The strip read once per program folder; a failed read is retried at the
// next request, after its message.
const PackedDib* LoadStrip()
{
    static SymbolStrip strip;
    const std::string path = ProgramBitmapPath(kSymbolStripResource);
    if (!strip.dib.empty() && strip.path == path)
        return &strip.dib;
    // Cleared before reading, so a failure cannot leave the strip of another folder behind.
    strip = {};
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        ShowStripError("描画用の図柄を読めません。");
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const BYTE*>(bytes.constData());
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    if (size >= platform::kBitmapFileHeaderBytes + kInfoHeaderBytes && data[0] == 'B' && data[1] == 'M') {
        const DWORD offBits = platform::GetLE32(data + 10);
        PackedDib dib(data + platform::kBitmapFileHeaderBytes, data + size);
        const auto layout = Layout(dib);
        // The file counts this offset from its own start, while dib begins after the file header:
        // with that header's 14 bytes, 54 becomes 40. A smaller value becomes 0, which the test
        // against pixelOffset then rejects.
        const std::size_t pixelStart = offBits >= platform::kBitmapFileHeaderBytes
            ? offBits - platform::kBitmapFileHeaderBytes
            : 0;
        // Only uncompressed 24-bit strips with a positive height, stored bottom row first, are
        // accepted; LoadSymbolCell relies on this when it copies 3 bytes a pixel and keeps the row
        // order.
        if (layout && layout->bitCount == 24 && platform::GetLE32(dib.data() + 16) == BI_RGB
            && static_cast<LONG>(platform::GetLE32(dib.data() + 8)) > 0 && pixelStart >= layout->pixelOffset
            && pixelStart <= dib.size()) {
            // Header and rows only, the rows right after the header.
            PackedDib packed(dib.begin(), dib.begin() + static_cast<std::ptrdiff_t>(kInfoHeaderBytes));
            // A longer header has been cut to its first 40 bytes, so its size field must say 40 or
            // Layout would look for the rows too far on.
            platform::PutLE32(packed.data(), kInfoHeaderBytes);
            packed.insert(packed.end(), dib.begin() + static_cast<std::ptrdiff_t>(pixelStart), dib.end());
            // Checked again because the first check counted rows from the end of the header; a
            // later pixelStart may leave too few.
            if (Layout(packed)) {
                strip.path = path;
                strip.dib = std::move(packed);
                return &strip.dib;
            }
        }
    }
    ShowStripError("描画用の図柄のデータがありません。");
    return nullptr;
}

} // namespace

std::string ProgramBitmapPath(int resource)
{
    return GetProgramFolder() + "resources/bitmap" + std::to_string(resource) + ".bmp";
}

std::string ProgramIconPath(int resource)
{
    return GetProgramFolder() + "resources/icon" + std::to_string(resource) + ".ico";
}

void RecolorDib(PackedDib& dib, COLORREF black, COLORREF white)
{
    const auto layout = Layout(dib);
    if (!layout || !IsRgbDepth(layout->bitCount))
        return;
    const int bytes = layout->bitCount / 8;
    for (int row = 0; row < layout->height; ++row) {
        BYTE* p = dib.data() + layout->pixelOffset + std::size_t(row) * layout->stride;
        for (int x = 0; x < layout->width; ++x, p += bytes) {
            // Pixels are stored blue, green, red, while a COLORREF has red in its low byte: the
            // bytes 0x40, 0x60, 0x80 give 0x406080.
            const COLORREF pixel = RGB(p[2], p[1], p[0]);
            const COLORREF put = pixel == 0x000000 ? black : pixel == 0xFFFFFF ? white : pixel;
            p[0] = GetBValue(put);
            p[1] = GetGValue(put);
            p[2] = GetRValue(put);
        }
    }
}

// Pixels equal to key become fully transparent and the others opaque; a fourth byte in 32-bit
// pixels is ignored. Gives a null image for a block that Layout refuses or for a depth other than
// 24 or 32 bits.
QImage DibToImage(const PackedDib& dib, COLORREF key)
{
    const auto layout = Layout(dib);
    if (!layout || !IsRgbDepth(layout->bitCount))
        return {};
    const bool bottomUp = static_cast<LONG>(platform::GetLE32(dib.data() + 8)) > 0;
    QImage image(layout->width, layout->height, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const int bytes = layout->bitCount / 8;
    for (int y = 0; y < layout->height; ++y) {
        // QImage rows run from the top down, so in a bottom-up bitmap of 16 rows image row 0 is
        // stored row 15.
        const int row = bottomUp ? layout->height - 1 - y : y;
        const BYTE* p = dib.data() + layout->pixelOffset + std::size_t(row) * layout->stride;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < layout->width; ++x, p += bytes)
            line[x] = RGB(p[2], p[1], p[0]) == key ? 0 : qRgb(p[2], p[1], p[0]);
    }
    return image;
}

PackedDib CShpPoint::LoadSymbolCell(int index, COLORREF black, COLORREF white)
{
    const PackedDib* strip = LoadStrip();
    if (!strip)
        return {};
    // LoadStrip hands out only blocks that Layout has accepted, so this has a value.
    const auto layout = Layout(*strip);
    // Cells are squares as high as the strip, laid side by side from the left. With a side of 16,
    // cell 2 covers columns 32 to 47 and starts 2 * 16 * 3 = 96 bytes into each row.
    const int side = layout->height;
    if (index < 0 || index >= kSymbolCellCount || std::size_t(index + 1) * side > std::size_t(layout->width))
        return {};
    const std::size_t cellStride = ((std::size_t(24) * side + 31) / 32) * 4;
    // Zero-filled, so the padding at the end of each row stays 0.
    PackedDib cell(kInfoHeaderBytes + cellStride * side, 0);
    std::memcpy(cell.data(), strip->data(), kInfoHeaderBytes);
    // Width and image size (bytes 4 and 20) are the fields that differ from the strip's header;
    // the copied height still fits, and its sign still matches the row order.
    platform::PutLE32(cell.data() + 4, static_cast<DWORD>(side));
    platform::PutLE32(cell.data() + 20, static_cast<DWORD>(cellStride * side));
    for (int row = 0; row < side; ++row)
        std::memcpy(cell.data() + kInfoHeaderBytes + row * cellStride,
                    strip->data() + layout->pixelOffset + row * layout->stride + std::size_t(index) * side * 3,
                    std::size_t(side) * 3);
    // One pass over the stored pixels: replacing black first and then white
    // would also catch the black pixels just made white.
    RecolorDib(cell, black, white);
    return cell;
}

void CShpPoint::ReplaceDibColor(PackedDib& dib, COLORREF find, COLORREF put)
{
    const auto layout = Layout(dib);
    if (!layout)
        return;
    if (layout->bitCount <= 8) {
        // The palette starts after the header, whose length is its own first field. Changing an
        // entry recolours every pixel that refers to it without touching the rows.
        BYTE* colors = dib.data() + platform::GetLE32(dib.data());
        for (std::size_t i = 0; i < layout->colorCount; ++i) {
            BYTE* entry = colors + 4 * i;
            if (RGB(entry[2], entry[1], entry[0]) == find) {
                entry[0] = GetBValue(put);
                entry[1] = GetGValue(put);
                entry[2] = GetRValue(put);
                // Stops at the first match, so a second entry of the same colour keeps it.
                return;
            }
        }
        return;
    }
    if (!IsRgbDepth(layout->bitCount))
        return;
    const int bytes = layout->bitCount / 8;
    for (int row = 0; row < layout->height; ++row) {
        BYTE* p = dib.data() + layout->pixelOffset + std::size_t(row) * layout->stride;
        for (int x = 0; x < layout->width; ++x, p += bytes) {
            if (RGB(p[2], p[1], p[0]) == find) {
                p[0] = GetBValue(put);
                p[1] = GetGValue(put);
                p[2] = GetRValue(put);
            }
        }
    }
}
