// Pixel operations of DibStream: depth conversion with the library's own
// colour reduction, resampling and small in-place edits.
#include "DibLib/dib_stream.h"
#include "DibLib/median_cut_quantizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Returns the raw stored value: a palette index up to 8 bits, otherwise the packed colour with
// blue lowest. In packed depths the leftmost pixel takes the high bits, so 1-bit pixel 10 is bit 5
// of byte 1. x is not range-checked.
DWORD GetPixelValue(const BYTE* row, LONG x, int bits)
{
    switch (bits) {
    case 1: return (row[x / 8] >> (7 - (x % 8))) & 1;
    case 4: return (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
    case 8: return row[x];
    case 16: return platform::GetLE16(row + 2 * x);
    case 24: return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
    case 32: return platform::GetLE32(row + 4 * x);
    default: return 0;
    }
}

// The inverse of GetPixelValue(). Below 8 bits only the pixel's own bits change, so neighbours
// sharing the byte survive and pixels may be written in any order. Excess high bits of v are
// discarded.
void SetPixelValue(BYTE* row, LONG x, int bits, DWORD v)
{
    switch (bits) {
    case 1: {
        const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
        row[x / 8] = (v & 1) ? (row[x / 8] | bit) : (row[x / 8] & ~bit);
        break;
    }
    case 4:
        if (x & 1)
            row[x / 2] = static_cast<BYTE>((row[x / 2] & 0xF0) | (v & 0x0F));
        else
            row[x / 2] = static_cast<BYTE>((row[x / 2] & 0x0F) | ((v & 0x0F) << 4));
        break;
    case 8: row[x] = static_cast<BYTE>(v); break;
    case 16: platform::PutLE16(row + 2 * x, static_cast<WORD>(v)); break;
    case 24:
        row[3 * x] = static_cast<BYTE>(v);
        row[3 * x + 1] = static_cast<BYTE>(v >> 8);
        row[3 * x + 2] = static_cast<BYTE>(v >> 16);
        break;
    case 32: platform::PutLE32(row + 4 * x, v); break;
    default: break;
    }
}

// Thresholds of the ordered dither: line = column mod 8, position = row mod 8.
constexpr BYTE kDither[8][8] = {
    {0, 38, 9, 47, 2, 40, 11, 50},   {25, 12, 35, 22, 27, 15, 37, 24},
    {6, 44, 3, 41, 8, 47, 5, 43},    {31, 19, 28, 15, 34, 21, 31, 18},
    {1, 39, 11, 49, 0, 39, 10, 48},  {27, 14, 36, 23, 26, 13, 35, 23},
    {7, 46, 4, 43, 7, 45, 3, 42},    {33, 20, 30, 17, 32, 19, 29, 16},
};

// One neighbour that receives part of a pixel's error: rows ahead, columns sideways, and its share
// in 42nds.
struct Tap {
    int dy;
    int dx;
    int weight;
};
// Stucki weights in 1/42; the last neighbour (row + 2, x + 2) takes the rest.
constexpr Tap kStucki[] = {
    {0, 1, 8},  {0, 2, 4},  {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4},
    {1, 2, 2},  {2, -2, 1}, {2, -1, 2}, {2, 0, 4},  {2, 1, 2},
};

// Blends source samples index and index + 1. The weights add up to 256.
struct ResampleTap {
    LONG index;
    int w0;
    int w1;
};

// Maps to output positions onto from source positions so that first meets first and last meets
// last. Both counts must be at least 2, since to - 1 is a divisor and from - 2 the highest index;
// Resize() checks this. From 3 to 5 samples the step is 0.5, and output 1 blends samples 0 and 1
// at 128 each.
std::vector<ResampleTap> ResampleTable(LONG from, LONG to)
{
    std::vector<ResampleTap> table(to);
    const double step = static_cast<double>(from - 1) / static_cast<double>(to - 1);
    double pos = 0;
    for (LONG i = 0; i < to; ++i) {
        LONG index = static_cast<LONG>(pos);
        const double f = pos - index;
        // Keeps index + 1 inside the source. The fraction is taken before the clamp, so at the
        // very last position it no longer fits the index; the entry written after the loop settles
        // that case.
        index = std::min(index, from - 2);
        // An S-shaped weight rather than a linear one, which stays closer to the nearer sample: f
        // = 0.25 gives 40 of 256 instead of 64.
        const int w1 = static_cast<int>(256.0 * f * f * (3.0 - 2.0 * f));
        table[i] = ResampleTap{index, 256 - w1, w1};
        pos += step;
    }
    // Pins the last output to the last source sample exactly, whatever rounding has built up in
    // pos.
    table[to - 1] = ResampleTap{from - 2, 0, 256};
    return table;
}

} // namespace

// ---------------------------------------------------------------- working copies

DibBuffer DibStream::ToBgr24Buffer() const
{
    // The result is tightly packed, without row padding, and keeps the stored row order instead of
    // turning it top first. Callers therefore find a pixel at (r * width + x) * 3, with r a stored
    // row. An unsupported depth or a failed allocation gives null.
    const int bits = GetBitCount();
    if (!m_bits || !m_info || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24
                               && bits != 32))
        return nullptr;
    const LONG width = GetWidth();
    const LONG height = GetAbsHeight();
    DibBuffer out(static_cast<BYTE*>(
        AllocDibMemory(DibAllocKind::GlobalFixed, static_cast<std::size_t>(width) * height * 3)));
    if (!out)
        return nullptr;
    const int colours = GetColorCount();
    const RGBQUAD* table = GetColors();
    const LONG rowBytes = GetRowBytes();
    BYTE* dst = out.get();
    for (LONG r = 0; r < height; ++r) {
        const BYTE* row = m_bits + static_cast<std::size_t>(r) * rowBytes;
        for (LONG x = 0; x < width; ++x, dst += 3) {
            const DWORD v = GetPixelValue(row, x, bits);
            if (bits <= 8) {
                // An index beyond the colour table becomes black instead of reading past the
                // table.
                const RGBQUAD q = static_cast<int>(v) < colours ? table[v] : RGBQUAD{};
                dst[0] = q.rgbBlue;
                dst[1] = q.rgbGreen;
                dst[2] = q.rgbRed;
            } else if (bits == 16) {
                // Each 5-bit field is scaled by 8, so the brightest value, 31, becomes 248 and not
                // 255. The top bit of the pixel is ignored.
                dst[0] = static_cast<BYTE>((v & 31) * 8);
                dst[1] = static_cast<BYTE>(((v >> 5) & 31) * 8);
                dst[2] = static_cast<BYTE>(((v >> 10) & 31) * 8);
            } else {
                // Serves both 24 and 32 bits; the fourth byte of a 32-bit pixel is dropped here.
                dst[0] = static_cast<BYTE>(v);
                dst[1] = static_cast<BYTE>(v >> 8);
                dst[2] = static_cast<BYTE>(v >> 16);
            }
        }
    }
    return out;
}

DibBuffer DibStream::ToBgra32Buffer() const
{
    // For a 32-bit image this buffer serves only as the check for pixels, header and depth. Its
    // colours are not used, because the rows are copied whole below to keep their alpha.
    DibBuffer bgr = ToBgr24Buffer();
    if (!bgr)
        return nullptr;
    const std::size_t pixels = static_cast<std::size_t>(GetWidth()) * GetAbsHeight();
    DibBuffer out(static_cast<BYTE*>(AllocDibMemory(DibAllocKind::GlobalFixed, pixels * 4)));
    if (!out)
        return nullptr;
    if (GetBitCount() == 32) {
        const LONG rowBytes = GetRowBytes();
        for (LONG r = 0; r < GetAbsHeight(); ++r)
            std::memcpy(out.get() + static_cast<std::size_t>(r) * GetWidth() * 4,
                        m_bits + static_cast<std::size_t>(r) * rowBytes,
                        static_cast<std::size_t>(GetWidth()) * 4);
        return out;
    }
    for (std::size_t i = 0; i < pixels; ++i) {
        std::memcpy(out.get() + 4 * i, bgr.get() + 3 * i, 3);
        // Depths without alpha come out fully opaque.
        out.get()[4 * i + 3] = 255;
    }
    return out;
}

DibBuffer DibStream::ToGreyBuffer() const
{
    DibBuffer bgr = ToBgr24Buffer();
    if (!bgr)
        return nullptr;
    const std::size_t pixels = static_cast<std::size_t>(GetWidth()) * GetAbsHeight();
    DibBuffer out(static_cast<BYTE*>(AllocDibMemory(DibAllocKind::GlobalFixed, pixels)));
    if (!out)
        return nullptr;
    // The weights for blue, green and red add up to 256, so white stays 255 and the result fits a
    // byte. Pure red gives 73 * 255 / 256 = 72.
    const BYTE* p = bgr.get();
    for (std::size_t i = 0; i < pixels; ++i, p += 3)
        out.get()[i] = static_cast<BYTE>((37 * p[0] + 146 * p[1] + 73 * p[2]) / 256);
    return out;
}

// ---------------------------------------------------------------- depth conversion

BOOL DibStream::ConvertBitCount(int bitCount, int option)
{
    // Each case reads this image through a working copy and builds the new one apart from it. The
    // old pixels are replaced only once everything has succeeded, so a failed conversion leaves
    // the image as it was.
    if (!m_bits || !m_info)
        return FALSE;
    const LONG width = GetWidth();
    const LONG height = GetHeight();
    const LONG rows = GetAbsHeight();
    // The low 16 bits of option choose the method, and the next 8 bits limit the colours of the
    // 8-bit median cut. 0x00400002 means method 2 with 64 colours; a zero limit means 256.
    const int method = option & 0xFFFF;
    int cutColours = (option >> 16) & 0xFF;
    if (cutColours == 0)
        cutColours = 256;

    // Calls pixel(r, x) for stored rows in order, left to right; the 16-bit case relies on that
    // order for its carry. Clearing each row first also zeroes its padding.
    auto fill = [&](DibStream& target, auto&& pixel) {
        const LONG rowBytes = target.GetRowBytes();
        for (LONG r = 0; r < rows; ++r) {
            BYTE* row = target.m_bits + static_cast<std::size_t>(r) * rowBytes;
            std::memset(row, 0, rowBytes);
            for (LONG x = 0; x < width; ++x)
                SetPixelValue(row, x, bitCount, pixel(r, x));
        }
    };
    // Moves the blocks from target into this stream. The pointers in target must be cleared
    // afterwards, or two streams would hold the same memory when target goes out of scope.
    auto replace = [&](DibStream& target) {
        Attach(target.m_info, target.m_infoKind, target.m_bits, target.m_bitsKind);
        target.m_info = nullptr;
        target.m_bits = nullptr;
        target.m_infoKind = target.m_bitsKind = DibAllocKind::None;
    };

    DibStream target;
    switch (bitCount) {
    case 1: {
        DibBuffer src = ToBgra32Buffer();
        if (!src || !target.Create(width, height, 1))
            return FALSE;
        // The loop below only sets bits for white pixels, so black ones and the padding must start
        // at zero.
        std::memset(target.m_bits, 0, target.GetImageBytes());
        const LONG pad = 2;
        // Error waiting for the current row and the two after it, counted in 42nds of a grey level
        // so that small fractions are not lost. The two spare columns on each side shift every
        // index by pad.
        std::vector<std::vector<long>> acc(3, std::vector<long>(width + 2 * pad, 0));
        const LONG rowBytes = target.GetRowBytes();
        for (LONG r = 0; r < rows; ++r) {
            BYTE* row = target.m_bits + static_cast<std::size_t>(r) * rowBytes;
            for (LONG x = 0; x < width; ++x) {
                const BYTE* p = src.get() + (static_cast<std::size_t>(r) * width + x) * 4;
                const long a = acc[0][x + pad];
                const long lum = (73 * p[2] + 146 * p[1] + 37 * p[0]) / 256;
                const long v = a / 42 + lum;
                long e = v;
                // Error is what the pixel should have been minus what it became. At v = 200 the
                // pixel turns white and passes on -55; at v = 100 it stays black and passes on
                // 100.
                if (v >= 128) {
                    row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
                    e = v - 255;
                }
                // Adds back the part of a that the division by 42 cut off. With a = 100 and lum =
                // 50, v is 52 and the pixel stays black, so amount is 42 * 52 + 16 = 2200.
                const long amount = 42 * e + (a - 42 * (a / 42));
                long rest = amount;
                for (const Tap& tap : kStucki) {
                    const LONG nx = x + tap.dx;
                    // The share of a neighbour outside the picture stays in rest, together with
                    // the rounding losses. Rest then goes to the pixel two rows on and two to the
                    // right, or is dropped where that one does not exist either.
                    if (nx < 0 || nx >= width || r + tap.dy >= rows)
                        continue;
                    const long share = amount * tap.weight / 42;
                    acc[tap.dy][nx + pad] += share;
                    rest -= share;
                }
                if (x + 2 < width && r + 2 < rows)
                    acc[2][x + 2 + pad] += rest;
            }
            // The next row's errors move to the front, and the used row goes to the back, where it
            // must be cleared before it collects errors for a new row.
            std::rotate(acc.begin(), acc.begin() + 1, acc.end());
            std::fill(acc[2].begin(), acc[2].end(), 0);
        }
        break;
    }
    case 4:
    case 8: {
        // Method 2 builds a palette from the picture, and method 1 at 8 bits uses a fixed colour
        // cube with dither. Every other combination, method 1 at 4 bits included, falls through to
        // grey.
        if (method == 2) {
            DibBuffer src = ToBgr24Buffer();
            if (!src)
                return FALSE;
            // The colour limit from option applies to 8 bits only; 4 bits always asks for 16.
            const int colours = bitCount == 4 ? 16 : cutColours;
            MedianCutQuantizer quantizer(src.get(), static_cast<std::size_t>(width) * rows, colours);
            if (!target.Create(width, height, bitCount))
                return FALSE;
            RGBQUAD* table = target.GetColors();
            const int entries = target.GetColorCount();
            // The quantizer may return fewer colours than the table holds; the remaining entries
            // become black.
            for (int i = 0; i < entries; ++i)
                table[i] = i < static_cast<int>(quantizer.Palette().size()) ? quantizer.Palette()[i]
                                                                            : RGBQUAD{};
            fill(target, [&](LONG r, LONG x) {
                const BYTE* p = src.get() + (static_cast<std::size_t>(r) * width + x) * 3;
                return static_cast<DWORD>(quantizer.Map(p[0], p[1], p[2]));
            });
        } else if (method == 1 && bitCount == 8) {
            DibBuffer src = ToBgr24Buffer();
            if (!src || !target.Create(width, height, 8))
                return FALSE;
            RGBQUAD* table = target.GetColors();
            // A cube of six levels per channel in steps of 51, so index 36 * b + 6 * g + r runs
            // from 0 (black) to 215 (white). The dither below computes the same index and must
            // keep the same order.
            for (int b = 0; b < 6; ++b)
                for (int g = 0; g < 6; ++g)
                    for (int r = 0; r < 6; ++r)
                        table[36 * b + 6 * g + r] = RGBQUAD{static_cast<BYTE>(51 * b),
                                                            static_cast<BYTE>(51 * g),
                                                            static_cast<BYTE>(51 * r), 0};
            fill(target, [&](LONG r, LONG x) {
                const BYTE* p = src.get() + (static_cast<std::size_t>(r) * width + x) * 3;
                const int t = kDither[x % 8][r % 8];
                // Rounds up when the remainder exceeds the threshold of this position. For v = 100
                // the level is 1 with remainder 49, so thresholds below 49 give 2. 255 is exactly
                // level 5 with no remainder, so the level cannot pass 5.
                auto level = [t](int v) { return v / 51 + (t < v % 51 ? 1 : 0); };
                return static_cast<DWORD>(36 * level(p[0]) + 6 * level(p[1]) + level(p[2]));
            });
        } else {
            DibBuffer grey = ToGreyBuffer();
            if (!grey || !target.Create(width, height, bitCount))
                return FALSE;
            target.SetGreyPalette();
            fill(target, [&](LONG r, LONG x) {
                const BYTE v = grey.get()[static_cast<std::size_t>(r) * width + x];
                // The grey is itself the index. At 4 bits the 256 levels fold into 16, so 255
                // becomes 15.
                return static_cast<DWORD>(bitCount == 4 ? v / 16 : v);
            });
        }
        break;
    }
    case 16: {
        DibBuffer src = ToBgr24Buffer();
        if (!src || !target.Create(width, height, 16))
            return FALSE;
        // Under method 1, what each channel loses in the cut to 5 bits is added to the next pixel,
        // and this runs on across row ends. A constant 12 gives 1 with carry 4, then 16 gives 2
        // with carry 0, which averages the wanted 1.5. The cap at 255 keeps the field within 31.
        int carry[3] = {0, 0, 0};
        fill(target, [&](LONG r, LONG x) {
            const BYTE* p = src.get() + (static_cast<std::size_t>(r) * width + x) * 3;
            int field[3];
            for (int ch = 0; ch < 3; ++ch) {
                if (method == 1) {
                    carry[ch] = std::min(carry[ch] + p[ch], 255);
                    field[ch] = carry[ch] / 8;
                    carry[ch] &= 7;
                } else {
                    field[ch] = p[ch] / 8;
                }
            }
            // Five bits per channel with red highest and the top bit clear, the layout that
            // ToBgr24Buffer() reads back.
            return static_cast<DWORD>((field[2] << 10) | (field[1] << 5) | field[0]);
        });
        break;
    }
    case 24: {
        DibBuffer src = ToBgr24Buffer();
        if (!src || !target.Create(width, height, 24))
            return FALSE;
        const LONG rowBytes = target.GetRowBytes();
        for (LONG r = 0; r < rows; ++r) {
            BYTE* row = target.m_bits + static_cast<std::size_t>(r) * rowBytes;
            // The source rows are packed but the target rows may be padded, hence the copy row by
            // row and the clearing of the bytes behind the pixels.
            std::memset(row, 0, rowBytes);
            std::memcpy(row, src.get() + static_cast<std::size_t>(r) * width * 3,
                        static_cast<std::size_t>(width) * 3);
        }
        break;
    }
    case 32: {
        // 32-bit rows need no padding, so the working copy can become the new pixel block
        // directly. This case attaches it itself and returns without going through target and
        // replace().
        DibBuffer src = ToBgra32Buffer();
        auto* info = static_cast<BITMAPINFO*>(
            AllocDibMemory(DibAllocKind::GlobalFixed, sizeof(BITMAPINFOHEADER)));
        // Either allocation may have failed; info is a raw pointer and has to be freed by hand,
        // while src cleans up after itself.
        if (!src || !info) {
            FreeDibMemory(DibAllocKind::GlobalFixed, info);
            return FALSE;
        }
        InitBitmapInfoHeader(&info->bmiHeader, width, height, 32);
        // release() gives the buffer up to this stream, so src no longer frees it on return.
        Attach(info, DibAllocKind::GlobalFixed, src.release(), DibAllocKind::GlobalFixed);
        return TRUE;
    }
    default:
        return FALSE;
    }
    replace(target);
    return TRUE;
}

// ---------------------------------------------------------------- resampling

BOOL DibStream::Resize(LONG width, LONG height)
{
    if (!m_bits || !m_info)
        return FALSE;
    const int bits = GetBitCount();
    const LONG srcWidth = GetWidth();
    const LONG srcRows = GetAbsHeight();
    // The tables interpolate between two neighbours on each side.
    if (srcWidth < 2 || srcRows < 2 || width < 2 || height < 2)
        return FALSE;
    // The caller passes a positive height; the result keeps the row order of the source.
    const LONG signedHeight = GetHeight() < 0 ? -height : height;
    const std::uint64_t imageBytes = DibImageBytes(width, signedHeight, bits);
    if (imageBytes == 0)
        return FALSE;
    auto* out = static_cast<BYTE*>(AllocDibMemory(DibAllocKind::GlobalFixed, imageBytes));
    if (!out)
        return FALSE;
    std::memset(out, 0, imageBytes);
    const std::vector<ResampleTap> columns = ResampleTable(srcWidth, width);
    const std::vector<ResampleTap> rowTaps = ResampleTable(srcRows, height);
    const LONG srcRowBytes = GetRowBytes();
    const std::size_t dstRowBytes = DibRowBytes(width, bits);
    for (LONG r = 0; r < height; ++r) {
        const ResampleTap& t = rowTaps[r];
        // The table keeps index at or below srcRows - 2, so the row after p is always inside the
        // image.
        const BYTE* p = m_bits + static_cast<std::size_t>(t.index) * srcRowBytes;
        const BYTE* q = p + srcRowBytes;
        BYTE* dst = out + static_cast<std::size_t>(r) * dstRowBytes;
        for (LONG c = 0; c < width; ++c) {
            const ResampleTap& s = columns[c];
            if (bits == 24 || bits == 32) {
                const int bpp = bits / 8;
                for (int b = 0; b < bpp; ++b) {
                    const std::size_t left = static_cast<std::size_t>(s.index) * bpp + b;
                    // Blends along the row first, then between the two rows. Both weight pairs add
                    // up to 256, so the division by 65536 brings the result back to 0 to 255.
                    // Between 0 and 255 with all weights at 128, upper and lower are 32640 and the
                    // result is 127. For 32 bits the alpha byte is blended as well.
                    const std::uint64_t upper = static_cast<std::uint64_t>(s.w0) * p[left]
                        + static_cast<std::uint64_t>(s.w1) * p[left + bpp];
                    const std::uint64_t lower = static_cast<std::uint64_t>(s.w0) * q[left]
                        + static_cast<std::uint64_t>(s.w1) * q[left + bpp];
                    dst[c * bpp + b] = static_cast<BYTE>((upper * t.w0 + lower * t.w1) / 65536);
                }
            } else {
                // Palette indexes and packed 16-bit values cannot be averaged byte by byte, so the
                // sample with the greater weight is taken whole. A tie at 128 takes the first one.
                const BYTE* row = t.w0 < 128 ? q : p;
                const LONG x = s.w0 < 128 ? s.index + 1 : s.index;
                SetPixelValue(dst, c, bits, GetPixelValue(row, x, bits));
            }
        }
    }
    // The colour table is unchanged; only the dimensions and the pixel block are replaced.
    BITMAPINFOHEADER& h = m_info->bmiHeader;
    h.biWidth = width;
    h.biHeight = signedHeight;
    h.biSizeImage = static_cast<DWORD>(imageBytes);
    AttachBits(out, DibAllocKind::GlobalFixed);
    return TRUE;
}

// ---------------------------------------------------------------- small operations

BOOL DibStream::AdjustBrightness(double factor)
{
    if (!m_bits || !m_info || factor < 0)
        return FALSE;
    // A factor of 1 succeeds at once for any depth, even 16 bits, which is refused otherwise.
    if (factor == 1.0)
        return TRUE;
    const int bits = GetBitCount();
    if (bits == 16)
        return FALSE;
    // Above 1 the value moves towards 255 by 1 - 1 / factor of the distance, so it cannot
    // overshoot: 100 at factor 2 becomes 100 + 77 = 177. Up to 1 it is scaled and rounded: 101 at
    // 0.5 becomes 51.
    auto adjust = [factor](BYTE v) -> BYTE {
        if (factor > 1)
            return static_cast<BYTE>(v + static_cast<int>((255 - v) * (1.0 - 1.0 / factor)));
        return static_cast<BYTE>(std::min(255.0, std::trunc(v * factor + 0.5)));
    };
    // Changing the palette changes every pixel that uses it, so the pixel data stays untouched.
    if (bits <= 8) {
        RGBQUAD* table = GetColors();
        for (int i = 0; i < GetColorCount(); ++i) {
            table[i].rgbBlue = adjust(table[i].rgbBlue);
            table[i].rgbGreen = adjust(table[i].rgbGreen);
            table[i].rgbRed = adjust(table[i].rgbRed);
        }
    } else if (bits == 24) {
        // Colour bytes all get the same treatment, so the block is run through as a whole, row
        // padding included.
        const std::size_t bytes = GetImageBytes();
        for (std::size_t i = 0; i < bytes; ++i)
            m_bits[i] = adjust(m_bits[i]);
    } else if (bits == 32) {
        // Goes pixel by pixel so that the fourth byte, alpha, is left out.
        for (LONG r = 0; r < GetAbsHeight(); ++r) {
            BYTE* row = m_bits + static_cast<std::size_t>(r) * GetRowBytes();
            for (LONG x = 0; x < GetWidth(); ++x)
                for (int b = 0; b < 3; ++b)
                    row[4 * x + b] = adjust(row[4 * x + b]);
        }
    } else {
        return FALSE;
    }
    return TRUE;
}

BOOL DibStream::Invert()
{
    if (!m_bits || !m_info)
        return FALSE;
    // Complements the raw block. Up to 8 bits this inverts the index and not the colour: 8-bit
    // index 3 becomes 252, and what that shows depends on the palette.
    const std::size_t bytes = GetImageBytes();
    for (std::size_t i = 0; i < bytes; ++i)
        m_bits[i] = static_cast<BYTE>(~m_bits[i]);
    return TRUE;
}

void DibStream::FlipRows(BOOL topFirst)
{
    if (!m_bits || !m_info)
        return;
    // A negative height marks rows stored top first. If the order is already the wanted one,
    // nothing moves.
    const bool isTopFirst = GetHeight() < 0;
    if (isTopFirst == (topFirst != FALSE))
        return;
    const LONG rowBytes = GetRowBytes();
    std::vector<BYTE> swap(rowBytes);
    // Swaps rows from both ends inwards; the middle row of an odd height stays in place.
    for (LONG a = 0, b = GetAbsHeight() - 1; a < b; ++a, --b) {
        BYTE* ra = m_bits + static_cast<std::size_t>(a) * rowBytes;
        BYTE* rb = m_bits + static_cast<std::size_t>(b) * rowBytes;
        std::memcpy(swap.data(), ra, rowBytes);
        std::memcpy(ra, rb, rowBytes);
        std::memcpy(rb, swap.data(), rowBytes);
    }
    // Has to go with the swap: rows and sign change together, so the picture looks the same and
    // only its storage order differs.
    m_info->bmiHeader.biHeight = -m_info->bmiHeader.biHeight;
}

BOOL DibStream::Roll(LONG dx, LONG dy)
{
    if (!m_bits || !m_info)
        return FALSE;
    const LONG width = GetWidth();
    const LONG height = GetAbsHeight();
    const int bits = GetBitCount();
    // Pixels are read from a copy because the loop overwrites rows that later rows still need as
    // their source.
    std::unique_ptr<DibStream> copy(Clone());
    if (!copy || !copy->m_bits)
        return FALSE;
    // In C++ the remainder takes the sign of the dividend, so width is added before the second
    // remainder. A dx of -3 at width 10 becomes 7, and any shift ends up between 0 and width - 1.
    const LONG sx = ((dx % width) + width) % width;
    const LONG sy = ((dy % height) + height) % height;
    for (LONG y = 0; y < height; ++y) {
        // A positive shift moves the picture down and right, so the source lies sy rows above and
        // sx pixels to the left, wrapping at the edges.
        const BYTE* src = copy->GetRowFromTop((y - sy + height) % height);
        BYTE* dst = GetRowFromTop(y);
        for (LONG x = 0; x < width; ++x)
            SetPixelValue(dst, x, bits, GetPixelValue(src, (x - sx + width) % width, bits));
    }
    return TRUE;
}

BOOL DibStream::ResizeCanvas(LONG width, LONG height, DWORD fill)
{
    // Changes the frame without scaling: the old picture stays centred, cropped where the new size
    // is smaller and bordered with fill where it is larger.
    if (!m_bits || !m_info || width <= 0 || height <= 0)
        return FALSE;
    const int bits = GetBitCount();
    const LONG signedHeight = GetHeight() < 0 ? -height : height;
    const std::uint64_t imageBytes = DibImageBytes(width, signedHeight, bits);
    if (imageBytes == 0)
        return FALSE;
    auto* out = static_cast<BYTE*>(AllocDibMemory(DibAllocKind::GlobalFixed, imageBytes));
    if (!out)
        return FALSE;
    // fill is a raw pixel value in the image's own depth, so up to 8 bits it is a palette index.
    // At 1 bit, any non-zero value selects index 1.
    DWORD pixel = 0;
    switch (bits) {
    case 1: pixel = fill ? 1 : 0; break;
    case 4: pixel = fill & 0x0F; break;
    case 8: pixel = fill & 0xFF; break;
    case 16: pixel = fill & 0xFFFF; break;
    case 24: pixel = fill & 0xFFFFFF; break;
    default: pixel = fill; break;
    }
    const std::size_t dstRowBytes = DibRowBytes(width, bits);
    for (LONG y = 0; y < height; ++y) {
        BYTE* row = out + static_cast<std::size_t>(y) * dstRowBytes;
        // Zeroes the row padding, which the pixel loop does not reach.
        std::memset(row, 0, dstRowBytes);
        for (LONG x = 0; x < width; ++x)
            SetPixelValue(row, x, bits, pixel);
    }
    const LONG oldWidth = GetWidth();
    const LONG oldHeight = GetAbsHeight();
    // On each axis at most one of the two offsets is non-zero. Growing from 10 to 15 puts the
    // picture at 2, leaving 2 pixels on the left and 3 on the right; shrinking from 15 to 10
    // starts reading at 2.
    const LONG dstX = width > oldWidth ? (width - oldWidth) / 2 : 0;
    const LONG srcX = width < oldWidth ? (oldWidth - width) / 2 : 0;
    const LONG dstY = height > oldHeight ? (height - oldHeight) / 2 : 0;
    const LONG srcY = height < oldHeight ? (oldHeight - height) / 2 : 0;
    const LONG copyWidth = std::min(width, oldWidth);
    const LONG copyHeight = std::min(height, oldHeight);
    for (LONG y = 0; y < copyHeight; ++y) {
        const BYTE* src = GetRowFromTop(srcY + y);
        // dstY + y counts from the top, while bottom-up images store the top row last: at height
        // 8, top row 0 is stored row 7.
        const LONG stored = signedHeight < 0 ? dstY + y : height - 1 - (dstY + y);
        BYTE* dst = out + static_cast<std::size_t>(stored) * dstRowBytes;
        for (LONG x = 0; x < copyWidth; ++x)
            SetPixelValue(dst, dstX + x, bits, GetPixelValue(src, srcX + x, bits));
    }
    // The new size goes into the header only after the copy, because the rows above are looked up
    // with the old one.
    BITMAPINFOHEADER& h = m_info->bmiHeader;
    h.biWidth = width;
    h.biHeight = signedHeight;
    h.biSizeImage = static_cast<DWORD>(imageBytes);
    AttachBits(out, DibAllocKind::GlobalFixed);
    return TRUE;
}

BOOL DibStream::SetAlpha(const DibStream& alpha)
{
    // Both images must have the same size, but their row order may differ, since rows are matched
    // from the top.
    if (!m_bits || !alpha.m_bits || GetBitCount() != 32 || alpha.GetBitCount() != 8
        || alpha.GetWidth() != GetWidth() || alpha.GetAbsHeight() != GetAbsHeight())
        return FALSE;
    for (LONG y = 0; y < GetAbsHeight(); ++y) {
        const BYTE* src = alpha.GetRowFromTop(y);
        BYTE* dst = GetRowFromTop(y);
        // The 8-bit pixel value itself becomes the alpha; the palette of that image plays no part.
        for (LONG x = 0; x < GetWidth(); ++x)
            dst[4 * x + 3] = src[x];
    }
    return TRUE;
}

DibStream* DibStream::ExtractAlpha() const
{
    if (!m_bits || GetBitCount() != 32)
        return nullptr;
    // The caller owns the returned stream; until release() the smart pointer deletes it if
    // Create() fails. Passing the signed height gives it the same row order as this image.
    auto alpha = std::make_unique<DibStream>();
    if (!alpha->Create(GetWidth(), GetHeight(), 8))
        return nullptr;
    for (LONG y = 0; y < GetAbsHeight(); ++y) {
        const BYTE* src = GetRowFromTop(y);
        BYTE* dst = alpha->GetRowFromTop(y);
        // Clears the padding of the 8-bit row, which the pixel loop leaves alone.
        std::memset(dst, 0, alpha->GetRowBytes());
        for (LONG x = 0; x < GetWidth(); ++x)
            dst[x] = src[4 * x + 3];
    }
    return alpha.release();
}
