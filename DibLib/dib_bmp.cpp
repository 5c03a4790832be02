// BMP files: the native form of a DibStream, with the file and info headers
// read and written field by field in little-endian order.
#include "DibLib/dib_stream.h"
#include "DibLib/image_file_reader.h"
#include "DibLib/image_file_writer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr WORD kBmpType = 0x4D42; // "BM"

// Turns a depth into its bit in the caller's mask: a mask of 0x14 accepts 8 bits (4) and 24 bits
// (16). Other depths give 0, which no mask can match, so LoadBmp() rejects them.
int MaskBitFor(int bits)
{
    switch (bits) {
    case 1: return 1 << 0;
    case 4: return 1 << 1;
    case 8: return 1 << 2;
    case 16: return 1 << 3;
    case 24: return 1 << 4;
    case 32: return 1 << 5;
    default: return 0;
    }
}

// Runs and moves that reach outside the picture are dropped; nothing is
// ever written outside the rows.
void DecodeRle8(const std::vector<BYTE>& data, BYTE* bits, LONG width, LONG height, LONG rowBytes)
{
    // y counts rows in stored order from the start of bits. x and y are 64-bit so that long chains
    // of runs and moves cannot overflow them.
    std::size_t at = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    // x advances even when the pixel is dropped, so the position stays in step with the data after
    // a run crosses the right edge.
    auto put = [&](BYTE value) {
        if (x >= 0 && x < width && y >= 0 && y < height)
            bits[y * rowBytes + x] = value;
        ++x;
    };
    // Codes come in byte pairs. Data that ends early just stops the loop, and the rows decoded so
    // far stand.
    while (y < height && at + 2 <= data.size()) {
        const BYTE count = data[at];
        const BYTE value = data[at + 1];
        at += 2;
        // A non-zero count is a run: the pair 3, 7 writes index 7 three times.
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(value);
            continue;
        }
        // After a zero count the second byte is an escape: 0 ends the row, 1 ends the picture, 2
        // moves by the next two bytes, and 3 to 255 is the number of literal pixels that follow.
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (at + 2 > data.size())
                break;
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {
            if (at + value > data.size())
                break;
            for (int i = 0; i < value; ++i)
                put(data[at + i]);
            // Literal pixels are padded to an even length, so 3 of them consume 4 bytes. If the
            // pad byte is absent, at passes the end and the loop condition stops.
            at += value + (value & 1);
        }
    }
}

} // namespace

BOOL DibStream::LoadBmp(const char* path, int mask)
{
    // The old image goes before the file is even opened, so a failed load does not keep it. The
    // checks that follow hold every size taken from the headers against the file before memory is
    // claimed.
    Free();
    ImageFileReader in(path);
    if (!in.IsOpen())
        return FALSE;
    BYTE fileBytes[platform::kBitmapFileHeaderBytes];
    BYTE infoBytes[platform::kBitmapInfoHeaderBytes];
    if (!in.Read(fileBytes, sizeof fileBytes) || !in.Read(infoBytes, sizeof infoBytes))
        return FALSE;
    const BITMAPFILEHEADER file = platform::ReadBitmapFileHeader(fileBytes);
    BITMAPINFOHEADER info = platform::ReadBitmapInfoHeader(infoBytes);
    if (file.bfType != kBmpType || info.biSize != sizeof(BITMAPINFOHEADER))
        return FALSE;
    const int bits = info.biBitCount;
    if ((MaskBitFor(bits) & mask) == 0)
        return FALSE;
    // Run-length data is defined for 8-bit pixels only.
    if (info.biCompression != BI_RGB && !(info.biCompression == BI_RLE8 && bits == 8))
        return FALSE;
    // INT32_MIN is refused because its absolute value does not fit in 32 bits.
    if (info.biWidth <= 0 || info.biHeight == 0 || info.biHeight == INT32_MIN)
        return FALSE;
    const std::uint64_t imageBytes = DibImageBytes(info.biWidth, info.biHeight, bits);
    if (imageBytes == 0)
        return FALSE;

    // Above 8 bits the count stays 0 whatever biClrUsed says. A zero biClrUsed means a full table,
    // such as 256 entries for 8 bits. Checking the count against the remaining bytes keeps a
    // corrupt header from demanding a huge table.
    std::uint64_t colours = 0;
    if (bits <= 8)
        colours = info.biClrUsed != 0 ? info.biClrUsed : (1u << bits);
    if (colours * sizeof(RGBQUAD) > in.Remaining())
        return FALSE;

    // Without a stored offset the pixels start right behind the table: 54 + 256 * 4 = 1078 for a
    // full 8-bit table.
    const std::uint64_t dataStart = file.bfOffBits != 0 ? file.bfOffBits
                                                         : in.Tell() + colours * sizeof(RGBQUAD);
    // This must come before the subtraction below, which is unsigned and would wrap.
    if (dataStart > in.Size())
        return FALSE;
    const std::uint64_t dataAvailable = in.Size() - dataStart;
    if (info.biCompression == BI_RGB && imageBytes > dataAvailable)
        return FALSE;
    std::uint64_t rleBytes = 0;
    if (info.biCompression == BI_RLE8) {
        // The stored size bounds the run data; without one, the rest of the file holds it.
        rleBytes = info.biSizeImage != 0 ? info.biSizeImage : dataAvailable;
        if (rleBytes > dataAvailable)
            return FALSE;
        // Row ends take two bytes and moves at most 255 rows in four: rows
        // beyond that reach stay unfilled, and only their memory is claimed.
        const std::uint64_t reachableRows = 1 + 255 * (rleBytes / 4);
        // Eight bytes of run data, for example, allow at most 1 + 255 * 2 = 511 rows.
        if (static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(info.biHeight))) > reachableRows)
            return FALSE;
    }

    auto* header = static_cast<BITMAPINFO*>(AllocDibMemory(
        DibAllocKind::GlobalFixed, sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD)));
    auto* pixels = static_cast<BYTE*>(AllocDibMemory(DibAllocKind::GlobalFixed, imageBytes));
    // One allocation may have succeeded without the other, so both pointers are handed back.
    if (!header || !pixels) {
        FreeDibMemory(DibAllocKind::GlobalFixed, header);
        FreeDibMemory(DibAllocKind::GlobalFixed, pixels);
        return FALSE;
    }
    // From here on the stream holds both blocks, which is why later failures call Free() instead
    // of releasing them one by one.
    Attach(header, DibAllocKind::GlobalFixed, pixels, DibAllocKind::GlobalFixed);
    header->bmiHeader = info;
    // The stored header describes memory, not the file: the resolved colour count and unpacked
    // pixels. The local info keeps the file's compression, which the branches below still test.
    header->bmiHeader.biClrUsed = static_cast<DWORD>(colours);
    header->bmiHeader.biSizeImage = static_cast<DWORD>(imageBytes);
    header->bmiHeader.biCompression = BI_RGB;

    // The colour table follows the info header whatever the data offset says.
    if (!in.Seek(platform::kBitmapFileHeaderBytes + platform::kBitmapInfoHeaderBytes)) {
        Free();
        return FALSE;
    }
    RGBQUAD* table = GetColors();
    for (std::uint64_t i = 0; i < colours; ++i) {
        BYTE quad[4];
        if (!in.Read(quad, 4)) {
            Free();
            return FALSE;
        }
        table[i] = RGBQUAD{quad[0], quad[1], quad[2], quad[3]};
    }
    // With a zero offset the reader already stands at the pixels, having just read the table.
    if (file.bfOffBits != 0 && !in.Seek(file.bfOffBits)) {
        Free();
        return FALSE;
    }

    // Uncompressed rows have the same layout in file and memory, so they load in one read, and the
    // sign of biHeight still tells their order.
    if (info.biCompression == BI_RGB) {
        if (!in.Read(pixels, imageBytes)) {
            Free();
            return FALSE;
        }
        return TRUE;
    }
    std::vector<BYTE> rle(rleBytes);
    if (!in.Read(rle.data(), rle.size())) {
        Free();
        return FALSE;
    }
    // Pixels that the runs skip or never reach keep index 0.
    std::memset(pixels, 0, imageBytes);
    DecodeRle8(rle, pixels, info.biWidth, GetAbsHeight(), GetRowBytes());
    return TRUE;
}

BOOL DibStream::SaveBmp(const char* path) const
{
    // Writes the image uncompressed from memory as it stands, and the result comes from Commit(),
    // not from the single writes.
    if (!m_info || !m_bits)
        return FALSE;
    ImageFileWriter out(path);
    if (!out.IsOpen())
        return FALSE;
    const int colours = GetColorCount();
    const LONG rowBytes = GetRowBytes();
    const LONG height = GetAbsHeight();
    const std::uint64_t imageBytes = static_cast<std::uint64_t>(rowBytes) * height;
    // 54 is the 14-byte file header plus the 40-byte info header; each colour entry adds four
    // bytes.
    const std::uint64_t offset = 54 + 4ull * colours;

    BITMAPFILEHEADER file;
    file.bfType = kBmpType;
    file.bfSize = static_cast<DWORD>(offset + imageBytes);
    file.bfOffBits = static_cast<DWORD>(offset);
    BITMAPINFOHEADER info = m_info->bmiHeader;
    // The file is always written bottom row first, so the height is positive even when the rows in
    // memory run top first.
    info.biHeight = height;
    info.biSizeImage = static_cast<DWORD>(imageBytes);

    BYTE fileBytes[platform::kBitmapFileHeaderBytes];
    BYTE infoBytes[platform::kBitmapInfoHeaderBytes];
    platform::WriteBitmapFileHeader(file, fileBytes);
    platform::WriteBitmapInfoHeader(info, infoBytes);
    out.Write(fileBytes, sizeof fileBytes);
    out.Write(infoBytes, sizeof infoBytes);
    const RGBQUAD* table = GetColors();
    for (int i = 0; i < colours; ++i) {
        const BYTE quad[4] = {table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed,
                              table[i].rgbReserved};
        out.Write(quad, 4);
    }
    // Bottom-up memory already has the file's row order. Top-down memory is written from its last
    // row back to its first, stopping at the first failed write.
    if (GetHeight() > 0) {
        out.Write(m_bits, imageBytes);
    } else {
        for (LONG row = height - 1; row >= 0 && out.Ok(); --row)
            out.Write(m_bits + static_cast<std::size_t>(row) * rowBytes, rowBytes);
    }
    return out.Commit() ? TRUE : FALSE;
}
