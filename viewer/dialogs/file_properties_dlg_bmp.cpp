/*
 * Reads the first 54 bytes of a bitmap file and turns their fields into table rows. Integers are
 * assembled byte by byte, so host byte order and alignment do not matter. A file that fails to
 * open, is too short or has a rejected header gives an empty list, never partial rows.
 */
#include "viewer/dialogs/file_properties_dlg_readers.h"

#include <QFile>

#include <cstdint>
#include <cstring>

namespace {

// Widening before the shift keeps a high top byte out of int's sign bit; FE FF FF FF gives -2.
std::int32_t Int32At(const unsigned char* bytes)
{
    return static_cast<std::int32_t>(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8
                                     | std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
}

int UInt16At(const unsigned char* bytes)
{
    return bytes[0] | bytes[1] << 8;
}

// Other depths give empty text, so the row stays but shows no value.
const char* ColorCount(int bits)
{
    switch (bits) {
    case 1: return "2";
    case 4: return "16";
    case 8: return "256";
    case 16: return "6.5万";
    case 24: return "1677万";
    case 32: return "42億";
    default: return "";
    }
}

const char* CompressionName(int code)
{
    switch (code) {
    case 0: return "非圧縮 RGB";
    case 1: return "BI_RLE8圧縮";
    case 2: return "BI_RLE4圧縮";
    case 3: return "BI_BITFIELDS非圧縮";
    case 4: return "BI_JPEG画像";
    case 5: return "BI_PNG画像";
    default: return "";
    }
}

} // namespace

FilePropertyRows ReadBmpProperties(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    constexpr int kFileHeader = 14;
    constexpr int kInfoHeader = 40;
    unsigned char header[kFileHeader + kInfoHeader];
    if (file.read(reinterpret_cast<char*>(header), sizeof header) != qint64(sizeof header))
        return {};
    // A bitmap whose info header is shorter than 40 bytes (the old core
    // header) keeps other fields at these places; reading it as one would
    // show sizes the file does not have.
    const unsigned char* info = header + kFileHeader;
    // The comparison is signed, so a size with its top bit set reads as negative and is rejected
    // too.
    if (std::memcmp(header, "BM", 2) != 0 || Int32At(info) < kInfoHeader)
        return {};

    const int width = Int32At(info + 4);
    // Negative for bitmaps stored top row first; the sign is shown as read.
    const int height = Int32At(info + 8);
    const int bits = UInt16At(info + 14);
    const int compression = Int32At(info + 16);
    return {
        {"拡張子", "Extension", "bmp", ""},
        {"幅", "width", std::to_string(width), "画像幅"},
        {"高さ", "Height", std::to_string(height), "画像高さ"},
        {"ビット数", "BitCount", std::to_string(bits), "ビット数/ピクセル"},
        {"色数", "Color Number", ColorCount(bits), "色"},
        {"圧縮", "Compression", std::to_string(compression), CompressionName(compression)},
    };
}
