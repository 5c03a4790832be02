#pragma once
// A GeoTIFF being written by the colouring programs: the TIFF and its GeoKey
// directory made together, and the file removed again when the write is
// abandoned, so a failed run leaves no partial output behind.

#include <QString>

// after Qt: the keepers' headers define TRUE and FALSE as macros
#include "platform/system/handles.h"

#include <geotiffio.h>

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

} // namespace raster
