/*
 * Decodes and encodes JPEG through libjpeg, with its error handling replaced by setjmp and
 * longjmp. Reading runs ReadHeader and then Decode, which asks one callback for storage and
 * another for the address of each row; writing runs Encode, which asks for its source rows in the
 * same way. The DibStream functions supply AllocDib and DibRow as these callbacks, with a DibJob
 * as their shared state. Objects with destructors belong to the callers of the setjmp functions,
 * so a jump skips none of them.
 */
#include "DibLib/jpeg_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/image_file_reader.h"
#include "DibLib/image_file_writer.h"

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <memory>
#include <vector>

namespace {

// base has to stay the first member: libjpeg hands back only a pointer to it, which JpegErrorExit
// casts to the whole struct.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    int code = 0;
};

// libjpeg requires that error_exit does not return. The jump lands in the setjmp of whichever of
// ReadHeader, Decode or Encode is running.
void JpegErrorExit(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    manager->code = manager->base.msg_code;
    std::longjmp(manager->jump, 1);
}

// Warnings are silent, except that data ending early is a failure: the
// library would otherwise go on with a grey-filled picture.
void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        JpegErrorExit(cinfo);
}

void JpegOutputMessage(j_common_ptr) {}

// jpeg_std_error fills in the whole table, so the replacements must come after it. Callers then
// set cinfo.err before any other libjpeg call, because even creating the object can raise an
// error.
void InstallErrors(JpegErrorManager& manager)
{
    jpeg_std_error(&manager.base);
    manager.base.error_exit = JpegErrorExit;
    manager.base.emit_message = JpegEmitMessage;
    manager.base.output_message = JpegOutputMessage;
}

// created is set only once libjpeg has set up the object, so the destructor leaves an object alone
// that was never made.
struct Decompressor {
    jpeg_decompress_struct cinfo{};
    JpegErrorManager errors;
    bool created = false;
    ~Decompressor()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

struct Compressor {
    jpeg_compress_struct cinfo{};
    JpegErrorManager errors;
    bool created = false;
    ~Compressor()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }
};

// Bits of the picture for the output colour space, or 0 when unsupported.
int OutputBits(const jpeg_decompress_struct& cinfo)
{
    if (cinfo.out_color_space == JCS_GRAYSCALE && cinfo.num_components == 1)
        return 8;
    if (cinfo.out_color_space == JCS_RGB && cinfo.num_components == 3)
        return 24;
    // Decode folds the four channels into blue, green and red, hence 24 and not 32.
    if (cinfo.out_color_space == JCS_CMYK && cinfo.num_components == 4)
        return 24;
    return 0;
}

bool ReadHeader(Decompressor& d, std::FILE* file)
{
    if (setjmp(d.errors.jump))
        return false;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    jpeg_stdio_src(&d.cinfo, file);
    jpeg_read_header(&d.cinfo, TRUE);
    return true;
}

bool Decode(Decompressor& d, JpegAllocFn alloc, JpegRowFn rowFn, void* user, JpegImageInfo& info)
{
    // A fresh setjmp is needed, since the one in ReadHeader became invalid when that function
    // returned.
    if (setjmp(d.errors.jump))
        return false;
    jpeg_decompress_struct& cinfo = d.cinfo;
    const int bits = OutputBits(cinfo);
    if (bits == 0)
        return false;
    info.width = static_cast<int>(cinfo.image_width);
    info.height = static_cast<int>(cinfo.image_height);
    info.bitCount = bits;
    info.colorCount = bits == 8 ? 256 : 0;
    if (bits == 8) {
        for (int i = 0; i < 256; ++i)
            info.colors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    }
    if (!alloc(info, user))
        return false;
    jpeg_start_decompress(&cinfo);
    // The row buffer comes from libjpeg's image pool, which the library frees itself, so a jump
    // cannot leak it.
    JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
        cinfo.output_width * cinfo.output_components, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        BYTE* dst = rowFn(static_cast<int>(cinfo.output_scanline), user);
        if (!dst)
            break;
        jpeg_read_scanlines(&cinfo, buffer, 1);
        const JSAMPLE* src = buffer[0];
        const JDIMENSION width = cinfo.output_width;
        if (cinfo.out_color_space == JCS_GRAYSCALE) {
            std::copy(src, src + width, dst);
        } else if (cinfo.out_color_space == JCS_RGB) {
            for (JDIMENSION x = 0; x < width; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        } else {
            for (JDIMENSION x = 0; x < width; ++x) {
                // The formula takes 255 as no ink and scales each channel by k: c 200, m 255, y 0,
                // k 100 gives red 78, green 100, blue 0.
                const int c = src[4 * x], m = src[4 * x + 1], y = src[4 * x + 2], k = src[4 * x + 3];
                dst[3 * x] = static_cast<BYTE>(y * k / 255);
                dst[3 * x + 1] = static_cast<BYTE>(m * k / 255);
                dst[3 * x + 2] = static_cast<BYTE>(c * k / 255);
            }
        }
    }
    // Stopping early leaves rows unread, which the library reports as an error here.
    jpeg_finish_decompress(&cinfo);
    return true;
}

bool Encode(Compressor& c, std::FILE* file, const JpegCompressParams& params, JpegRowFn rowFn,
            void* user, std::vector<JSAMPLE>& row)
{
    if (setjmp(c.errors.jump))
        return false;
    jpeg_compress_struct& cinfo = c.cinfo;
    jpeg_create_compress(&cinfo);
    c.created = true;
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(params.width);
    cinfo.image_height = static_cast<JDIMENSION>(params.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space and overwrite the quality and scan settings, so this
    // call has to stand between them.
    jpeg_set_defaults(&cinfo);
    if (params.quality > 0)
        jpeg_set_quality(&cinfo, params.quality, params.forceBaseline ? TRUE : FALSE);
    if (params.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // The vector belongs to the caller because a local one would miss its destructor when libjpeg
    // jumps out.
    row.resize(static_cast<std::size_t>(params.width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const BYTE* src = rowFn(static_cast<int>(cinfo.next_scanline), user);
        if (!src)
            break;
        for (int x = 0; x < params.width; ++x) {
            row[3 * x] = src[3 * x + 2];
            row[3 * x + 1] = src[3 * x + 1];
            row[3 * x + 2] = src[3 * x];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // After a null row the image is incomplete and libjpeg raises an error here, so the jump turns
    // the stop into false.
    jpeg_finish_compress(&cinfo);
    return true;
}

struct DibJob {
    DibStream* dib = nullptr;
    ImageProgressFn progress = nullptr;
    std::int32_t user = 0;
    int height = 0;
};

int AllocDib(const JpegImageInfo& info, void* user)
{
    auto* job = static_cast<DibJob*>(user);
    if (!job->dib->Create(info.width, info.height, info.bitCount))
        return 0;
    if (info.bitCount == 8)
        std::copy(info.colors, info.colors + 256, job->dib->GetColors());
    // DibRow needs the height for its progress fraction, and when reading it is known only now.
    job->height = info.height;
    return 1;
}

// Serves both directions. Progress is reported before the row is handled: of 200 rows, row 50
// reports 0.25 and the last one 0.995, so 1 is never reached. A stop becomes null, which ends the
// engine's loop.
BYTE* DibRow(int row, void* user)
{
    auto* job = static_cast<DibJob*>(user);
    if (!ReportImageProgress(job->progress, job->user, row, job->height))
        return nullptr;
    return job->dib->GetRowFromTop(row);
}

} // namespace

BOOL GetJpegInfo(const char* path, int* width, int* height, int* bitCount)
{
    ImageFileReader in(path);
    if (!in.IsOpen())
        return FALSE;
    Decompressor d;
    InstallErrors(d.errors);
    d.cinfo.err = &d.errors.base;
    if (!ReadHeader(d, in.File()))
        return FALSE;
    if (width)
        *width = static_cast<int>(d.cinfo.image_width);
    if (height)
        *height = static_cast<int>(d.cinfo.image_height);
    // CMYK counts as 32 here although ReadJpegFile delivers 24. For other colour spaces the
    // caller's value stays as it was and the result is still TRUE.
    if (bitCount) {
        const jpeg_decompress_struct& c = d.cinfo;
        if (c.out_color_space == JCS_GRAYSCALE && c.num_components == 1)
            *bitCount = 8;
        else if (c.out_color_space == JCS_RGB && c.num_components == 3)
            *bitCount = 24;
        else if (c.out_color_space == JCS_CMYK && c.num_components == 4)
            *bitCount = 32;
    }
    return TRUE;
}

int ReadJpegFile(const char* path, JpegAllocFn alloc, JpegRowFn row, void* user)
{
    if (!alloc || !row)
        return 0;
    ImageFileReader in(path);
    if (!in.IsOpen())
        return 0;
    // Declared after the reader so that it is destroyed first, while the stream it was given is
    // still open.
    Decompressor d;
    InstallErrors(d.errors);
    d.cinfo.err = &d.errors.base;
    if (!ReadHeader(d, in.File()))
        return 0;
    auto info = std::make_unique<JpegImageInfo>();
    return Decode(d, alloc, row, user, *info) ? 1 : 0;
}

int WriteJpegFile(const char* path, const JpegCompressParams& params, JpegRowFn row, void* user)
{
    if (!row || params.bitCount != 24 || params.width <= 0 || params.height <= 0
        || params.width > JPEG_MAX_DIMENSION || params.height > JPEG_MAX_DIMENSION)
        return 0;
    ImageFileWriter out(path);
    if (!out.IsOpen())
        return 0;
    Compressor c;
    InstallErrors(c.errors);
    c.cinfo.err = &c.errors.base;
    std::vector<JSAMPLE> buffer;
    // Leaving without Commit() lets the writer's destructor remove the temporary file.
    if (!Encode(c, out.File(), params, row, user, buffer))
        return 0;
    return out.Commit() ? 1 : 0;
}

BOOL ReadJpegDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user)
{
    if (!dib)
        return FALSE;
    DibJob job{dib, progress, user, 0};
    return ReadJpegFile(path, AllocDib, DibRow, &job) ? TRUE : FALSE;
}

BOOL WriteJpegDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user)
{
    if (!dib || !dib->GetBits())
        return FALSE;
    std::unique_ptr<DibStream> copy;
    DibStream* src = dib;
    if (dib->GetBitCount() != 24) {
        // The conversion works on a clone so that the caller's picture keeps its depth; copy owns
        // it until writing has ended.
        copy.reset(dib->Clone());
        if (!copy || !copy->ConvertBitCount(24, 0))
            return FALSE;
        src = copy.get();
    }
    JpegCompressParams params;
    params.width = src->GetWidth();
    params.height = src->GetAbsHeight();
    DibJob job{src, progress, user, params.height};
    return WriteJpegFile(path, params, DibRow, &job) ? TRUE : FALSE;
}
