#include "tools/raster/geotiff_output.h"

#include "tools/common/tool_outputs.h"

#include <QFile>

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
    gtif_.reset();
    tiff_.reset();
    QFile::remove(path_);
    if (error)
        *error = text;
    return false;
}

} // namespace raster
