/*
 * Keeps a TIFF and its GeoKey directory together while they are written, and deletes the file on
 * any failure after it was opened. Callers go through Create, set tags and strips through the
 * handles, then Finish; a failure in between goes to Abandon, whose false they can return
 * directly. The functions below the class find the world file beside a source picture and write a
 * matching one beside the output, with the numbers adjusted when the output pixels are larger.
 */
#include "tools/raster/geotiff_output.h"

#include "tools/common/tool_outputs.h"

#include "platform/formats/world_file.h"

#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <vector>

#include <xtiffio.h>

namespace raster {

bool GeoTiffOutput::Create(const QString& path, QString* error)
{
    path_ = path;
    tiff_.reset(XTIFFOpen(QFile::encodeName(path).constData(), "w"));
    if (!tiff_) {
        if (error)
            *error = QStringLiteral("出力ファイルを作成できません。\n") + path + '\n'
                + toolcommon::WriteFailureCause(QFile::encodeName(path).toStdString());
        return false;
    }
    gtif_.reset(GTIFNew(tiff_.get()));
    if (!gtif_)
        return Abandon(error, QStringLiteral("出力ファイルを作成できません。\n") + path + '\n'
                                  + toolcommon::WriteFailureCause(QFile::encodeName(path).toStdString()));
    return true;
}

// The TIFF itself stays open after success, so a caller whose later step fails can still call
// Abandon; ReplacePalette relies on this.
bool GeoTiffOutput::Finish(QString* error)
{
    gtif_.reset();
    if (!TIFFFlush(tiff_.get()))
        return AbandonUnwritten(error);
    return true;
}

bool GeoTiffOutput::AbandonUnwritten(QString* error)
{
    // The cause is asked before Abandon removes the file, whose size shows a full disk.
    return Abandon(error, QStringLiteral("出力ファイルを書き込めません。\n") + path_ + '\n'
                              + toolcommon::WriteFailureCause(QFile::encodeName(path_).toStdString()));
}

bool GeoTiffOutput::Abandon(QString* error, const QString& text)
{
    // The key directory works on the TIFF handle, so it goes first. The TIFF is closed before the
    // removal, because closing can still write to the file and Windows does not delete an open
    // one.
    gtif_.reset();
    tiff_.reset();
    QFile::remove(path_);
    if (error)
        *error = text;
    return false;
}

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return text;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    return text;
}

// The world file name GDAL gives a picture first: ".tif" -> ".tfw".
std::string WorldFileName(const std::string& picturePath)
{
    const std::size_t dot = picturePath.rfind('.');
    const std::size_t slash = picturePath.rfind('/');
    // A dot before the last slash belongs to a folder: "/a.b/pic" has no extension and becomes
    // "/a.b/pic.wld".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 >= picturePath.size())
        return picturePath + ".wld";
    const std::string extension = picturePath.substr(dot + 1);
    // The second test keeps an extension without letters, such as "123", from counting as upper
    // case. "TIF" gives "TFW", "tif" gives "tfw".
    const bool upper = Upper(extension) == extension && Lower(extension) != extension;
    return picturePath.substr(0, dot + 1) + extension.front() + extension.back() + (upper ? "W" : "w");
}

} // namespace

std::string FindWorldFileOf(const std::string& picturePath)
{
    const std::size_t dot = picturePath.rfind('.');
    const std::size_t slash = picturePath.rfind('/');
    std::vector<std::string> endings;
    // Without a usable extension this base stays, and just the two "wld" endings are tried.
    std::string base = picturePath + ".";
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot + 1 < picturePath.size()) {
        const std::string extension = picturePath.substr(dot + 1);
        base = picturePath.substr(0, dot + 1);
        const std::string shortForm = std::string(1, extension.front()) + extension.back() + "w";
        for (const std::string& ending : {shortForm, extension + "w"}) {
            endings.push_back(ending);
            endings.push_back(Lower(ending));
            endings.push_back(Upper(ending));
        }
    }
    endings.push_back("wld");
    endings.push_back("WLD");
    for (const std::string& ending : endings) {
        std::error_code ec;
        // The error code form reports a path that cannot be examined as not found instead of
        // throwing.
        if (std::filesystem::is_regular_file(base + ending, ec))
            return base + ending;
    }
    return {};
}

bool CarryWorldFile(const QString& sourcePath, const QString& outputPath, int factor, QString* error)
{
    const std::string world = FindWorldFileOf(QFile::encodeName(sourcePath).toStdString());
    if (world.empty())
        return true;
    platform::WorldFile read;
    if (!platform::ReadWorldFile(world, &read) || !read.Complete()) {
        if (error)
            *error = QStringLiteral("変換元ファイルのワールドファイルを読めません。\n") + QFile::decodeName(world.c_str());
        return false;
    }
    // A, D, B, E, C, F: the pixels grow from the same outer corner.
    double* v = read.values;
    // A world file places the centre of the first pixel, so a larger pixel moves that centre. With
    // factor 3, A = 10, B = 0 and C = 1005, grow is 1 and x becomes 1015: the outer edge stays at
    // 1000 and the new pixel is 30 wide. Factor 1 changes nothing.
    const double grow = (factor - 1) / 2.0;
    const double x = v[4] + grow * (v[0] + v[2]);
    const double y = v[5] + grow * (v[1] + v[3]);
    const double values[6] = {v[0] * factor, v[1] * factor, v[2] * factor, v[3] * factor, x, y};
    QByteArray text;
    // Seventeen significant digits bring a double back exactly when it is read again.
    for (const double value : values)
        text += QByteArray::number(value, 'g', 17) + "\n";
    const QString target = QFile::decodeName(WorldFileName(QFile::encodeName(outputPath).toStdString()).c_str());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("出力ファイルのワールドファイルを書き込めません。\n") + target + '\n'
                + toolcommon::WriteFailureCause(QFile::encodeName(target).toStdString());
        return false;
    }
    return true;
}

} // namespace raster
