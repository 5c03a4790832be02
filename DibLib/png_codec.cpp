/*
 * Moves pictures between PNG files and DibStream through libpng. The entry points keep the file
 * object, the libpng structs and the row pointers in their own frames and call QueryPng, DecodePng
 * or EncodePng, which set the jump target and run the libpng steps. A libpng error there comes
 * back as false, and the keepers then free the structs. SetUpRead serves both the size query and
 * the decoder, so the layout reported is the one a read creates.
 */
#include "DibLib/png_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/image_file_reader.h"
#include "DibLib/image_file_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// libpng reports errors by longjmp to the set-up below; everything that
// needs a destructor lives in the callers' frames, outside the jump.
void PngError(png_structp png, png_const_charp)
{
    // libpng requires that this handler does not return. The value 1 makes setjmp return non-zero,
    // which its callers turn into false.
    png_longjmp(png, 1);
}

// An empty handler in place of a null one keeps libpng from printing warnings to stderr.
void PngWarning(png_structp, png_const_charp) {}

// Four 2-bit palette indices a byte become two 4-bit ones, expanded in place
// from the end of the row.
void ExpandTwoBitIndices(png_structp, png_row_infop row, png_bytep data)
{
    if (row->bit_depth != 2 || row->channels != 1)
        return;
    const png_uint_32 width = row->width;
    // The result is longer than the source, so the loop runs backwards: byte j is built from
    // source byte j / 2, which no later step has overwritten yet. Five pixels 1 2 3 0 2, stored as
    // 6C 80, become 12 30 20.
    for (png_uint_32 j = (width + 1) / 2; j-- > 0;) {
        const png_uint_32 a = 2 * j;
        const png_uint_32 b = a + 1;
        const int pa = (data[a / 4] >> (6 - 2 * (a % 4))) & 3;
        // An odd width leaves the low half of the last byte without a pixel; it is set to 0.
        const int pb = b < width ? (data[b / 4] >> (6 - 2 * (b % 4))) & 3 : 0;
        data[j] = static_cast<png_byte>((pa << 4) | pb);
    }
    row->bit_depth = 4;
    row->pixel_depth = 4;
    row->rowbytes = (width + 1) / 2;
}

// The picture as it comes out of the transformations, not as the file header states it: a 16-bit
// grey file has bitsPerPixel 24 and palette false.
struct PngLayout {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitsPerPixel = 0;
    bool palette = false;
};

// Header and transformations shared by the size query and the reader; with
// the file's size, an image its data could not fill is refused first.
bool SetUpRead(png_structp png, png_infop info, PngLayout& layout, std::uint64_t fileBytes = 0)
{
    png_read_info(png, info);
    // The test needs the header but must come before the picture is allocated. With fileBytes 0 it
    // is skipped, as in QueryPng, which creates no picture.
    if (fileBytes && !PngFileCanHoldImage(png, info, fileBytes))
        return false;
    int depth = png_get_bit_depth(png, info);
    int type = png_get_color_type(png, info);
    if (type & PNG_COLOR_MASK_ALPHA) {
        png_set_strip_alpha(png);
        // With the alpha bit cleared, grey with alpha takes the grey branch below and RGB with
        // alpha the RGB one.
        type &= ~PNG_COLOR_MASK_ALPHA;
    }
    if (type == PNG_COLOR_TYPE_GRAY) {
        // A 2-bit grey file is widened like the other grey depths.
        if (depth < 8)
            png_set_expand(png);
        // The three samples come out equal, so no change to blue-first order is needed here.
        png_set_gray_to_rgb(png);
    } else if (type == PNG_COLOR_TYPE_RGB) {
        // PNG stores red first, the DIB blue first.
        png_set_bgr(png);
    } else if (type == PNG_COLOR_TYPE_PALETTE && depth == 2) {
        png_set_read_user_transform_fn(png, ExpandTwoBitIndices);
        // Announces 4 bits and one channel, so that libpng allows for the longer rows the callback
        // produces.
        png_set_user_transform_info(png, nullptr, 4, 1);
    }
    if (depth == 16)
        png_set_strip_16(png);
    // Applies the transformations chosen above to the info struct, so they must all be set before
    // it, and depth and type are read again after it.
    png_read_update_info(png, info);
    depth = png_get_bit_depth(png, info);
    type = png_get_color_type(png, info);
    layout.width = png_get_image_width(png, info);
    layout.height = png_get_image_height(png, info);
    layout.palette = type == PNG_COLOR_TYPE_PALETTE;
    layout.bitsPerPixel = png_get_channels(png, info) * depth;
    if (layout.palette && depth == 2)
        layout.bitsPerPixel = 4;
    return true;
}

bool QueryPng(png_structp png, png_infop info, PngLayout& layout)
{
    // The frame that calls setjmp must still be active when libpng jumps, so this cannot move into
    // a helper that returns.
    if (setjmp(png_jmpbuf(png)))
        return false;
    return SetUpRead(png, info, layout);
}

bool DecodePng(png_structp png, png_infop info, png_infop end, std::uint64_t fileBytes, DibStream* dib,
               std::vector<png_bytep>& rows)
{
    // After a jump only the return runs; locals changed since setjmp could have indeterminate
    // values and must not be used here.
    if (setjmp(png_jmpbuf(png)))
        return false;
    PngLayout layout;
    if (!SetUpRead(png, info, layout, fileBytes))
        return false;
    // Keeps the casts to LONG from turning negative.
    if (layout.width > 0x7FFFFFFF || layout.height > 0x7FFFFFFF)
        return false;
    const LONG width = static_cast<LONG>(layout.width);
    const LONG height = static_cast<LONG>(layout.height);
    if (layout.palette) {
        if (!dib->Create(width, height, layout.bitsPerPixel))
            return false;
        png_colorp palette = nullptr;
        int entries = 0;
        if (png_get_PLTE(png, info, &palette, &entries) == PNG_INFO_PLTE) {
            // A file may list more colours than indices of this depth can reach, for example more
            // than 16 at 4 bits.
            const int count = std::min(entries, 1 << layout.bitsPerPixel);
            RGBQUAD* table = dib->GetColors();
            for (int i = 0; i < count; ++i)
                table[i] = RGBQUAD{palette[i].blue, palette[i].green, palette[i].red, 0};
            // A short palette says how many colours the picture has.
            if (count > 0 && count < (1 << layout.bitsPerPixel))
                dib->GetHeader()->biClrUsed = static_cast<DWORD>(count);
        }
    } else if (layout.bitsPerPixel > 8) {
        if (!dib->Create(width, height, layout.bitsPerPixel))
            return false;
    } else {
        return false;
    }
    // libpng writes a whole row through each pointer, so a longer row would run past the stored
    // one.
    if (png_get_rowbytes(png, info) > static_cast<png_size_t>(dib->GetRowBytes()))
        return false;
    rows.resize(layout.height);
    for (LONG y = 0; y < height; ++y)
        rows[y] = dib->GetRowFromTop(y);
    // Takes all row pointers at once because an interlaced file visits the rows in several passes.
    png_read_image(png, rows.data());
    // Reads on to the closing chunk, so a file that breaks off after its last row still fails.
    png_read_end(png, end);
    return true;
}

// Expects a picture prepared by WritePngDib: 24 and 32-bit pixels already red first, and no 16-bit
// picture, which would fall into the palette case with an invalid depth.
bool EncodePng(png_structp png, png_infop info, const DibStream& dib, std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const int bits = dib.GetBitCount();
    const LONG width = dib.GetWidth();
    const LONG height = dib.GetAbsHeight();
    int type = PNG_COLOR_TYPE_PALETTE;
    int depth = bits;
    if (bits == 24) {
        type = PNG_COLOR_TYPE_RGB;
        depth = 8;
    } else if (bits == 32) {
        type = PNG_COLOR_TYPE_RGB_ALPHA;
        depth = 8;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
                 type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    if (type == PNG_COLOR_TYPE_PALETTE) {
        // A PNG palette holds at most 2^depth entries.
        const int count = std::min(dib.GetColorCount(), 1 << bits);
        const RGBQUAD* table = dib.GetColors();
        for (int i = 0; i < count; ++i)
            palette[i] = png_color{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue};
        png_set_PLTE(png, info, palette, count);
    }
    png_write_info(png, info);
    rows.resize(height);
    for (LONG y = 0; y < height; ++y)
        rows[y] = dib.GetRowFromTop(y);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    return true;
}

// Frees what OpenPng created, also after a partial failure, since libpng accepts null members
// here. It is declared after the file object in the entry points and so is destroyed before it.
struct PngReadKeeper {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop end = nullptr;
    ~PngReadKeeper() { png_destroy_read_struct(&png, &info, &end); }
};

struct PngWriteKeeper {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteKeeper() { png_destroy_write_struct(&png, &info); }
};

// On false the keeper may already hold some of the structs; its destructor releases them.
bool OpenPng(ImageFileReader& in, PngReadKeeper& keeper)
{
    if (!in.IsOpen())
        return false;
    keeper.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!keeper.png)
        return false;
    keeper.info = png_create_info_struct(keeper.png);
    keeper.end = png_create_info_struct(keeper.png);
    if (!keeper.info || !keeper.end)
        return false;
    // Has to precede the first chunk read, which happens in SetUpRead.
    LimitPngRead(keeper.png);
    png_init_io(keeper.png, in.File());
    return true;
}

} // namespace

namespace {

// libpng's size check of an ancillary chunk is a benign error, which reading
// turns into a warning before it allocates and clears the declared size
// anyway; no allocation libpng makes for a picture within the side limit
// comes near this.
constexpr png_alloc_size_t kPngAllocationLimit = 32 * 1024 * 1024;

// The limit applies to each request, not to their sum. A null return reaches libpng as an ordinary
// failed allocation.
png_voidp LimitedMalloc(png_structp, png_alloc_size_t bytes)
{
    return bytes <= kPngAllocationLimit ? std::malloc(bytes) : nullptr;
}

void LimitedFree(png_structp, png_voidp memory)
{
    std::free(memory);
}

} // namespace

void LimitPngRead(png_structp png)
{
    // Texts, colour profiles and palettes of real files stay far below.
    constexpr png_alloc_size_t kChunkBytes = 8 * 1024 * 1024;
    // At this width a row of four 16-bit samples a pixel takes 8,000,000 bytes, well within
    // kPngAllocationLimit.
    constexpr png_uint_32 kSideLimit = 1000000;
    constexpr png_uint_32 kAncillaryChunks = 1000;
    // The structs already exist at this point, allocated by libpng's default malloc, and will be
    // released through LimitedFree. The pair must therefore stay malloc and free.
    png_set_mem_fn(png, nullptr, LimitedMalloc, LimitedFree);
    png_set_chunk_malloc_max(png, kChunkBytes);
    png_set_user_limits(png, kSideLimit, kSideLimit);
    png_set_chunk_cache_max(png, kAncillaryChunks);
}

// Must run before png_read_update_info, while depth and channels are still those of the file. A
// 1000 by 1000 picture of 24 bits needs 1000 * 3001 = 3,001,000 raw bytes, so a file of 2,907
// bytes passes and one of 2,906 is refused.
bool PngFileCanHoldImage(png_structp png, png_infop info, std::uint64_t fileBytes)
{
    constexpr std::uint64_t kDeflateExpansion = 1032;
    const std::uint64_t height = png_get_image_height(png, info);
    const std::uint64_t width = png_get_image_width(png, info);
    const std::uint64_t bits = static_cast<std::uint64_t>(png_get_bit_depth(png, info)) * png_get_channels(png, info);
    // One filter byte a row; interlaced passes add a little more, which the
    // slack of a whole file's worth covers.
    const std::uint64_t rawBytes = height * ((width * bits + 7) / 8 + 1);
    return rawBytes <= kDeflateExpansion * (fileBytes + 1);
}

// Each output pointer may be null, and none is written on failure. The bit count is that of the
// picture ReadPngDib would create, not that of the file.
BOOL GetPngInfo(const char* path, int* width, int* height, int* bitCount)
{
    ImageFileReader in(path);
    PngReadKeeper keeper;
    PngLayout layout;
    if (!OpenPng(in, keeper) || !QueryPng(keeper.png, keeper.info, layout))
        return FALSE;
    if (width)
        *width = static_cast<int>(layout.width);
    if (height)
        *height = static_cast<int>(layout.height);
    if (bitCount)
        *bitCount = layout.bitsPerPixel;
    return TRUE;
}

BOOL ReadPngDib(const char* path, DibStream* dib, ImageProgressFn, std::int32_t)
{
    if (!dib)
        return FALSE;
    ImageFileReader in(path);
    PngReadKeeper keeper;
    std::vector<png_bytep> rows;
    if (!OpenPng(in, keeper))
        return FALSE;
    // The file size lets SetUpRead refuse an impossible header before Create allocates the
    // picture.
    return DecodePng(keeper.png, keeper.info, keeper.end, in.Size(), dib, rows) ? TRUE : FALSE;
}

BOOL WritePngDib(const char* path, DibStream* dib, ImageProgressFn, std::int32_t)
{
    if (!dib || !dib->GetBits())
        return FALSE;
    // Conversion and channel swap work in place, so they are done on a copy and the caller's
    // picture stays unchanged.
    std::unique_ptr<DibStream> copy(dib->Clone());
    if (!copy || !copy->GetBits())
        return FALSE;
    // PNG has no 5-5-5 pixel format.
    if (copy->GetBitCount() == 16 && !copy->ConvertBitCount(24, 0))
        return FALSE;
    const int bits = copy->GetBitCount();
    if (bits == 24 || bits == 32) {
        const int step = bits / 8;
        for (LONG y = 0; y < copy->GetAbsHeight(); ++y) {
            BYTE* row = copy->GetRowFromTop(y);
            // Exchanges blue and red, as EncodePng declares the rows as RGB; at 32 bits the fourth
            // byte stays in place as alpha.
            for (LONG x = 0; x < copy->GetWidth(); ++x)
                std::swap(row[step * x], row[step * x + 2]);
        }
    }
    // Opened only after the conversion, so a failure up to here does not touch the target.
    ImageFileWriter out(path);
    if (!out.IsOpen())
        return FALSE;
    PngWriteKeeper keeper;
    keeper.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!keeper.png)
        return FALSE;
    keeper.info = png_create_info_struct(keeper.png);
    if (!keeper.info)
        return FALSE;
    png_init_io(keeper.png, out.File());
    std::vector<png_bytep> rows;
    if (!EncodePng(keeper.png, keeper.info, *copy, rows))
        return FALSE;
    // Reached only once png_write_end has run; the earlier returns leave the writer without a
    // Commit.
    return out.Commit() ? TRUE : FALSE;
}
