/*
 * Lists the header facts and the text chunks of a PNG file through libpng. After the signature
 * check ReadInfo parses up to the image data, the header rows are built, and ReadToEnd then
 * decodes the image so that texts stored behind it reach the same info struct. A library error
 * jumps back into whichever of these two functions is running, and the rows gathered until then
 * are kept. The library structs own the texts, so they are copied into the rows before ReadStructs
 * frees them.
 */
#include "viewer/dialogs/file_properties_dlg_readers.h"

#include "DibLib/png_codec.h"

#include <QString>

#include <cstdio>
#include <memory>
#include <vector>

#include <png.h>

namespace {

// The types are sums of flags, 1 for palette, 2 for colour and 4 for alpha: 3 is a colour palette
// and 6 is RGB with alpha. 5 is no defined type and ends in the default.
const char* ColorTypeName(int type)
{
    switch (type) {
    case 0: return "PNG_COLOR_TYPE_GRAY";
    case 1: return "PNG_COLOR_MASK_PALETTE";
    case 2: return "PNG_COLOR_TYPE_RGB/PNG_COLOR_MASK_COLOR";
    case 3: return "PNG_COLOR_TYPE_PALETTE";
    case 4: return "PNG_COLOR_TYPE_GRAY_ALPHA/PNG_COLOR_MASK_ALPHA";
    case 6: return "PNG_COLOR_TYPE_RGB_ALPHA";
    default: return "PNG_COLOR_TYPE_UNKNOWN";
    }
}

const char* InterlaceName(int method)
{
    switch (method) {
    case 0: return "PNG_INTERLACE_NONE";
    case 1: return "PNG_INTERLACE_ADAM7";
    default: return "UNKNOWN";
    }
}

const char* ChannelsName(int channels)
{
    switch (channels) {
    case 1: return "GRAY, PALETTE";
    case 2: return "GRAY_ALPHA";
    case 3: return "RGB";
    case 4: return "RGB_ALPHA, RGB_Filler_Byte";
    default: return "UNKOWN";
    }
}

const char* FilterName(int method)
{
    switch (method) {
    case 0: return "PNG_FILTER_TYPE_BASE";
    case 64: return "PNG_INTRAPIXEL_DIFFERENCING";
    default: return "UNKNOW";
    }
}

// libpng requires that its error handler does not return. The jump target is valid just while the
// function that called setjmp is still active, which is why ReadInfo and ReadToEnd both set their
// own.
[[noreturn]] void OnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// A damaged ancillary chunk is skipped by the library; nothing to tell.
void OnWarning(png_structp, png_const_charp) {}

// Frees the structs on the early returns too, where `png` or `info` may still be null.
// ReadPngProperties declares it after the file, so it is destroyed before the file is closed.
struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Kept apart from every object with a destructor: a fatal library error
// jumps back into this frame.
bool ReadInfo(std::FILE* file, png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    // The caller has already read the 8 signature bytes, so libpng must not look for them again.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    return true;
}

// Text chunks may follow the image data, where common writers put them; the
// rows are decoded one at a time into `row` only to reach them.
bool ReadToEnd(png_structp png, png_infop info, png_bytep row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // 7 for an Adam7 image and 1 otherwise. Each pass goes over all rows, so 100 interlaced rows
    // take 700 reads, and `row` must hold a row of full width.
    const int passes = png_set_interlace_handling(png);
    const png_uint_32 height = png_get_image_height(png, info);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, row, nullptr);
    // Passing `info` makes the library store the texts behind the image data there.
    png_read_end(png, info);
    return true;
}

// The parameter is wide enough for libpng's unsigned 32-bit width and height.
std::string Number(long long value)
{
    return std::to_string(value);
}

// tEXt and zTXt keep Latin-1, iTXt texts UTF-8.
std::string Latin1(const char* text)
{
    return text ? QString::fromLatin1(text).toStdString() : std::string();
}

} // namespace

FilePropertyRows ReadPngProperties(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return {};
    png_byte signature[8];
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature
        || png_sig_cmp(signature, 0, sizeof signature) != 0)
        return {};

    ReadStructs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!structs.png)
        return {};
    LimitPngRead(structs.png);
    structs.info = png_create_info_struct(structs.png);
    if (!structs.info)
        return {};
    FilePropertyRows rows{{"拡張子", "Extension", "png", ""}};
    if (!ReadInfo(file.get(), structs.png, structs.info))
        return rows;

    png_structp png = structs.png;
    png_infop info = structs.info;
    const int colorType = png_get_color_type(png, info);
    const int interlace = png_get_interlace_type(png, info);
    const int compression = png_get_compression_type(png, info);
    const int channels = png_get_channels(png, info);
    const int filter = png_get_filter_type(png, info);
    // Transparency comes either from an alpha channel or from a tRNS chunk, which images without
    // an alpha channel can carry.
    const bool transparent = colorType == PNG_COLOR_TYPE_GRAY_ALPHA || colorType == PNG_COLOR_TYPE_RGB_ALPHA
        || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    rows.push_back({"画像幅", "Width", Number(png_get_image_width(png, info)), ""});
    rows.push_back({"画像高", "Height", Number(png_get_image_height(png, info)), ""});
    rows.push_back({"ビット深度", "bit_depth", Number(png_get_bit_depth(png, info)), ""});
    rows.push_back({"カラータイプ", "color_type", Number(colorType), ColorTypeName(colorType)});
    rows.push_back({"行ごとのバイト数", "rowbytes", Number(png_get_rowbytes(png, info)), "BYTES/ROW"});
    rows.push_back({"インタレースタイプ", "interlace_type", Number(interlace), InterlaceName(interlace)});
    rows.push_back({"圧縮方法", "Compress Type", Number(compression),
                    compression == PNG_COMPRESSION_TYPE_BASE ? "PNG_COMPRESSION_TYPE_BASE" : "UNKOWN"});
    rows.push_back({"チャンネル値", "channels", Number(channels), ChannelsName(channels)});
    rows.push_back({"透明色", "Trans_alpha", transparent ? "1" : "0", ""});
    rows.push_back({"フィルター", "filter_method", Number(filter), FilterName(filter)});

    // A damaged image keeps the texts read before the damage.
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    ReadToEnd(png, info, row.data());

    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        const png_text& chunk = texts[i];
        // These two codes mark iTXt chunks, whose length is in `itxt_length`; the other kinds are
        // read as null-terminated strings.
        const bool international = chunk.compression == PNG_ITXT_COMPRESSION_NONE
            || chunk.compression == PNG_ITXT_COMPRESSION_zTXt;
        std::string text = international ? std::string(chunk.text ? chunk.text : "", chunk.itxt_length)
                                         : Latin1(chunk.text);
        // A text row holds the keyword, the text, the iTXt language tag (empty for the other
        // kinds) and the compression number, in that order.
        rows.push_back({Latin1(chunk.key), std::move(text), international && chunk.lang ? chunk.lang : "",
                        Number(chunk.compression)});
    }
    return rows;
}
