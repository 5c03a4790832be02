/*
 * Checks the owning wrappers around C library handles: that they release what they hold once, and
 * with the function and context the library wants. A counting release function shows the ownership
 * rules first. The file formats are then tested by writing in one scope and reading back in the
 * next, so the end of the first scope must have closed the file. The zip wrapper differs, as its
 * content is kept only after a commit.
 */
#include "platform/system/handles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace platform;

// Shared by the blocks of the first test, which sets it to zero before use.
int releases = 0;
// A plain function, because the keeper takes its address as a template argument.
void CountRelease(int*)
{
    ++releases;
}
using CountingKeeper = HandleKeeper<int*, &CountRelease>;

TEST(Handles, KeeperReleasesOnceAndNeverANullHandle)
{
    int value = 0;
    releases = 0;
    {
        CountingKeeper kept(&value);
        CountingKeeper empty;
        // The move leaves kept null, so of the three keepers only this one has something to
        // release and the count ends at 1.
        CountingKeeper moved = std::move(kept);
        EXPECT_EQ(kept.get(), nullptr);
    }
    EXPECT_EQ(releases, 1);
    {
        CountingKeeper kept(&value);
        // release() hands the handle back without calling the release function, so the count below
        // is still 1.
        EXPECT_EQ(kept.release(), &value);
    }
    EXPECT_EQ(releases, 1);
}

// Writers flush only when closed: a file that reads back whole shows the keeper closed it.
TEST(Handles, KeepersCloseTheLibrariesFiles)
{
    QTemporaryDir folder;
    const std::string base = folder.path().toStdString();

    const std::string tiffPath = base + "/a.tif";
    {
        TiffKeeper tiff(TIFFOpen(tiffPath.c_str(), "w"));
        ASSERT_TRUE(tiff);
        // The size and sample layout must be set before the scanline is written, as libtiff works
        // out the length of a row from them.
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, 1);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, 1);
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        unsigned char pixel = 7;
        ASSERT_EQ(TIFFWriteScanline(tiff.get(), &pixel, 0, 0), 1);
    }
    {
        TiffKeeper tiff(TIFFOpen(tiffPath.c_str(), "r"));
        ASSERT_TRUE(tiff);
        unsigned char pixel = 0;
        ASSERT_EQ(TIFFReadScanline(tiff.get(), &pixel, 0, 0), 1);
        EXPECT_EQ(pixel, 7);
    }

    const std::string shapePath = base + "/p";
    {
        // Both libraries get the same base name and add their own extensions.
        ShpKeeper shp(SHPCreate(shapePath.c_str(), SHPT_POINT));
        DbfKeeper dbf(DBFCreate(shapePath.c_str()));
        ASSERT_TRUE(shp && dbf);
        double x = 139.7, y = 35.6;
        SHPObject* point = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        // An index of -1 appends the shape as a new record.
        SHPWriteObject(shp.get(), -1, point);
        // The shape is a separate allocation that closing the file does not free.
        SHPDestroyObject(point);
        // The field must exist before a value can be stored in it; writing record 0 then creates
        // that record.
        DBFAddField(dbf.get(), "NAME", FTString, 10, 0);
        DBFWriteStringAttribute(dbf.get(), 0, 0, "Tokyo");
    }
    {
        ShpKeeper shp(SHPOpen(shapePath.c_str(), "rb"));
        DbfKeeper dbf(DBFOpen(shapePath.c_str(), "rb"));
        ASSERT_TRUE(shp && dbf);
        int count = 0;
        SHPGetInfo(shp.get(), &count, nullptr, nullptr, nullptr);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(DBFGetRecordCount(dbf.get()), 1);
    }

    const std::string rasterPath = base + "/g.tif";
    // Drivers have to be registered before one can be found by name.
    GDALAllRegister();
    {
        GdalDatasetKeeper dataset(GDALCreate(GDALGetDriverByName("GTiff"), rasterPath.c_str(), 2, 2, 1, GDT_Byte, nullptr));
        ASSERT_TRUE(dataset);
        unsigned char cells[4] = {1, 2, 3, 4};
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset.get(), 1), GF_Write, 0, 0, 2, 2, cells, 2, 2, GDT_Byte, 0, 0), CE_None);
    }
    {
        GdalDatasetKeeper dataset(GDALOpen(rasterPath.c_str(), GA_ReadOnly));
        ASSERT_TRUE(dataset);
        unsigned char cells[4] = {};
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(dataset.get(), 1), GF_Read, 0, 0, 2, 2, cells, 2, 2, GDT_Byte, 0, 0), CE_None);
        // Cells run row by row, so in the 2 by 2 raster index 3 is the last column of the last
        // row.
        EXPECT_EQ(cells[3], 4);
    }
}

TEST(Handles, ZipKeeperDiscardsUnlessCommitted)
{
    QTemporaryDir folder;
    static const struct {
        const char* name;
        bool commit;
        bool written;
    } cases[] = {{"dropped", false, false}, {"committed", true, true}};
    for (const auto& c : cases) {
        const std::string path = folder.filePath(c.name).toStdString() + ".zip";
        int error = 0;
        ZipKeeper archive(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
        ASSERT_TRUE(archive) << c.name;
        static const char text[] = "meshu";
        // With a last argument of 0 libzip neither copies nor frees the text, and it reads it only
        // when the archive is closed, so the text is static. The size leaves out the closing zero
        // byte, giving 5 bytes.
        zip_source_t* source = zip_source_buffer(archive.get(), text, sizeof text - 1, 0);
        // Once added, the source belongs to the archive and must not be freed here.
        ASSERT_GE(zip_file_add(archive.get(), "a.txt", source, ZIP_FL_ENC_UTF_8), 0) << c.name;
        if (c.commit) {
            EXPECT_TRUE(CommitZip(archive)) << c.name;
            EXPECT_FALSE(archive) << c.name;
        }
        // Drops an archive that was not committed; after a commit the keeper is already empty.
        // Either way the path is free to be reopened.
        archive.reset();
        // Opening read-only does not create a file, so for the dropped row it fails and the keeper
        // is empty.
        ZipKeeper reopened(zip_open(path.c_str(), ZIP_RDONLY, &error));
        EXPECT_EQ(static_cast<bool>(reopened), c.written) << c.name;
        if (reopened) {
            EXPECT_EQ(zip_get_num_entries(reopened.get(), 0), 1) << c.name;
        }
    }
}

TEST(Handles, ContextBoundKeepersUseTheirContext)
{
    // Declared before the projection, so it is destroyed after it.
    ProjContextKeeper context(proj_context_create());
    ASSERT_TRUE(context);
    ProjKeeper projection(proj_create(context.get(), "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +ellps=GRS80"));
    ASSERT_TRUE(projection);

    GeosContextKeeper geos(GEOS_init_r());
    ASSERT_TRUE(geos);
    // The geometry can be freed only through its context, so the keeper is made from both.
    GeosGeometryKeeper point = KeepGeometry(geos.get(), GEOSGeom_createPointFromXY_r(geos.get(), 139.7, 35.6));
    ASSERT_TRUE(point);
    EXPECT_EQ(GEOSGeomTypeId_r(geos.get(), point.get()), GEOS_POINT);
    point.reset(); // before its context goes

    CurlKeeper curl(curl_easy_init());
    // Appending to a null list starts a new one.
    CurlListKeeper headers(curl_slist_append(nullptr, "Accept: image/png"));
    EXPECT_TRUE(curl && headers);
}

} // namespace
