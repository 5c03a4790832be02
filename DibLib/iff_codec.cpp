/*
 * Reads IFF ILBM pictures into a DibStream and writes them from one, converting between separate
 * bit planes and packed pixels. The reader walks the top-level chunks to a FORM and then its
 * sub-chunks: BMHD creates the bitmap, CMAP fills its colours, and BODY is decoded by DecodeBody
 * and ends the read. DecodeBody draws its bytes from ByteRun1Stream, which hides whether they are
 * compressed. The writer builds the whole file in memory, uncompressed, and fills in the FORM size
 * before anything goes to disk.
 */
#include "DibLib/iff_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/image_file_reader.h"
#include "DibLib/image_file_writer.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

DWORD GetBE32(const BYTE* p)
{
    // The casts keep a first byte of 0x80 or more from being shifted into the sign bit of an int.
    return (DWORD{p[0]} << 24) | (DWORD{p[1]} << 16) | (DWORD{p[2]} << 8) | p[3];
}
WORD GetBE16(const BYTE* p)
{
    return static_cast<WORD>((p[0] << 8) | p[1]);
}
void PutBE32(std::vector<BYTE>& out, DWORD v)
{
    out.insert(out.end(), {static_cast<BYTE>(v >> 24), static_cast<BYTE>(v >> 16),
                           static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)});
}
void PutBE16(std::vector<BYTE>& out, WORD v)
{
    out.insert(out.end(), {static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)});
}
void PutId(std::vector<BYTE>& out, const char* id)
{
    out.insert(out.end(), id, id + 4);
}

struct Bmhd {
    WORD width = 0;
    WORD height = 0;
    int planes = 0;
    int masking = 0;
    int compression = 0;
};

// The decoded bytes of a BODY as one stream, so that a run or literal that
// goes past the end of a plane row carries on into the next plane row.
class ByteRun1Stream {
public:
    ByteRun1Stream(ImageFileReader& in, std::uint64_t end, bool packed)
        : m_in(in), m_end(end), m_packed(packed)
    {
    }

    bool Next(BYTE& value)
    {
        if (!m_packed)
            return Raw(value);
        while (m_literal == 0 && m_run == 0) {
            BYTE n = 0;
            if (!Raw(n))
                return false;
            // A control byte up to 127 announces n + 1 literal bytes, one from 129 up repeats the
            // next byte 257 - n times, and 128 does nothing. So 2 is followed by three literals,
            // and 254 by one byte that counts three times.
            if (n <= 127) {
                m_literal = n + 1;
            } else if (n >= 129) {
                if (!Raw(m_runValue))
                    return false;
                m_run = 257 - n;
            }
        }
        if (m_literal > 0) {
            --m_literal;
            return Raw(value);
        }
        --m_run;
        value = m_runValue;
        return true;
    }

private:
    bool Raw(BYTE& value)
    {
        // Bounds the reads by the chunk, not just by the file. It relies on the reader's position,
        // so nothing else may move `in` during decoding.
        if (m_in.Tell() >= m_end)
            return false;
        return m_in.ReadByte(value);
    }

    ImageFileReader& m_in;
    std::uint64_t m_end;
    bool m_packed;
    int m_literal = 0;
    int m_run = 0;
    BYTE m_runValue = 0;
};

bool DecodeBody(ImageFileReader& in, std::uint64_t end, const Bmhd& bmhd, DibStream& dib,
                ImageProgressFn progress, std::int32_t user)
{
    const int planes = bmhd.planes;
    // A mask plane follows the colour planes of each row; it is read and dropped.
    const int storedPlanes = planes + (bmhd.masking == 1 ? 1 : 0);
    // Plane rows are padded to 16 bits: a width of 17 takes 4 bytes.
    const std::size_t planeRow = ((bmhd.width + 15) / 16) * 2;
    std::vector<std::vector<BYTE>> rows(storedPlanes, std::vector<BYTE>(planeRow));
    ByteRun1Stream stream(in, end, bmhd.compression != 0);
    const int bits = dib.GetBitCount();
    for (LONG y = 0; y < bmhd.height; ++y) {
        for (auto& row : rows) {
            for (BYTE& b : row) {
                if (!stream.Next(b))
                    return false;
            }
        }
        BYTE* dst = dib.GetRowFromTop(y);
        // The 1-bit and 4-bit cases below only OR bits in, so the row has to start at zero.
        std::memset(dst, 0, dib.GetRowBytes());
        for (LONG x = 0; x < bmhd.width; ++x) {
            // Gathers one bit from each plane, plane 0 lowest. At x = 10 the bit is 0x20 of byte
            // 1; if only planes 0 and 2 have it set, the value is 5.
            DWORD value = 0;
            for (int k = 0; k < planes; ++k) {
                if (rows[k][x / 8] & (0x80 >> (x % 8)))
                    value |= DWORD{1} << k;
            }
            switch (bits) {
            case 1:
                if (value)
                    dst[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
                break;
            case 4: dst[x / 2] |= static_cast<BYTE>((x & 1) ? (value & 15) : (value & 15) << 4); break;
            case 8: dst[x] = static_cast<BYTE>(value); break;
            default:
                // Planes 0 to 7 hold red and planes 16 to 23 blue, while a DIB stores blue first.
                dst[3 * x] = static_cast<BYTE>(value >> 16);
                dst[3 * x + 1] = static_cast<BYTE>(value >> 8);
                dst[3 * x + 2] = static_cast<BYTE>(value);
                break;
            }
        }
        // A false result abandons the picture; the rows done so far stay in `dib`.
        if (!ReportImageProgress(progress, user, y, bmhd.height))
            return false;
    }
    return true;
}

} // namespace

BOOL ReadIffDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user)
{
    if (!dib)
        return FALSE;
    ImageFileReader in(path);
    if (!in.IsOpen())
        return FALSE;
    const std::uint64_t fileSize = in.Size();
    std::uint64_t at = 0;
    while (at + 8 <= fileSize) {
        BYTE chunk[8];
        if (!in.Seek(at) || !in.Read(chunk, 8))
            return FALSE;
        const std::uint64_t size = GetBE32(chunk + 4);
        // Chunks are padded to an even length, so one of size 5 occupies 14 bytes. `next` always
        // lies past `at`, even for size 0, so the loop advances.
        const std::uint64_t next = at + 8 + size + (size & 1);
        if (std::memcmp(chunk, "FORM", 4) != 0) {
            at = next;
            continue;
        }
        BYTE type[4];
        if (size < 4 || !in.Read(type, 4) || std::memcmp(type, "ILBM", 4) != 0)
            return FALSE;
        // A size that runs past the file is cut to it rather than refused.
        const std::uint64_t formEnd = std::min(at + 8 + size, fileSize);
        std::uint64_t sub = at + 12;
        // These carry over from one sub-chunk to the next: CMAP and BODY count only after a usable
        // BMHD and are passed over before it.
        Bmhd bmhd;
        bool picture = false;
        while (sub + 8 <= formEnd) {
            if (!in.Seek(sub) || !in.Read(chunk, 8))
                return FALSE;
            const std::uint64_t subSize = GetBE32(chunk + 4);
            const std::uint64_t dataEnd = std::min(sub + 8 + subSize, formEnd);
            if (!std::memcmp(chunk, "BMHD", 4)) {
                BYTE b[20];
                if (subSize < 20 || !in.Read(b, 20))
                    return FALSE;
                bmhd.width = GetBE16(b);
                bmhd.height = GetBE16(b + 2);
                bmhd.planes = b[8];
                bmhd.masking = b[9];
                bmhd.compression = b[10];
                picture = false;
                // Rounds up to a depth the DIB can have: 5 planes become 8 bits, 9 become 24.
                // Above 24 planes it stays 0, and a CMAP or BODY that follows is skipped.
                int bits = 0;
                if (bmhd.planes == 1)
                    bits = 1;
                else if (bmhd.planes <= 4)
                    bits = 4;
                else if (bmhd.planes <= 8)
                    bits = 8;
                else if (bmhd.planes <= 24)
                    bits = 24;
                // Decoded plane bytes can be at most 64 times the coded bytes.
                const std::uint64_t planeBytes = static_cast<std::uint64_t>(bmhd.height)
                    * (bmhd.planes + 1) * (((bmhd.width + 15) / 16) * 2);
                // The best case is a run of 128 bytes from two coded ones. A 640 by 480 picture
                // with 4 planes counts 480 * 5 * 80 = 192000 bytes and needs a file of at least
                // 3000; the extra plane allows for a mask. Testing here keeps Create from being
                // asked for a size the file cannot back.
                if (bits && planeBytes > 64 * fileSize)
                    return FALSE;
                if (bits) {
                    if (!dib->Create(bmhd.width, bmhd.height, bits))
                        return FALSE;
                    picture = true;
                }
            } else if (!std::memcmp(chunk, "CMAP", 4) && picture) {
                // Entries beyond the bitmap's own colour count are ignored.
                const int entries = static_cast<int>(std::min<std::uint64_t>(subSize / 3,
                                                                              dib->GetColorCount()));
                RGBQUAD* table = dib->GetColors();
                for (int i = 0; i < entries; ++i) {
                    BYTE rgb[3];
                    if (!in.Read(rgb, 3))
                        return FALSE;
                    table[i] = RGBQUAD{rgb[2], rgb[1], rgb[0], 0};
                }
            } else if (!std::memcmp(chunk, "BODY", 4) && picture) {
                return DecodeBody(in, dataEnd, bmhd, *dib, progress, user) ? TRUE : FALSE;
            }
            // Counted from the chunk's header, so it does not matter how much of the chunk was
            // read.
            sub = sub + 8 + subSize + (subSize & 1);
        }
        // A FORM that yields no picture is not an error in itself; the search goes on behind it.
        at = next;
    }
    return FALSE;
}

BOOL WriteIffDib(const char* path, DibStream* dib, ImageProgressFn, std::int32_t)
{
    if (!dib || !dib->GetBits())
        return FALSE;
    if (dib->GetWidth() > 0xFFFF || dib->GetAbsHeight() > 0xFFFF)
        return FALSE;
    std::unique_ptr<DibStream> copy;
    const DibStream* src = dib;
    const int original = dib->GetBitCount();
    if (original != 1 && original != 4 && original != 8 && original != 24) {
        // Other depths are converted on a clone rather than on the caller's bitmap; `copy` owns it
        // until the function returns.
        copy.reset(dib->Clone());
        if (!copy || !copy->ConvertBitCount(24, 0))
            return FALSE;
        src = copy.get();
    }
    const int planes = src->GetBitCount();
    const LONG width = src->GetWidth();
    const LONG height = src->GetAbsHeight();
    const std::size_t planeRow = ((width + 15) / 16) * 2;

    std::vector<BYTE> file;
    PutId(file, "FORM");
    PutBE32(file, 0); // patched below
    PutId(file, "ILBM");
    PutId(file, "BMHD");
    PutBE32(file, 20);
    PutBE16(file, static_cast<WORD>(width));
    PutBE16(file, static_cast<WORD>(height));
    PutBE16(file, 0);
    PutBE16(file, 0);
    // No mask plane and no compression, so BODY is just the bare plane rows.
    file.insert(file.end(), {static_cast<BYTE>(planes), 0, 0, 0});
    PutBE16(file, 0);
    file.insert(file.end(), {1, 1});
    PutBE16(file, static_cast<WORD>(width));
    PutBE16(file, static_cast<WORD>(height));
    if (planes <= 8) {
        const int entries = 1 << planes;
        const int colours = src->GetColorCount();
        const RGBQUAD* table = src->GetColors();
        PutId(file, "CMAP");
        // Comes to 6, 48 or 768 bytes, always even, so no pad byte is needed.
        PutBE32(file, static_cast<DWORD>(entries * 3));
        for (int i = 0; i < entries; ++i) {
            const RGBQUAD q = i < colours ? table[i] : RGBQUAD{};
            file.insert(file.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
        }
    }
    // Computed in 64 bits, as the product can exceed 32; the limit keeps the BODY and FORM sizes
    // within their four-byte fields.
    const std::uint64_t bodyBytes = static_cast<std::uint64_t>(planeRow) * planes * height;
    if (bodyBytes > 0x7FFFFFF0)
        return FALSE;
    PutId(file, "BODY");
    PutBE32(file, static_cast<DWORD>(bodyBytes));
    std::vector<BYTE> planeRows(planeRow * planes);
    for (LONG y = 0; y < height; ++y) {
        std::fill(planeRows.begin(), planeRows.end(), 0);
        const BYTE* row = src->GetRowFromTop(y);
        for (LONG x = 0; x < width; ++x) {
            DWORD value = 0;
            switch (planes) {
            case 1: value = (row[x / 8] >> (7 - x % 8)) & 1; break;
            case 4: value = (x & 1) ? (row[x / 2] & 15) : (row[x / 2] >> 4); break;
            case 8: value = row[x]; break;
            // Red goes to the low eight planes and blue to the high ones, as DecodeBody expects.
            default: value = row[3 * x + 2] | (row[3 * x + 1] << 8) | (row[3 * x] << 16); break;
            }
            // The reverse of the gathering in DecodeBody: bit k of the pixel goes to plane k,
            // whose row starts k * planeRow bytes into the buffer.
            for (int k = 0; k < planes; ++k) {
                if (value & (DWORD{1} << k))
                    planeRows[k * planeRow + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
            }
        }
        file.insert(file.end(), planeRows.begin(), planeRows.end());
    }
    if (bodyBytes & 1)
        file.push_back(0);
    // FORM counts everything after its own 8-byte header, which is known only now.
    const std::uint64_t formSize = file.size() - 8;
    file[4] = static_cast<BYTE>(formSize >> 24);
    file[5] = static_cast<BYTE>(formSize >> 16);
    file[6] = static_cast<BYTE>(formSize >> 8);
    file[7] = static_cast<BYTE>(formSize);

    // Opened last, so that all the refusals above come before the target is opened.
    ImageFileWriter out(path);
    if (!out.IsOpen())
        return FALSE;
    out.Write(file.data(), file.size());
    return out.Commit() ? TRUE : FALSE;
}
