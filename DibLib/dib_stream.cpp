/*
 * Manages the two blocks of a picture: allocating, adopting, copying, cropping and releasing them.
 * Each block carries its DibAllocKind, which decides how FreeDibMemory releases it, so pointer and
 * kind must change together. Sizes come from DibRowBytes and DibImageBytes, where 0 means refused.
 * Create and Assign empty the object first and store the new blocks only once they are complete,
 * so a failure leaves it empty. Pixel access goes through GetRowFromTop, which turns a row counted
 * from the top into its stored position.
 */
#include "DibLib/dib_stream.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

// Picture bytes must fit the header's 32-bit image size and the int
// arithmetic of callers that index rows; larger pictures are refused.
constexpr std::uint64_t kMaxImageBytes = 0x7FFFFFFF;

// Moveable blocks are released only when they were handed out as such, as
// the Windows heap refuses a handle it did not give.
struct MoveableRegistry {
    // Guards both sets, which all pictures of the process share even when they live on different
    // threads.
    std::mutex mutex;
    std::unordered_set<void*> local;
    std::unordered_set<void*> global;
};

MoveableRegistry& Moveables()
{
    static MoveableRegistry registry;
    return registry;
}

bool ValidBitCount(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Size of header plus colour table. A biClrUsed of 0 at up to 8 bits means a full table: 40 + 256
// * 4 = 1064 bytes for 8 bits. A non-zero count is used as it stands, also above 8 bits.
std::size_t HeaderBlockBytes(const BITMAPINFOHEADER& h)
{
    std::size_t colours = h.biClrUsed;
    if (colours == 0 && h.biBitCount <= 8)
        colours = std::size_t{1} << h.biBitCount;
    return sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD);
}

} // namespace

void* AllocDibMemory(DibAllocKind kind, std::size_t bytes)
{
    // malloc(0) may return null, which callers would take for a failed allocation.
    if (bytes == 0)
        bytes = 1;
    switch (kind) {
    case DibAllocKind::Heap:
    case DibAllocKind::LocalFixed:
    case DibAllocKind::GlobalFixed:
        return std::malloc(bytes);
    case DibAllocKind::LocalMoveable:
    case DibAllocKind::GlobalMoveable: {
        void* block = std::malloc(bytes);
        if (!block)
            return nullptr;
        auto& registry = Moveables();
        std::lock_guard lock(registry.mutex);
        (kind == DibAllocKind::LocalMoveable ? registry.local : registry.global).insert(block);
        return block;
    }
    default:
        return nullptr;
    }
}

void FreeDibMemory(DibAllocKind kind, void* block)
{
    if (!block)
        return;
    switch (kind) {
    case DibAllocKind::Heap:
    case DibAllocKind::LocalFixed:
    case DibAllocKind::GlobalFixed:
        std::free(block);
        return;
    case DibAllocKind::LocalMoveable:
    case DibAllocKind::GlobalMoveable: {
        auto& registry = Moveables();
        std::lock_guard lock(registry.mutex);
        auto& set = kind == DibAllocKind::LocalMoveable ? registry.local : registry.global;
        // A block missing from the set for its kind is left alone, so a moveable block must be
        // released with the same kind it was allocated with.
        if (set.erase(block))
            std::free(block);
        return;
    }
    default:
        return;
    }
}

std::uint64_t DibRowBytes(LONG width, int bitCount)
{
    if (width <= 0 || !ValidBitCount(bitCount))
        return 0;
    // Rounds up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, 16 bytes. The 64-bit arithmetic keeps wide rows from wrapping before the limit is
    // tested.
    const std::uint64_t row = ((static_cast<std::uint64_t>(bitCount) * width + 31) / 32) * 4;
    return row <= kMaxImageBytes ? row : 0;
}

std::uint64_t DibImageBytes(LONG width, LONG height, int bitCount)
{
    const std::uint64_t row = DibRowBytes(width, bitCount);
    // Widened before the negation, because the smallest LONG has no positive counterpart.
    const std::uint64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    if (row == 0 || rows == 0)
        return 0;
    const std::uint64_t total = row * rows;
    return total <= kMaxImageBytes ? total : 0;
}

BOOL InitBitmapInfoHeader(BITMAPINFOHEADER* h, LONG width, LONG height, int bitCount)
{
    if (!h || !ValidBitCount(bitCount))
        return FALSE;
    *h = BITMAPINFOHEADER{};
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = width;
    h->biHeight = height;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(bitCount);
    h->biCompression = BI_RGB;
    h->biSizeImage = static_cast<DWORD>(DibImageBytes(width, height, bitCount));
    h->biClrUsed = bitCount <= 8 ? (DWORD{1} << bitCount) : 0;
    return TRUE;
}

DibStream::DibStream() = default;

DibStream::~DibStream()
{
    Free();
}

void DibStream::FreeInfo()
{
    FreeDibMemory(m_infoKind, m_info);
    m_info = nullptr;
    m_infoKind = DibAllocKind::None;
}

void DibStream::FreeBits()
{
    FreeDibMemory(m_bitsKind, m_bits);
    m_bits = nullptr;
    m_bitsKind = DibAllocKind::None;
}

void DibStream::Free()
{
    FreeInfo();
    FreeBits();
}

// The old picture is gone even when this fails. The new pixel bytes are not cleared; the caller
// has to fill them.
BOOL DibStream::Create(LONG width, LONG height, int bitCount)
{
    Free();
    if (!ValidBitCount(bitCount))
        return FALSE;
    // Zero covers empty and oversized pictures alike, so both are refused before anything is
    // allocated.
    const std::uint64_t imageBytes = DibImageBytes(width, height, bitCount);
    if (imageBytes == 0)
        return FALSE;
    const int colours = bitCount <= 8 ? 1 << bitCount : 0;
    auto* info = static_cast<BITMAPINFO*>(AllocDibMemory(
        DibAllocKind::GlobalFixed, sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD)));
    if (!info)
        return FALSE;
    InitBitmapInfoHeader(&info->bmiHeader, width, height, bitCount);
    RGBQUAD* table = BitmapColors(info);
    if (bitCount == 1) {
        table[0] = RGBQUAD{0, 0, 0, 0};
        table[1] = RGBQUAD{255, 255, 255, 0};
    } else if (bitCount == 8) {
        for (int i = 0; i < 256; ++i) {
            const BYTE v = static_cast<BYTE>(i);
            table[i] = RGBQUAD{v, v, v, 0};
        }
    } else if (bitCount == 4) {
        // Callers fill the 16 entries; start from a grey ramp rather than garbage.
        for (int i = 0; i < 16; ++i) {
            // 15 * 17 = 255, so the ramp runs from black to full white.
            const BYTE v = static_cast<BYTE>(i * 17);
            table[i] = RGBQUAD{v, v, v, 0};
        }
    }
    auto* bits = static_cast<BYTE*>(AllocDibMemory(DibAllocKind::GlobalFixed, imageBytes));
    if (!bits) {
        FreeDibMemory(DibAllocKind::GlobalFixed, info);
        return FALSE;
    }
    m_info = info;
    m_infoKind = DibAllocKind::GlobalFixed;
    m_bits = bits;
    m_bitsKind = DibAllocKind::GlobalFixed;
    return TRUE;
}

// On success the object owns both blocks and releases them by the given kinds. On FALSE nothing
// was taken: the caller still owns its blocks and the current picture is unchanged.
BOOL DibStream::Attach(BITMAPINFO* header, DibAllocKind headerKind, BYTE* bits,
                       DibAllocKind bitsKind)
{
    if (!header || !bits)
        return FALSE;
    Free();
    m_info = header;
    m_infoKind = headerKind;
    m_bits = bits;
    m_bitsKind = bitsKind;
    return TRUE;
}

// Replaces the pixel block only. The header stays, so it has to describe the new rows already;
// null leaves a header without pixels.
BOOL DibStream::AttachBits(BYTE* bits, DibAllocKind kind)
{
    FreeBits();
    m_bits = bits;
    m_bitsKind = kind;
    return TRUE;
}

// Both arguments are copied and stay the caller's. They must not point into this object's own
// blocks, which are released first. Null bits are accepted and give a picture with a header only.
BOOL DibStream::Assign(const BITMAPINFO* header, const BYTE* bits)
{
    Free();
    if (!header)
        return FALSE;
    const std::size_t headerBytes = HeaderBlockBytes(header->bmiHeader);
    // The header's image size is taken first, so bits must hold at least that many bytes; the size
    // is computed only when the field is 0.
    std::size_t bitsBytes = header->bmiHeader.biSizeImage;
    if (bitsBytes == 0)
        bitsBytes = DibImageBytes(header->bmiHeader.biWidth, header->bmiHeader.biHeight,
                                  header->bmiHeader.biBitCount);
    auto* info = static_cast<BITMAPINFO*>(AllocDibMemory(DibAllocKind::GlobalFixed, headerBytes));
    if (!info)
        return FALSE;
    std::memcpy(info, header, headerBytes);
    BYTE* copy = nullptr;
    if (bits) {
        copy = static_cast<BYTE*>(AllocDibMemory(DibAllocKind::GlobalFixed, bitsBytes));
        if (!copy) {
            FreeDibMemory(DibAllocKind::GlobalFixed, info);
            return FALSE;
        }
        std::memcpy(copy, bits, bitsBytes);
    }
    m_info = info;
    m_infoKind = DibAllocKind::GlobalFixed;
    m_bits = copy;
    m_bitsKind = copy ? DibAllocKind::GlobalFixed : DibAllocKind::None;
    return TRUE;
}

// The copies are GlobalFixed whatever kinds the source has. The world extent and m_geoDefn are not
// copied and keep their defaults. On failure the unique_ptr releases what was built so far.
DibStream* DibStream::Clone() const
{
    auto clone = std::make_unique<DibStream>();
    if (m_info) {
        const std::size_t headerBytes = HeaderBlockBytes(m_info->bmiHeader);
        auto* info = static_cast<BITMAPINFO*>(AllocDibMemory(DibAllocKind::GlobalFixed, headerBytes));
        if (!info)
            return nullptr;
        std::memcpy(info, m_info, headerBytes);
        clone->m_info = info;
        clone->m_infoKind = DibAllocKind::GlobalFixed;
    }
    if (m_bits && m_info) {
        const std::size_t bytes = GetImageBytes();
        auto* bits = static_cast<BYTE*>(AllocDibMemory(DibAllocKind::GlobalFixed, bytes));
        if (!bits)
            return nullptr;
        std::memcpy(bits, m_bits, bytes);
        clone->m_bits = bits;
        clone->m_bitsKind = DibAllocKind::GlobalFixed;
    }
    return clone.release();
}

LONG DibStream::GetAbsHeight() const
{
    const LONG h = GetHeight();
    return h < 0 ? -h : h;
}

LONG DibStream::GetRowBytes() const
{
    if (!m_info)
        return 0;
    return static_cast<LONG>(DibRowBytes(m_info->bmiHeader.biWidth, m_info->bmiHeader.biBitCount));
}

int DibStream::GetColorCount() const
{
    if (!m_info)
        return 0;
    const BITMAPINFOHEADER& h = m_info->bmiHeader;
    // Returned as stored, so it can differ from the 2^bits entries the depth allows; callers that
    // index by depth limit it themselves.
    if (h.biClrUsed != 0)
        return static_cast<int>(h.biClrUsed);
    return h.biBitCount <= 8 ? 1 << h.biBitCount : 0;
}

std::size_t DibStream::GetImageBytes() const
{
    if (!m_info)
        return 0;
    const BITMAPINFOHEADER& h = m_info->bmiHeader;
    if (h.biSizeImage != 0)
        return h.biSizeImage;
    return DibImageBytes(h.biWidth, h.biHeight, h.biBitCount);
}

BYTE* DibStream::GetRowFromTop(LONG y) const
{
    if (!m_bits || !m_info)
        return nullptr;
    const LONG h = GetHeight();
    // With 100 rows stored bottom first, row 0 from the top is stored row 99. y is not
    // range-checked.
    const LONG stored = h < 0 ? y : h - 1 - y;
    return m_bits + static_cast<std::ptrdiff_t>(stored) * GetRowBytes();
}

// At 1 and 4 bits the byte is shared by several pixels, and the caller must pick out the bits: x =
// 10 at 1 bit is byte 1, mask 0x80 >> 2.
BYTE* DibStream::GetPixelAddress(LONG x, LONG y) const
{
    BYTE* row = GetRowFromTop(y);
    if (!row)
        return nullptr;
    switch (GetBitCount()) {
    case 1: return row + x / 8;
    case 4: return row + x / 2;
    case 8: return row + x;
    case 16: return row + 2 * static_cast<std::ptrdiff_t>(x);
    case 24: return row + 3 * static_cast<std::ptrdiff_t>(x);
    case 32: return row + 4 * static_cast<std::ptrdiff_t>(x);
    default: return nullptr;
    }
}

// dst sets the size of the part. It must have this picture's bit count, and the part must lie
// inside this picture; CopyRect ensures both.
BOOL DibStream::CopyRows(DibStream& dst, LONG x, LONG y) const
{
    const int bits = GetBitCount();
    const LONG width = dst.GetWidth();
    const LONG height = dst.GetAbsHeight();
    for (LONG row = 0; row < height; ++row) {
        const BYTE* src = GetRowFromTop(y + row);
        BYTE* out = dst.GetRowFromTop(row);
        if (bits == 1 && (x % 8) != 0) {
            // Pixels are merged in with |=, and Create leaves the rows unset, so the row must
            // start at zero.
            std::memset(out, 0, dst.GetRowBytes());
            for (LONG i = 0; i < width; ++i) {
                // With x = 3 the first pixel is read with mask 0x10 and written with 0x80; every
                // later one moves by the same offset.
                const LONG s = x + i;
                if (src[s / 8] & (0x80 >> (s % 8)))
                    out[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
            }
        } else if (bits == 4 && (x % 2) != 0) {
            std::memset(out, 0, dst.GetRowBytes());
            for (LONG i = 0; i < width; ++i) {
                const LONG s = x + i;
                const BYTE v = (s % 2) ? (src[s / 2] & 0x0F) : (src[s / 2] >> 4);
                out[i / 2] |= static_cast<BYTE>((i % 2) ? v : v << 4);
            }
        } else {
            // The start falls on a whole byte here, since unaligned 1-bit and 4-bit parts were
            // handled above. The length rounds up: 10 pixels of 1 bit take 2 bytes.
            const std::uint64_t startBit = static_cast<std::uint64_t>(x) * bits;
            const std::uint64_t bytes = (static_cast<std::uint64_t>(width) * bits + 7) / 8;
            std::memcpy(out, src + startBit / 8, bytes);
        }
    }
    return TRUE;
}

DibStream* DibStream::CopyRect(LONG x, LONG y, LONG width, LONG height) const
{
    if (!m_bits || !m_info || width <= 0 || height <= 0 || x < 0 || y < 0)
        return nullptr;
    // Summed in 64 bits so that a large x or width cannot wrap and pass the test.
    if (static_cast<std::int64_t>(x) + width > GetWidth()
        || static_cast<std::int64_t>(y) + height > GetAbsHeight())
        return nullptr;
    auto copy = std::make_unique<DibStream>();
    if (!copy->Create(width, height, GetBitCount()))
        return nullptr;
    // The copy has a full table while the source's may be shorter or longer. With 16 source
    // colours at 8 bits, entries 16 to 255 keep the greys from Create.
    const int colours = std::min(GetColorCount(), copy->GetColorCount());
    if (GetBitCount() <= 8 && colours > 0)
        std::memcpy(copy->GetColors(), GetColors(), colours * sizeof(RGBQUAD));
    CopyRows(*copy, x, y);
    return copy.release();
}

// Works on a copy first, so a refused rectangle leaves the picture as it was. The header block is
// edited in place and keeps its colour table and kind.
BOOL DibStream::Crop(LONG x, LONG y, LONG width, LONG height)
{
    std::unique_ptr<DibStream> part(CopyRect(x, y, width, height));
    if (!part)
        return FALSE;
    BITMAPINFOHEADER& h = m_info->bmiHeader;
    h.biWidth = width;
    // CopyRect returns rows bottom first, so the height becomes positive even if it was negative
    // before.
    h.biHeight = height;
    // GetImageBytes prefers this field; the old, larger value would make Clone read past the new
    // block.
    h.biSizeImage = static_cast<DWORD>(part->GetImageBytes());
    BYTE* bits = part->m_bits;
    // Taken away from part before it is destroyed, or its destructor would release the rows this
    // object now owns.
    part->m_bits = nullptr;
    part->m_bitsKind = DibAllocKind::None;
    AttachBits(bits, DibAllocKind::GlobalFixed);
    return TRUE;
}

QList<QRgb> DibStream::CreatePalette() const
{
    QList<QRgb> palette;
    if (!m_info || GetBitCount() > 8)
        return palette;
    const int count = GetColorCount();
    const RGBQUAD* table = GetColors();
    palette.reserve(count);
    for (int i = 0; i < count; ++i)
        palette.append(qRgb(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue));
    return palette;
}

void DibStream::SetGreyPalette()
{
    if (!m_info)
        return;
    RGBQUAD* table = GetColors();
    const int bits = GetBitCount();
    if (bits != 1 && bits != 4 && bits != 8)
        return;
    // A short colour table is filled only as far as it reaches.
    const int entries = std::min(1 << bits, GetColorCount());
    // Spreads the greys over 0 to 255: the step is 255 for 1 bit, 17 for 4 bits and 1 for 8 bits.
    const int step = 255 / ((1 << bits) - 1);
    for (int i = 0; i < entries; ++i) {
        const BYTE v = static_cast<BYTE>(i * step);
        table[i] = RGBQUAD{v, v, v, 0};
    }
}
