#pragma once
// Owners for the C handles of the outside libraries: each keeper is a
// std::unique_ptr whose deleter calls the library's own release function, so
// a handle is released exactly once on every path, early returns included.
// A null handle is never passed to a release function.
//
// A keeper is declared only when its library's header is on the include path
// (link the library's CMake target to get it). Libraries whose release can
// fail (a zip archive being written) release by discarding; committing is a
// separate, checked step.

// Before GDAL's headers, which define TRUE and FALSE as macros.
#include "platform/system/win_types.h"

#include <cstdio>
#include <memory>
#include <type_traits>

namespace platform {

template <typename Handle, auto Release>
struct HandleDeleter {
    using pointer = Handle;
    void operator()(Handle handle) const noexcept
    {
        if (handle)
            Release(handle);
    }
};

template <typename Handle, auto Release>
using HandleKeeper = std::unique_ptr<std::remove_pointer_t<Handle>, HandleDeleter<Handle, Release>>;

// A C stream read, or written where the caller checks its own writes.
inline void CloseFile(std::FILE* file)
{
    std::fclose(file);
}
using FileKeeper = HandleKeeper<std::FILE*, &CloseFile>;

} // namespace platform

#if __has_include(<gdal.h>)
#include <gdal.h>
namespace platform {
using GdalDatasetKeeper = HandleKeeper<GDALDatasetH, &GDALClose>;
} // namespace platform
#endif

#if __has_include(<ogr_srs_api.h>)
#include <ogr_srs_api.h>
namespace platform {
using SpatialReferenceKeeper = HandleKeeper<OGRSpatialReferenceH, &OSRDestroySpatialReference>;
using CoordinateTransformationKeeper
    = HandleKeeper<OGRCoordinateTransformationH, &OCTDestroyCoordinateTransformation>;
} // namespace platform
#endif

#if __has_include(<proj.h>)
#include <proj.h>
namespace platform {
using ProjKeeper = HandleKeeper<PJ*, &proj_destroy>;
using ProjContextKeeper = HandleKeeper<PJ_CONTEXT*, &proj_context_destroy>;
} // namespace platform
#endif

#if __has_include(<geos_c.h>)
#include <geos_c.h>
namespace platform {
using GeosContextKeeper = HandleKeeper<GEOSContextHandle_t, &GEOS_finish_r>;

// A geometry of a reentrant context; the context must outlive it.
struct GeosGeometryDeleter {
    GEOSContextHandle_t context = nullptr;
    void operator()(GEOSGeometry* geometry) const noexcept
    {
        if (geometry && context)
            GEOSGeom_destroy_r(context, geometry);
    }
};
using GeosGeometryKeeper = std::unique_ptr<GEOSGeometry, GeosGeometryDeleter>;

inline GeosGeometryKeeper KeepGeometry(GEOSContextHandle_t context, GEOSGeometry* geometry)
{
    return GeosGeometryKeeper(geometry, GeosGeometryDeleter{context});
}

// A prepared geometry of a reentrant context; the geometry it was prepared
// from must outlive it.
struct GeosPreparedDeleter {
    GEOSContextHandle_t context = nullptr;
    void operator()(const GEOSPreparedGeometry* prepared) const noexcept
    {
        if (prepared && context)
            GEOSPreparedGeom_destroy_r(context, prepared);
    }
};
using GeosPreparedKeeper = std::unique_ptr<const GEOSPreparedGeometry, GeosPreparedDeleter>;

inline GeosPreparedKeeper KeepPrepared(GEOSContextHandle_t context, const GEOSPreparedGeometry* prepared)
{
    return GeosPreparedKeeper(prepared, GeosPreparedDeleter{context});
}
} // namespace platform
#endif

#if __has_include(<shapefil.h>)
#include <shapefil.h>
namespace platform {
using ShpKeeper = HandleKeeper<SHPHandle, &SHPClose>;
using DbfKeeper = HandleKeeper<DBFHandle, &DBFClose>;
using QixKeeper = HandleKeeper<SHPTreeDiskHandle, &SHPCloseDiskTree>;
using ShpTreeKeeper = HandleKeeper<SHPTree*, &SHPDestroyTree>;
using ShpObjectKeeper = HandleKeeper<SHPObject*, &SHPDestroyObject>;
} // namespace platform
#endif

#if __has_include(<tiffio.h>)
#include <tiffio.h>
namespace platform {
using TiffKeeper = HandleKeeper<TIFF*, &TIFFClose>;
} // namespace platform
#endif

#if __has_include(<curl/curl.h>)
#include <curl/curl.h>
namespace platform {
using CurlKeeper = HandleKeeper<CURL*, &curl_easy_cleanup>;
using CurlListKeeper = HandleKeeper<curl_slist*, &curl_slist_free_all>;
} // namespace platform
#endif

#if __has_include(<zip.h>)
#include <zip.h>
namespace platform {
// Dropping the keeper discards the archive's pending changes.
using ZipKeeper = HandleKeeper<zip_t*, &zip_discard>;
// One entry opened for reading.
using ZipFileKeeper = HandleKeeper<zip_file_t*, &zip_fclose>;

// Writes the archive; on failure the keeper still owns it (and discards it)
// and zip_get_error names the reason.
inline bool CommitZip(ZipKeeper& archive)
{
    if (!archive || zip_close(archive.get()) != 0)
        return false;
    archive.release();
    return true;
}
} // namespace platform
#endif

#if __has_include(<geotiff.h>)
#include <geotiff.h>
namespace platform {
using GtifKeeper = HandleKeeper<GTIF*, &GTIFFree>;
} // namespace platform
#endif

#if __has_include(<libexif/exif-data.h>) && __has_include(<libexif/exif-loader.h>)
#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
namespace platform {
using ExifDataKeeper = HandleKeeper<ExifData*, &exif_data_unref>;
using ExifLoaderKeeper = HandleKeeper<ExifLoader*, &exif_loader_unref>;
} // namespace platform
#endif

#if __has_include(<geo_simpletags.h>)
#include <geo_simpletags.h>
namespace platform {
// The in-memory tag set GeoTIFF keys are written to without a file.
using SimpleTagsKeeper = HandleKeeper<ST_TIFF*, &ST_Destroy>;
} // namespace platform
#endif
