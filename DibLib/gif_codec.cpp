/*
 * Turns the start of a GIF file, up to its first image, into a GifFileRecord, writes a record back
 * to a file, and carries pictures between records and a DibStream. All reading ends in
 * ParseStream, whose `decode` flag decides whether ReadImage expands the pixels; the data's length
 * is weighed against the claimed size before pixel memory is taken. Between file and DIB the
 * pixels pass through a top-down array of one byte each, and RowOrder maps it to and from the
 * interlaced order. A failed step gives up the whole record, so callers get a complete one or
 * none.
 */
#include "DibLib/gif_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/gif_lzw_coder.h"
#include "DibLib/image_file_reader.h"
#include "DibLib/image_file_writer.h"

#include <cstring>

namespace {

// Byte input that remembers running out: a GIF read that needs a byte the
// file does not have fails as a whole.
class GifInput {
public:
    explicit GifInput(std::FILE* file) : m_file(file) {}

    // Returns 0 past the end as well as for a real zero byte, so a caller to whom zero means
    // something must ask Short() first.
    int Byte()
    {
        const int c = std::fgetc(m_file);
        if (c == EOF) {
            m_short = true;
            return 0;
        }
        return c;
    }
    int Word()
    {
        // The low byte is read in its own statement because C++ does not fix the order in which
        // the operands of | are evaluated; bytes 0x40 0x01 give 0x140, or 320.
        const int low = Byte();
        return low | (Byte() << 8);
    }
    bool Bytes(BYTE* dst, std::size_t n)
    {
        if (std::fread(dst, 1, n, m_file) != n)
            m_short = true;
        // Also false when an earlier read ran short, since the flag is never reset.
        return !m_short;
    }
    bool Short() const { return m_short; }

private:
    std::FILE* m_file;
    bool m_short = false;
};

bool ReadColourTable(GifInput& in, int depth, GifColorTable& table)
{
    table.entries.resize(std::size_t{1} << depth);
    for (DWORD& entry : table.entries) {
        BYTE rgb[3];
        if (!in.Bytes(rgb, 3))
            return false;
        entry = (DWORD{rgb[0]} << 16) | (DWORD{rgb[1]} << 8) | rgb[2];
    }
    return true;
}

// Joins the sub-blocks into one run of bytes, as LZW codes may straddle their borders: lengths
// 255, 255, 10, 0 give 520 bytes.
bool ReadSubBlocks(GifInput& in, std::vector<BYTE>& data)
{
    for (;;) {
        const int length = in.Byte();
        // Has to come before the zero test: the 0 that Byte() returns at the end of the file would
        // otherwise pass for the terminator.
        if (in.Short())
            return false;
        if (length == 0)
            return true;
        const std::size_t at = data.size();
        data.resize(at + length);
        if (!in.Bytes(data.data() + at, length))
            return false;
    }
}

// Stream row k of an interlaced image: passes from rows 0, 4, 2, 1 by 8, 8, 4, 2.
std::vector<int> RowOrder(int height, bool interlace)
{
    // For a height of 10 the interlaced order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    std::vector<int> order;
    order.reserve(height);
    if (!interlace) {
        for (int y = 0; y < height; ++y)
            order.push_back(y);
        return order;
    }
    static const int start[4] = {0, 4, 2, 1};
    static const int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            order.push_back(y);
    return order;
}

// Whether image data of `dataBytes` may stand for `pixels`: LZW alone lets
// a few megabytes claim gigabytes (a full table yields 4096 pixels a code),
// so beyond a picture of the screen limit the data is held to the expansion
// the other readers allow deflate.
bool DataCanFill(std::uint64_t pixels, std::uint64_t dataBytes, int minCodeSize)
{
    // The k-th code after a clear yields at most k pixels, and never more
    // than 4096; codes are at least minCodeSize + 1 bits long.
    const std::uint64_t codes = dataBytes * 8 / (static_cast<std::uint64_t>(minCodeSize) + 1) + 1;
    // The triangular sum is the tighter bound for short data. With 100 bytes and a minimum code
    // size of 8, `codes` is 800 / 9 + 1 = 89, which allows 89 * 90 / 2 = 4005 pixels, so a 64 by
    // 64 image is refused.
    if (pixels > std::min(codes * 4096, codes * (codes + 1) / 2))
        return false;
    return pixels <= kGifScreenPixelLimit || pixels <= kGifDataExpansion * (dataBytes + 1);
}

// The image descriptor and its data; the pixels are decoded only with
// `decode`, so that a size probe costs no more than reading the file.
std::unique_ptr<GifImageBlock> ReadImage(GifInput& in, bool decode)
{
    auto image = std::make_unique<GifImageBlock>();
    image->left = in.Word();
    image->top = in.Word();
    image->width = in.Word();
    image->height = in.Word();
    const int packed = in.Byte();
    image->localTable = (packed & 0x80) != 0;
    image->interlace = (packed & 0x40) != 0;
    image->sorted = (packed & 0x20) != 0;
    image->reserved = (packed & 0x10) != 0;
    image->tableDepth = (packed & 7) + 1;
    // One test covers all the fields above, because the flag stays set after the first missing
    // byte.
    if (in.Short())
        return nullptr;
    if (image->localTable && !ReadColourTable(in, image->tableDepth, image->colorTable))
        return nullptr;
    const int minCodeSize = in.Byte();
    std::vector<BYTE> data;
    if (in.Short() || !ReadSubBlocks(in, data))
        return nullptr;
    const std::uint64_t pixels = static_cast<std::uint64_t>(image->width) * image->height;
    // Runs before the pixel buffers are allocated, which would otherwise be as large as the
    // descriptor claims.
    if (!DataCanFill(pixels, data.size(), minCodeSize))
        return nullptr;
    // The sub-blocks have been read by now, so a size probe still notices a truncated file;
    // `pixels` stays empty.
    if (!decode)
        return image;
    if (!image->interlace) {
        // An early end code also counts as Complete, and the pixels it leaves out keep index 0
        // from this fill.
        image->pixels.assign(pixels, 0);
        return GifLzwDecode(data, minCodeSize, image->pixels) == GifLzwResult::Complete ? std::move(image) : nullptr;
    }
    // Interlaced data decodes in stream order, so it needs a second buffer before its rows can be
    // put in place.
    std::vector<BYTE> stream(pixels, 0);
    if (GifLzwDecode(data, minCodeSize, stream) != GifLzwResult::Complete)
        return nullptr;
    image->pixels.assign(pixels, 0);
    const std::vector<int> order = RowOrder(image->height, image->interlace);
    // Stream row k belongs at picture row order[k]; with a height of 10, stream row 1 lands on
    // picture row 8.
    for (int k = 0; k < image->height && image->width > 0; ++k)
        std::memcpy(image->pixels.data() + static_cast<std::size_t>(order[k]) * image->width,
                    stream.data() + static_cast<std::size_t>(k) * image->width, image->width);
    return image;
}

void PutWord(std::vector<BYTE>& out, int v)
{
    out.push_back(static_cast<BYTE>(v & 0xFF));
    out.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
}

void PutColourTable(std::vector<BYTE>& out, const GifColorTable& table, int depth)
{
    const std::size_t entries = std::size_t{1} << depth;
    for (std::size_t i = 0; i < entries; ++i) {
        // Missing entries are written as black: a reader derives the table's length from the
        // depth, so a shorter table would shift all that follows.
        const DWORD c = i < table.entries.size() ? table.entries[i] : 0;
        out.insert(out.end(), {static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c)});
    }
}

// A picture takes the screen's size however few bytes the file holds; its
// first frame's data bounds what it can fill, so a screen larger than that
// frame must stay within the stated limit.
std::unique_ptr<GifFileRecord> WithinReach(std::unique_ptr<GifFileRecord> record)
{
    const GifScreenInfo& screen = record->screen;
    const std::uint64_t pixels = static_cast<std::uint64_t>(screen.width) * screen.height;
    if (pixels <= kGifScreenPixelLimit)
        return record;
    // Compares areas only; ReadGifDib checks where the image lies. A record with no image cannot
    // back a screen over the limit and is refused.
    const GifImageBlock* image = record->FirstImage();
    if (image && static_cast<std::uint64_t>(image->width) * image->height >= pixels)
        return record;
    return nullptr;
}

std::unique_ptr<GifFileRecord> ParseStream(std::FILE* file, bool decode)
{
    if (!file)
        return nullptr;
    GifInput in(file);
    auto record = std::make_unique<GifFileRecord>();
    BYTE signature[6];
    // Only the first three bytes are checked; the version is kept as found, and WriteGifStream
    // writes it back.
    if (!in.Bytes(signature, 6) || std::memcmp(signature, "GIF", 3) != 0)
        return nullptr;
    std::memcpy(record->signature, signature, 6);
    record->signature[6] = '\0';
    GifScreenInfo& screen = record->screen;
    screen.width = in.Word();
    screen.height = in.Word();
    const int packed = in.Byte();
    screen.hasColorTable = (packed & 0x80) != 0;
    screen.colorResolution = ((packed >> 4) & 7) + 1;
    screen.sorted = (packed & 0x08) != 0;
    screen.tableDepth = (packed & 7) + 1;
    screen.background = in.Byte();
    screen.aspect = in.Byte();
    if (in.Short())
        return nullptr;
    if (screen.hasColorTable && !ReadColourTable(in, screen.tableDepth, screen.colorTable))
        return nullptr;

    // Extensions are collected until the first image. Any other introducer, the trailer 0x3B
    // included, ends the parse without an error, so the record may hold no image at all.
    for (;;) {
        const int introducer = in.Byte();
        if (in.Short())
            return nullptr;
        if (introducer == 0x21) {
            GifBlockEntry entry;
            entry.introducer = 0x21;
            entry.extension = std::make_unique<GifExtensionBlock>();
            entry.extension->label = in.Byte();
            // Sub-blocks stay separate here, unlike in ReadSubBlocks, so that WriteGifStream can
            // reproduce their lengths.
            for (;;) {
                const int length = in.Byte();
                if (in.Short())
                    return nullptr;
                if (length == 0)
                    break;
                std::vector<BYTE> sub(length);
                if (!in.Bytes(sub.data(), sub.size()))
                    return nullptr;
                entry.extension->subBlocks.push_back(std::move(sub));
            }
            record->blocks.push_back(std::move(entry));
        } else if (introducer == 0x2C) {
            GifBlockEntry entry;
            entry.introducer = 0x2C;
            entry.image = ReadImage(in, decode);
            if (!entry.image)
                return nullptr;
            record->blocks.push_back(std::move(entry));
            return WithinReach(std::move(record)); // only the first image is read
        } else {
            return WithinReach(std::move(record));
        }
    }
}

std::unique_ptr<GifFileRecord> ParsePath(const char* path, bool decode)
{
    if (!path)
        return nullptr;
    ImageFileReader in(path);
    if (!in.IsOpen())
        return nullptr;
    // The record holds its own copies of what was read, so it may outlive `in`.
    return ParseStream(in.File(), decode);
}

} // namespace

const GifImageBlock* GifFileRecord::FirstImage() const
{
    for (const GifBlockEntry& block : blocks) {
        if (block.image)
            return block.image.get();
    }
    return nullptr;
}

std::unique_ptr<GifFileRecord> ReadGifStream(std::FILE* file)
{
    return ParseStream(file, true);
}

// Assembles the whole file in memory and hands it over in one fwrite. Each image must have its
// width × height pixels filled in, as the rows are copied from them without a check.
bool WriteGifStream(std::FILE* file, const GifFileRecord& record)
{
    std::vector<BYTE> out;
    out.insert(out.end(), record.signature, record.signature + 6);
    const GifScreenInfo& screen = record.screen;
    PutWord(out, screen.width);
    PutWord(out, screen.height);
    // Resolution and depth are stored less one: an unsorted 256-entry table with resolution 8
    // gives 0x80 | 0x70 | 0x07 = 0xF7.
    out.push_back(static_cast<BYTE>((screen.hasColorTable ? 0x80 : 0) | ((screen.colorResolution - 1) & 7) << 4
                                    | (screen.sorted ? 0x08 : 0) | ((screen.tableDepth - 1) & 7)));
    out.push_back(static_cast<BYTE>(screen.background));
    out.push_back(static_cast<BYTE>(screen.aspect));
    if (screen.hasColorTable)
        PutColourTable(out, screen.colorTable, screen.tableDepth);
    for (const GifBlockEntry& block : record.blocks) {
        out.push_back(block.introducer);
        if (block.image) {
            const GifImageBlock& image = *block.image;
            PutWord(out, image.left);
            PutWord(out, image.top);
            PutWord(out, image.width);
            PutWord(out, image.height);
            out.push_back(static_cast<BYTE>((image.localTable ? 0x80 : 0) | (image.interlace ? 0x40 : 0)
                                            | (image.sorted ? 0x20 : 0) | (image.reserved ? 0x10 : 0)
                                            | ((image.tableDepth - 1) & 7)));
            if (image.localTable)
                PutColourTable(out, image.colorTable, image.tableDepth);
            // A depth of 1 still codes with 2, the smallest size GifLzwEncode accepts.
            const int minCodeSize = std::max(image.tableDepth, 2);
            out.push_back(static_cast<BYTE>(minCodeSize));
            std::vector<BYTE> stream;
            stream.reserve(image.pixels.size());
            // The reverse of the row copy in ReadImage: picture rows are gathered in the order in
            // which the file stores them.
            for (int y : RowOrder(image.height, image.interlace))
                stream.insert(stream.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width,
                              image.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * image.width);
            const std::vector<BYTE> data = GifLzwEncode(stream, minCodeSize);
            out.insert(out.end(), data.begin(), data.end());
        } else if (block.extension) {
            out.push_back(static_cast<BYTE>(block.extension->label));
            for (const auto& sub : block.extension->subBlocks) {
                // Each sub-block must hold 1 to 255 bytes: the length has one byte, and a zero
                // would end the list early.
                out.push_back(static_cast<BYTE>(sub.size()));
                out.insert(out.end(), sub.begin(), sub.end());
            }
            out.push_back(0);
        }
    }
    out.push_back(0x3B);
    return std::fwrite(out.data(), 1, out.size(), file) == out.size();
}

// Reports the logical screen rather than the image, and 8 bits whatever the table's depth, because
// ReadGifDib creates just such a bitmap. Each output may be null, and none is written on failure.
BOOL GetGifInfo(const char* path, int* width, int* height, int* bitCount)
{
    const std::unique_ptr<GifFileRecord> record = ParsePath(path, false);
    if (!record)
        return FALSE;
    if (width)
        *width = record->screen.width;
    if (height)
        *height = record->screen.height;
    if (bitCount)
        *bitCount = 8;
    return TRUE;
}

BOOL ReadGifDib(const char* path, DibStream* dib, ImageProgressFn, std::int32_t)
{
    if (!dib)
        return FALSE;
    const std::unique_ptr<GifFileRecord> record = ParsePath(path, true);
    if (!record)
        return FALSE;
    const GifImageBlock* image = record->FirstImage();
    const GifScreenInfo& screen = record->screen;
    // Each sum is at most 131070, well within an int. The test precedes Create, so a refusal here
    // leaves `dib` untouched.
    if (!image || image->left + image->width > screen.width || image->top + image->height > screen.height)
        return FALSE;
    if (!dib->Create(screen.width, screen.height, 8))
        return FALSE;
    // Pixels that the image rows do not reach keep index 0.
    std::memset(dib->GetBits(), 0, dib->GetImageBytes());
    // The screen's table, or the image's own when the screen has none.
    const GifColorTable* table = screen.hasColorTable ? &screen.colorTable
        : image->localTable                           ? &image->colorTable
                                                      : nullptr;
    if (table) {
        RGBQUAD* colours = dib->GetColors();
        const std::size_t count = std::min<std::size_t>(table->entries.size(), 256);
        for (std::size_t i = 0; i < count; ++i) {
            const DWORD c = table->entries[i];
            // RGBQUAD lists blue first: 0xFF8000 becomes blue 0x00, green 0x80, red 0xFF.
            colours[i] = RGBQUAD{static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16), 0};
        }
    }
    // Goes row by row because `pixels` has no padding, while DIB rows are padded to four bytes.
    for (int y = 0; y < image->height && image->width > 0; ++y)
        std::memcpy(dib->GetRowFromTop(y), image->pixels.data() + static_cast<std::size_t>(y) * image->width,
                    image->width);
    return TRUE;
}

// Unsuitable bitmaps are refused before the writer is opened, and a failed write returns without
// Commit.
BOOL WriteGifDib(const char* path, DibStream* dib, ImageProgressFn, std::int32_t)
{
    if (!path || !dib || !dib->GetBits())
        return FALSE;
    const int bits = dib->GetBitCount();
    if (bits != 1 && bits != 4 && bits != 8)
        return FALSE;
    const LONG width = dib->GetWidth();
    const LONG height = dib->GetAbsHeight();
    if (width > 0xFFFF || height > 0xFFFF)
        return FALSE;
    ImageFileWriter out(path);
    if (!out.IsOpen())
        return FALSE;

    GifFileRecord record;
    GifScreenInfo& screen = record.screen;
    screen.width = width;
    screen.height = height;
    screen.hasColorTable = true;
    screen.colorResolution = 8;
    screen.tableDepth = 8;
    // Colours the DIB lacks stay black in the 256-entry table.
    screen.colorTable.entries.assign(256, 0);
    const int colours = std::min(dib->GetColorCount(), 256);
    const RGBQUAD* table = dib->GetColors();
    for (int i = 0; i < colours; ++i)
        screen.colorTable.entries[i] = (DWORD{table[i].rgbRed} << 16) | (DWORD{table[i].rgbGreen} << 8) | table[i].rgbBlue;

    GifBlockEntry entry;
    entry.introducer = 0x2C;
    entry.image = std::make_unique<GifImageBlock>();
    GifImageBlock& image = *entry.image;
    image.width = width;
    image.height = height;
    image.interlace = true;
    // There is no local table, yet this depth matters: WriteGifStream derives the LZW code size
    // from it, and 8 leaves room for every byte value.
    image.tableDepth = 8;
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (LONG y = 0; y < height; ++y) {
        const BYTE* row = dib->GetRowFromTop(y);
        BYTE* dst = image.pixels.data() + static_cast<std::size_t>(y) * width;
        // Unpacks each pixel to one byte, leftmost pixel in the highest bits. At x = 3 a 4-bit row
        // gives the low half of byte 1; at x = 10 a 1-bit row gives bit 5 of byte 1.
        for (LONG x = 0; x < width; ++x) {
            if (bits == 8)
                dst[x] = row[x];
            else if (bits == 4)
                dst[x] = (x & 1) ? (row[x / 2] & 15) : (row[x / 2] >> 4);
            else
                dst[x] = (row[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    record.blocks.push_back(std::move(entry));
    if (!WriteGifStream(out.File(), record))
        return FALSE;
    return out.Commit() ? TRUE : FALSE;
}
