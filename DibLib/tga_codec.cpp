/*
 * Decodes Targa files into a DibStream and encodes them from one. Reading goes from the fixed
 * header past the ID field to a branch per image type, which checks the declared size against the
 * bytes left, creates the picture and then takes colour map and pixels. The helpers share one
 * stream position, so these steps must follow the file's order. Writing works on a clone, brought
 * to a depth the format can hold, and ends with a commit.
 */
#include "DibLib/tga_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/image_file_reader.h"
#include "DibLib/image_file_writer.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct TgaHeader {
    BYTE idLength = 0;
    BYTE mapType = 0;
    BYTE imageType = 0;
    WORD mapFirst = 0;
    WORD mapLength = 0;
    BYTE mapEntryBits = 0;
    WORD width = 0;
    WORD height = 0;
    BYTE depth = 0;
    BYTE descriptor = 0;

    // Set means that the file's first row is the top one, clear that it is the bottom one.
    bool TopFirst() const { return (descriptor & 0x20) != 0; }
};

constexpr std::size_t kHeaderBytes = 18;

// Picks the fields out by offset, as TgaHeader does not mirror the file's byte layout. b must hold
// 18 bytes; bytes 8 to 11 are passed over.
TgaHeader ParseHeader(const BYTE* b)
{
    TgaHeader h;
    h.idLength = b[0];
    h.mapType = b[1];
    h.imageType = b[2];
    h.mapFirst = platform::GetLE16(b + 3);
    h.mapLength = platform::GetLE16(b + 5);
    h.mapEntryBits = b[7];
    h.width = platform::GetLE16(b + 12);
    h.height = platform::GetLE16(b + 14);
    h.depth = b[16];
    h.descriptor = b[17];
    return h;
}

// Serves reader and writer alike, since 255 - (255 - a) = a. The picture must have 32 bits,
// because the loop steps four bytes per pixel.
void ComplementFourthBytes(DibStream& dib)
{
    for (LONG y = 0; y < dib.GetAbsHeight(); ++y) {
        BYTE* row = dib.GetRowFromTop(y);
        for (LONG x = 0; x < dib.GetWidth(); ++x)
            row[4 * x + 3] = static_cast<BYTE>(255 - row[4 * x + 3]);
    }
}

// True-colour and grey files may carry a map too, so its size counts for them as well: 256 entries
// of 24 bits take 768 bytes.
std::uint64_t ColourMapBytes(const TgaHeader& h)
{
    if (h.mapType == 0)
        return 0;
    std::uint64_t entryBytes = 0;
    switch (h.mapEntryBits) {
    case 8: entryBytes = 1; break;
    case 16: entryBytes = 2; break;
    case 24: entryBytes = 3; break;
    case 32: entryBytes = 4; break;
    default: entryBytes = 0; break;
    }
    return entryBytes * h.mapLength;
}

bool SkipColourMap(ImageFileReader& in, const TgaHeader& h)
{
    return in.Skip(ColourMapBytes(h));
}

// The least the rest of the file must hold for the declared picture, so that
// a header of a few bytes cannot make us allocate gigabytes first.
bool FileCanHold(const ImageFileReader& in, const TgaHeader& h, int bytesPerPixel, bool runLength)
{
    // Must run while the map is still unread, as its bytes are part of what remains. The cast
    // precedes the product because 65535 * 65535 overflows a signed 32-bit int. As run-length
    // data, 300 pixels of 3 bytes need at least (300 + 127) / 128 = 3 packets of 4 bytes, 12 in
    // all.
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * h.height;
    // A run-length packet of at most 128 pixels costs at least 1 + bytesPerPixel bytes.
    const std::uint64_t pixelBytes = runLength ? (pixels + 127) / 128 * (1 + bytesPerPixel) : pixels * bytesPerPixel;
    return ColourMapBytes(h) + pixelBytes <= in.Remaining();
}

// 24-bit map entries become the first colour-table entries; entries past
// the 256 that an 8-bit picture holds are read and passed over.
bool ReadColourMap(ImageFileReader& in, const TgaHeader& h, DibStream& dib)
{
    // The picture must already exist with 8 bits, as its own table is filled. Reading stops only
    // after the last map entry, or the pixels would start inside the map.
    RGBQUAD* table = dib.GetColors();
    for (int i = 0; i < h.mapLength; ++i) {
        BYTE bgr[3];
        if (!in.Read(bgr, 3))
            return false;
        if (i < 256)
            table[i] = RGBQUAD{bgr[0], bgr[1], bgr[2], 0};
    }
    return true;
}

bool ReadPlainRows(ImageFileReader& in, DibStream& dib, int bytesPerPixel)
{
    // Rows have no padding in the file but are padded to four bytes in a DIB: 5 pixels of 24 bits
    // are 15 bytes to read and 16 apart in memory.
    const std::size_t rowBytes = static_cast<std::size_t>(dib.GetWidth()) * bytesPerPixel;
    if (rowBytes * dib.GetAbsHeight() > in.Remaining())
        return false;
    for (LONG r = 0; r < dib.GetAbsHeight(); ++r) {
        // File order equals storage order: the height's sign follows the descriptor.
        BYTE* row = dib.GetBits() + static_cast<std::size_t>(r) * dib.GetRowBytes();
        if (!in.Read(row, rowBytes))
            return false;
    }
    return true;
}

// Packets run on across row ends; pixels past the last row are dropped.
bool ReadRlePixels(ImageFileReader& in, DibStream& dib, int bytesPerPixel, bool topFirst)
{
    const LONG width = dib.GetWidth();
    const LONG height = dib.GetAbsHeight();
    const std::uint64_t total = static_cast<std::uint64_t>(width) * height;
    // A packet of at most 128 pixels costs at least 1 + bytesPerPixel bytes.
    if ((total + 127) / 128 * (1 + bytesPerPixel) > in.Remaining())
        return false;
    std::uint64_t done = 0;
    // done counts pixels in file order. With width 10, height 4 and done 23 the pixel is in file
    // row 2, column 3, which in a bottom-first file is row 4 - 1 - 2 = 1 from the top. Calls
    // happen only while done is below total, so width cannot be 0 in the division.
    auto place = [&](const BYTE* pixel) {
        const LONG fileRow = static_cast<LONG>(done / width);
        const LONG x = static_cast<LONG>(done % width);
        const LONG top = topFirst ? fileRow : height - 1 - fileRow;
        std::memcpy(dib.GetRowFromTop(top) + static_cast<std::size_t>(x) * bytesPerPixel, pixel,
                    bytesPerPixel);
        ++done;
    };
    BYTE pixel[4];
    while (done < total) {
        BYTE packet = 0;
        if (!in.ReadByte(packet))
            return false;
        // 0x82 is a run of 3 equal pixels, 0x02 announces 3 separate ones.
        const int count = (packet & 0x7F) + 1;
        if (packet & 0x80) {
            if (!in.Read(pixel, bytesPerPixel))
                return false;
            for (int i = 0; i < count && done < total; ++i)
                place(pixel);
        } else {
            // Unlike a run, this keeps reading once the picture is full, so a last packet that is
            // cut short still fails.
            for (int i = 0; i < count; ++i) {
                if (!in.Read(pixel, bytesPerPixel))
                    return false;
                if (done < total)
                    place(pixel);
            }
        }
    }
    return true;
}

} // namespace

BOOL ReadTgaDib(const char* path, DibStream* dib, ImageProgressFn, std::int32_t)
{
    if (!dib)
        return FALSE;
    ImageFileReader in(path);
    if (!in.IsOpen())
        return FALSE;
    BYTE headerBytes[kHeaderBytes];
    if (!in.Read(headerBytes, sizeof headerBytes))
        return FALSE;
    const TgaHeader h = ParseHeader(headerBytes);
    if (h.idLength && !in.Skip(h.idLength))
        return FALSE;
    // A negative height makes a top-first DIB, which lets ReadPlainRows store rows as they arrive.
    // The run-length types pass a positive height and leave the row order to ReadRlePixels.
    const LONG signedHeight = h.TopFirst() ? -static_cast<LONG>(h.height) : h.height;

    switch (h.imageType) {
    case 1:
        if (h.depth != 8 || h.mapType == 0 || h.mapEntryBits != 24 || !FileCanHold(in, h, 1, false))
            return FALSE;
        if (!dib->Create(h.width, signedHeight, 8) || !ReadColourMap(in, h, *dib))
            return FALSE;
        return ReadPlainRows(in, *dib, 1) ? TRUE : FALSE;
    case 2:
        if ((h.depth != 16 && h.depth != 24 && h.depth != 32) || !FileCanHold(in, h, h.depth / 8, false))
            return FALSE;
        // The map is of no use to a true-colour picture but lies before its pixels.
        if (!SkipColourMap(in, h) || !dib->Create(h.width, signedHeight, h.depth))
            return FALSE;
        if (!ReadPlainRows(in, *dib, h.depth / 8))
            return FALSE;
        if (h.depth == 32)
            ComplementFourthBytes(*dib);
        return TRUE;
    case 3:
        if (h.depth != 8 || !FileCanHold(in, h, 1, false))
            return FALSE;
        if (!SkipColourMap(in, h) || !dib->Create(h.width, signedHeight, 8))
            return FALSE;
        dib->SetGreyPalette();
        return ReadPlainRows(in, *dib, 1) ? TRUE : FALSE;
    case 9:
        if (h.depth != 8 || h.mapType == 0 || h.mapEntryBits != 24 || !FileCanHold(in, h, 1, true))
            return FALSE;
        if (!dib->Create(h.width, h.height, 8) || !ReadColourMap(in, h, *dib))
            return FALSE;
        return ReadRlePixels(in, *dib, 1, h.TopFirst()) ? TRUE : FALSE;
    case 10:
        if ((h.depth != 16 && h.depth != 24 && h.depth != 32) || !FileCanHold(in, h, h.depth / 8, true))
            return FALSE;
        if (!SkipColourMap(in, h) || !dib->Create(h.width, h.height, h.depth))
            return FALSE;
        if (!ReadRlePixels(in, *dib, h.depth / 8, h.TopFirst()))
            return FALSE;
        if (h.depth == 32)
            ComplementFourthBytes(*dib);
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL WriteTgaDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user)
{
    if (!dib || !dib->GetBits())
        return FALSE;
    // The header holds 16-bit sizes.
    if (dib->GetWidth() > 0xFFFF || dib->GetAbsHeight() > 0xFFFF)
        return FALSE;
    ImageFileWriter out(path);
    if (!out.IsOpen())
        return FALSE;
    // Depth conversion and alpha change apply to the clone, so the caller's picture stays as it
    // was.
    std::unique_ptr<DibStream> copy(dib->Clone());
    if (!copy)
        return FALSE;
    if (copy->GetBitCount() < 8 && !copy->ConvertBitCount(24, 0))
        return FALSE;
    const int bits = copy->GetBitCount();
    const LONG width = copy->GetWidth();
    const LONG height = copy->GetAbsHeight();

    BYTE header[kHeaderBytes] = {};
    int mapLength = 0;
    if (bits == 8) {
        // In an 8-bit DIB a biClrUsed of 0 stands for all 256 colours; larger counts are capped at
        // what an 8-bit index can reach.
        mapLength = copy->GetInfo()->bmiHeader.biClrUsed ? static_cast<int>(copy->GetInfo()->bmiHeader.biClrUsed) : 256;
        mapLength = std::min(mapLength, 256);
        header[1] = 1;
        header[2] = 1;
        platform::PutLE16(header + 5, static_cast<WORD>(mapLength));
        header[7] = 24;
    } else {
        header[2] = 2;
        if (bits == 32) {
            // Declares 8 alpha bits per pixel. Bit 0x20 stays clear, in line with the bottom-first
            // rows written below.
            header[17] = 8;
            ComplementFourthBytes(*copy);
        }
    }
    platform::PutLE16(header + 12, static_cast<WORD>(width));
    platform::PutLE16(header + 14, static_cast<WORD>(height));
    header[16] = static_cast<BYTE>(bits);
    out.Write(header, sizeof header);
    const RGBQUAD* table = copy->GetColors();
    for (int i = 0; i < mapLength; ++i) {
        const BYTE bgr[3] = {table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed};
        out.Write(bgr, 3);
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * (bits / 8);
    for (LONG i = 0; i < height; ++i) {
        if (!out.Write(copy->GetRowFromTop(height - 1 - i), rowBytes))
            return FALSE;
        if (!ReportImageProgress(progress, user, i, height))
            return FALSE;
    }
    return out.Commit() ? TRUE : FALSE;
}
