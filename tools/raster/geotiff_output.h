#pragma once
// A GeoTIFF being written by the colouring programs: the TIFF and its GeoKey
// directory made together, and the file removed again when the write is
// abandoned, so a failed run leaves no partial output behind.

#include <QString>

// after Qt: the keepers' headers define TRUE and FALSE as macros
#include "platform/system/handles.h"

#include <geotiffio.h>

#include <string>

namespace raster {

class GeoTiffOutput {
public:
    // False, with `error` set, when the file or its key directory cannot be
    // made; nothing is left at `path` then.
    bool Create(const QString& path, QString* error);

    TIFF* Tiff() const { return tiff_.get(); }
    GTIF* Gtif() const { return gtif_.get(); }

    // Frees the key directory (its keys written already) and flushes the
    // image; a failed flush abandons the file.
    bool Finish(QString* error);

    // Closes and removes the file; `text` goes to `error`. Always false.
    bool Abandon(QString* error, const QString& text);
    // The same for a failed write, with a text naming the file.
    bool AbandonUnwritten(QString* error);

private:
    QString path_;
    platform::TiffKeeper tiff_;
    platform::GtifKeeper gtif_;
};

// The world file beside a picture, as GDAL looks for it: the extension's
// first and last letters and "w" (".tfw"), the extension and "w" (".tifw"),
// then ".wld", each in the extension's own case, then in lower and upper
// case. Empty when none is there.
std::string FindWorldFileOf(const std::string& picturePath);

// A source georeferenced only by its world file gives its output one too:
// the same six numbers beside the output (".tfw" in the output's case), for
// an output whose pixels are `factor` source pixels wide and high from the
// same corner. True without writing anything when the source has no world
// file; false with `error` when the file cannot be read or written whole
// (an earlier file beside the output then stays as it was).
bool CarryWorldFile(const QString& sourcePath, const QString& outputPath, int factor, QString* error);

} // namespace raster
