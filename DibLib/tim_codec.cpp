/*
 * Reads and writes TIM pictures of 4, 8 and 16 bits a pixel. Reading goes strictly forward: an
 * 8-byte head with the flags, a colour block (CLUT) if the flags announce one, then an image block
 * whose rows run from the top. Writing lays out the same sequence, with the heads gathered in one
 * buffer, and only a successful commit reports success. Both ways swap red with blue and, at 4
 * bits, the two pixels of each byte.
 */
#include "DibLib/tim_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/image_file_reader.h"
#include "DibLib/image_file_writer.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr DWORD kTimId = 0x10;
constexpr DWORD kHasClut = 8;

// TIM colours keep red in the low bits, the bitmap keeps blue there.
WORD SwapRedBlue(WORD v)
{
    // Green stays in the middle five bits while the outer fields trade places: 0x001F becomes
    // 0x7C00. Bit 15 is dropped, and applying the swap twice gives back the low 15 bits.
    return static_cast<WORD>(((v & 31) << 10) | (v & (31 << 5)) | ((v >> 10) & 31));
}

BYTE SwapNibbles(BYTE v)
{
    return static_cast<BYTE>((v << 4) | (v >> 4));
}

void PutLE16(std::vector<BYTE>& out, WORD v)
{
    out.insert(out.end(), {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8)});
}
void PutLE32(std::vector<BYTE>& out, DWORD v)
{
    out.insert(out.end(), {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8),
                           static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)});
}

} // namespace

BOOL ReadTimDib(const char* path, DibStream* dib, ImageProgressFn, std::int32_t)
{
    if (!dib)
        return FALSE;
    ImageFileReader in(path);
    if (!in.IsOpen())
        return FALSE;
    BYTE head[8];
    if (!in.Read(head, 8) || platform::GetLE32(head) != kTimId)
        return FALSE;
    const DWORD flags = platform::GetLE32(head + 4);
    const int mode = static_cast<int>(flags & 7);
    if (mode > 2)
        return FALSE;

    // Stays all zero without a CLUT, so an indexed picture then comes out with a wholly black
    // palette.
    RGBQUAD table[256] = {};
    if (flags & kHasClut) {
        BYTE clut[12];
        const std::uint64_t start = in.Tell();
        if (!in.Read(clut, 12))
            return FALSE;
        const DWORD length = platform::GetLE32(clut);
        const std::uint64_t entries = static_cast<std::uint64_t>(platform::GetLE16(clut + 8))
            * platform::GetLE16(clut + 10);
        // Checked before the loop, so a claimed size such as 65535 by 65535 cannot start a long
        // run of reads. The product is taken in 64 bits and cannot overflow.
        if (entries * 2 > in.Remaining())
            return FALSE;
        // Only 256 colours can be kept; later entries are passed over.
        for (std::uint64_t i = 0; i < entries; ++i) {
            BYTE e[2];
            if (!in.Read(e, 2))
                return FALSE;
            if (i < 256) {
                const WORD v = platform::GetLE16(e);
                // Five bits scale by 8, so the brightest level, 31, becomes 248 and not 255.
                table[i] = RGBQUAD{static_cast<BYTE>(((v >> 10) & 31) * 8),
                                   static_cast<BYTE>(((v >> 5) & 31) * 8),
                                   static_cast<BYTE>((v & 31) * 8), 0};
            }
        }
        // The length counts from the block's start, its 12-byte header included; a smaller one
        // would lead back into the header. Seeking by it also skips padding after the entries.
        if (length < 12 || !in.Seek(start + length))
            return FALSE;
    }

    BYTE image[12];
    if (!in.Read(image, 12))
        return FALSE;
    // The stored width is in 16-bit units, not pixels: 10 units are 40 pixels at 4 bits, 20 at 8
    // and 10 at 16. A row thus takes twice the units in bytes at every depth.
    const LONG units = platform::GetLE16(image + 8);
    const LONG height = platform::GetLE16(image + 10);
    const std::uint64_t rowUnits = static_cast<std::uint64_t>(units) * 2;
    // Refuses a short file before the picture is created.
    if (rowUnits * height > in.Remaining())
        return FALSE;
    const int bits = mode == 0 ? 4 : mode == 1 ? 8 : 16;
    const LONG width = mode == 0 ? units * 4 : mode == 1 ? units * 2 : units;
    if (!dib->Create(width, height, bits))
        return FALSE;
    if (bits <= 8)
        std::memcpy(dib->GetColors(), table, sizeof(RGBQUAD) * (bits == 4 ? 16 : 256));

    std::vector<BYTE> row(rowUnits);
    for (LONG y = 0; y < height; ++y) {
        if (!in.Read(row.data(), row.size()))
            return FALSE;
        BYTE* dst = dib->GetRowFromTop(y);
        for (std::size_t i = 0; i < row.size(); i += 2) {
            if (bits == 4) {
                dst[i] = SwapNibbles(row[i]);
                dst[i + 1] = SwapNibbles(row[i + 1]);
            } else if (bits == 8) {
                dst[i] = row[i];
                dst[i + 1] = row[i + 1];
            } else {
                const WORD v = SwapRedBlue(platform::GetLE16(&row[i])) & 0x7FFF;
                platform::PutLE16(dst + i, v);
            }
        }
    }
    return TRUE;
}

BOOL WriteTimDib(const char* path, DibStream* dib, ImageProgressFn, std::int32_t)
{
    if (!dib || !dib->GetBits())
        return FALSE;
    std::unique_ptr<DibStream> copy;
    const DibStream* src = dib;
    const int original = dib->GetBitCount();
    // Other depths are converted on a clone, which leaves the caller's picture unchanged.
    if (original != 4 && original != 8 && original != 16) {
        copy.reset(dib->Clone());
        if (!copy || !copy->ConvertBitCount(16, 0))
            return FALSE;
        src = copy.get();
    }
    const int bits = src->GetBitCount();
    const LONG width = src->GetWidth();
    const LONG height = src->GetAbsHeight();
    // Rounds up to whole units: 5 pixels at 4 bits take 2 units, and read back as 8 pixels wide.
    const LONG units = bits == 4 ? (width + 3) / 4 : bits == 8 ? (width + 1) / 2 : width;
    // The image block holds 16-bit sizes.
    if (units > 0xFFFF || height > 0xFFFF)
        return FALSE;

    ImageFileWriter out(path);
    if (!out.IsOpen())
        return FALSE;
    std::vector<BYTE> head;
    PutLE32(head, kTimId);
    // Mode in the low bits plus 8 for a CLUT: 0 + 8, 1 + 8, or plain 2.
    PutLE32(head, bits == 4 ? 8 : bits == 8 ? 9 : 2);
    if (bits <= 8) {
        const int entries = bits == 4 ? 16 : 256;
        // Header included: 12 + 16 * 2 = 44, 12 + 256 * 2 = 524.
        PutLE32(head, bits == 4 ? 44 : 524);
        PutLE16(head, 0);
        PutLE16(head, 0);
        PutLE16(head, static_cast<WORD>(entries));
        PutLE16(head, 1);
        const int colours = src->GetColorCount();
        const RGBQUAD* table = src->GetColors();
        for (int i = 0; i < entries; ++i) {
            // Entries past the picture's own colours are written black to fill the fixed table.
            const RGBQUAD q = i < colours ? table[i] : RGBQUAD{};
            PutLE16(head, static_cast<WORD>((q.rgbBlue / 8) * 1024 + (q.rgbGreen / 8) * 32
                                            + q.rgbRed / 8));
        }
    }
    PutLE32(head, static_cast<DWORD>(height * units * 2 + 12));
    PutLE16(head, 0);
    PutLE16(head, 0);
    PutLE16(head, static_cast<WORD>(units));
    PutLE16(head, static_cast<WORD>(height));
    out.Write(head.data(), head.size());

    std::vector<BYTE> row(static_cast<std::size_t>(units) * 2);
    for (LONG y = 0; y < height && out.Ok(); ++y) {
        const BYTE* srcRow = src->GetRowFromTop(y);
        // The 4-bit case ORs nibbles in, so the previous row must be cleared first; this also
        // zeroes the padding pixels.
        std::fill(row.begin(), row.end(), 0);
        for (LONG x = 0; x < width; ++x) {
            if (bits == 4) {
                // TIM keeps the first pixel of a byte in its low nibble.
                const BYTE v = (x & 1) ? (srcRow[x / 2] & 15) : (srcRow[x / 2] >> 4);
                row[x / 2] |= static_cast<BYTE>((x & 1) ? v << 4 : v);
            } else if (bits == 8) {
                row[x] = srcRow[x];
            } else {
                platform::PutLE16(&row[2 * x],
                                  SwapRedBlue(platform::GetLE16(srcRow + 2 * x)) & 0x7FFF);
            }
        }
        out.Write(row.data(), row.size());
    }
    return out.Commit() ? TRUE : FALSE;
}
