// Image file operations of raster layers: size probes, file names, cropping
// and resizing through the image library.
#include "viewer/layer/image_obj.h"

#include "DibLib/dib_stream.h"
#include "DibLib/gif_codec.h"
#include "DibLib/image_file_dispatch.h"
#include "DibLib/jpeg_codec.h"
#include "DibLib/png_codec.h"
#include "DibLib/tiff_codec.h"
#include "platform/desktop/message_box.h"
#include "platform/system/handles.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cpl_error.h>
#include <gdal.h>

#include <cstring>
#include <mutex>

namespace {

// Probes, crops and resizes image files. GetImageFileSize picks a reader from the end of the file
// name, lowered here, and not from the file's contents; BMP headers are read directly in this code
// and ECW files go through GDAL. Cropping and resizing take the same path: the source is read into
// a DibStream, changed in memory and then written, so a failure before the last step leaves an
// existing target untouched.
std::string LowerTail(const std::string& path, std::size_t count)
{
    std::string tail = path.size() >= count ? path.substr(path.size() - count) : std::string();
    for (char& c : tail) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return tail;
}

// Builds the little-endian value byte by byte, so neither the host's byte order nor the alignment
// of p matters: the hex bytes 80 02 00 00 give 640. The unsigned casts keep the shift by 24 from
// overflowing an int.
std::int32_t Int32At(const unsigned char* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
                                     | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

BOOL BmpFileSize(const std::string& path, int* width, int* height, int* bitCount)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return FALSE;
    unsigned char header[54];
    // The 54 bytes are a 14-byte file header and a 40-byte info header. A shorter file is refused,
    // so the fixed offsets below stay inside what was read.
    if (file.read(reinterpret_cast<char*>(header), sizeof header) != static_cast<qint64>(sizeof header))
        return FALSE;
    if (header[0] != 'B' || header[1] != 'M')
        return FALSE;
    // A negative height marks rows stored from the top down; the caller gets the row count without
    // that sign.
    const std::int32_t h = Int32At(header + 22);
    *width = Int32At(header + 18);
    *height = h < 0 ? -h : h;
    *bitCount = header[28] | header[29] << 8;
    return TRUE;
}

// ECW files have no reader on this platform unless GDAL brings a driver
// for them; the user is told why the file cannot be used.
BOOL EcwFileSize(const std::string& path, int* width, int* height, int* bands)
{
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    // Clears older errors so that the message shown below belongs to this open; the quiet handler
    // only keeps GDAL from printing it.
    CPLErrorReset();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    platform::GdalDatasetKeeper dataset(GDALOpen(path.c_str(), GA_ReadOnly));
    CPLPopErrorHandler();
    if (!dataset) {
        QString error = QString::fromUtf8(CPLGetLastErrorMsg());
        if (error.isEmpty())
            error = QStringLiteral("ECWファイルを読む機能がありません。");
        platform::AfxMessageBox(
            QStringLiteral("%1 ファイル開くのに失敗。\n エラー = %2\n 漢字ディレクトリ/漢字ファイル名も失敗の原因になります。\n")
                .arg(QString::fromStdString(path), error));
        return FALSE;
    }
    *width = GDALGetRasterXSize(dataset.get());
    *height = GDALGetRasterYSize(dataset.get());
    *bands = GDALGetRasterCount(dataset.get());
    return TRUE;
}

} // namespace

// For an ECW file bitCount receives the number of bands instead of bits, and a failed open shows a
// message box from inside the probe.
BOOL CImageObj::GetImageFileSize(const std::string& path, int* width, int* height, int* bitCount)
{
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return FALSE;
    // Four-letter extensions name the same types as their short forms.
    const std::string four = LowerTail(path, 5);
    const std::string type = four == ".jpeg" ? "jpg" : four == ".tiff" ? "tif" : LowerTail(path, 3);
    if (type == "png")
        return GetPngInfo(path.c_str(), width, height, bitCount);
    if (type == "tif")
        return GetTiffInfo(path.c_str(), width, height, bitCount);
    if (type == "jpg")
        return GetJpegInfo(path.c_str(), width, height, bitCount);
    if (type == "gif")
        return GetGifInfo(path.c_str(), width, height, bitCount);
    if (type == "bmp")
        return BmpFileSize(path, width, height, bitCount);
    if (type == "ecw")
        return EcwFileSize(path, width, height, bitCount);
    return FALSE;
}

// Both separators count on every platform: maps\a/b.tif gives b.tif. A path that ends in a
// separator gives an empty name.
std::string CImageObj::GetNameAndExtension(const char* path)
{
    if (!path)
        return {};
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return name;
}

BOOL CImageObj::CropImageFile(const std::string& source, const std::string& target, int x, int y, int width,
                              int height)
{
    DibStream dib;
    if (!ReadImageFileByExtension(source.c_str(), &dib))
        return FALSE;
    // A rectangle outside the picture is refused rather than written uncut.
    if (!dib.Crop(x, y, width, height))
        return FALSE;
    return WriteImageFileByExtension(target.c_str(), &dib);
}

BOOL CImageObj::ResizeImageFile(const std::string& source, const std::string& target, int width, int height)
{
    if (width < 1 || height < 1) {
        platform::MessageBox(QStringLiteral("画像大きさの指定が間違います。"), QStringLiteral("エラメセージ"),
                             MB_OK | MB_ICONQUESTION);
        return FALSE;
    }
    DibStream dib;
    // The || keeps Resize from running on a stream that was never filled.
    if (!ReadImageFileByExtension(source.c_str(), &dib) || !dib.Resize(width, height))
        return FALSE;
    return WriteImageFileByExtension(target.c_str(), &dib);
}
