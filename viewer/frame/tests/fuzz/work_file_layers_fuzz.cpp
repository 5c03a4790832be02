// libFuzzer target of the whole work file as the main frame reads it: the
// map, table and layer sections, each layer made by the real layer classes
// and opened on small data files of the target's own that the seeds name
// by relative paths (Shape sets, images, a GPX track, an NMEA log), then the
// map redrawn. Background layers are left out: their tiles come from the
// network.

#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/fuzz_application.h"
#include "viewer/frame/main_frame.h"
#include "viewer/frame/tests/fuzz/no_elevation.h"
#include "viewer/gps/gps_layers.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/legend/legend_view.h"
#include "viewer/raster/raster_layers.h"
#include "viewer/shape/registry/shape_layers.h"

#include <QDir>

#include <shapefil.h>
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string& Folder()
{
    return platform::testing::FuzzFolder("fuzz-work-file");
}

void WriteText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A Shape set of the type with one text and one number field.
void WriteShapeSet(const std::string& base, int type, const std::vector<std::vector<double>>& shapes)
{
    SHPHandle shp = SHPCreate(base.c_str(), type);
    DBFHandle dbf = DBFCreate(base.c_str());
    if (!shp || !dbf)
        std::abort();
    DBFAddField(dbf, "NAME", FTString, 20, 0);
    DBFAddField(dbf, "CODE", FTInteger, 8, 0);
    int record = 0;
    for (const std::vector<double>& xy : shapes) {
        std::vector<double> xs, ys;
        for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
            xs.push_back(xy[i]);
            ys.push_back(xy[i + 1]);
        }
        SHPObject* object = SHPCreateSimpleObject(type, static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr);
        SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        DBFWriteStringAttribute(dbf, record, 0, "\x93\x8c\x8b\x9e"); // CP932
        DBFWriteIntegerAttribute(dbf, record, 1, record + 5339);
        ++record;
    }
    SHPClose(shp);
    DBFClose(dbf);
}

// A plain striped RGB image; its place comes from a world file.
void WriteRgbTiff(const std::string& path, int width, int height)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        std::abort();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[x * 3] = static_cast<unsigned char>(x * 30);
            row[x * 3 + 1] = static_cast<unsigned char>(y * 40);
            row[x * 3 + 2] = 128;
        }
        TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tif);
}

// The files the seeds' layers name, relative to the work file.
void WriteDataFiles()
{
    const std::string& d = Folder();
    WriteShapeSet(d + "/prefectural_offices", SHPT_POINT, {{139.69, 35.69}, {135.52, 34.69}, {141.35, 43.06}});
    WriteShapeSet(d + "/mesh1", SHPT_POLYGON, {{139, 35.333, 139, 36, 140, 36, 140, 35.333, 139, 35.333}});
    WriteShapeSet(d + "/roads", SHPT_ARC, {{139.1, 35.4, 139.5, 35.9, 139.9, 35.5}});
    QDir().mkpath(QString::fromStdString(d + "/images"));
    QDir().mkpath(QString::fromStdString(d + "/mesh"));
    for (const char* name : {"photo", "sheet1"}) {
        WriteRgbTiff(d + "/images/" + name + ".tif", 8, 6);
        WriteText(d + "/images/" + name + ".tfw", "0.125\n0\n0\n-0.1\n139.0625\n35.95\n");
    }
    WriteText(d + "/track.gpx",
              "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"x\"><wpt lat=\"35.6\" lon=\"139.7\"><ele>12</ele>"
              "<name>a</name></wpt><trk><trkseg><trkpt lat=\"35.5\" lon=\"139.5\"><ele>1</ele>"
              "<time>2012-08-15T05:00:00Z</time></trkpt><trkpt lat=\"35.6\" lon=\"139.6\"><ele>2</ele>"
              "<time>2012-08-15T05:00:10Z</time></trkpt></trkseg></trk></gpx>");
    WriteText(d + "/route.log",
              "$GPGGA,143000.00,3540.8742,N,13946.0275,E,1,08,0.9,40.5,M,39.4,M,,*56\r\n"
              "$GPRMC,143000.00,A,3540.8742,N,13946.0275,E,0.5,54.7,150812,,,A*66\r\n");
}

CMainFrame* Frame()
{
    static CMainFrame* frame = [] {
        const QString folder = QString::fromStdString(Folder());
        platform::SetProfileFolder(folder + "/profile");
        platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
        platform::SetProgramFolderOverride(folder + "/program");
        QDir().mkpath(folder + "/mapdata");
        WriteText(Folder() + "/mapdata/Chartwise.ini", "");
        platform::WriteProfileString("Settings", "MapIniFile", folder + "/mapdata/");
        // The elevation lookup finds nothing and asks no service.
        PointElevationAtNoTiles(folder + "/no-tiles");
        WriteDataFiles();
        static LayerFactory factory;
        RegisterRasterLayers(factory);
        RegisterShapeLayers(factory);
        RegisterGpsLayers(factory);
        auto* made = new CMainFrame(nullptr, QSize(320, 240));
        made->Legend()->SetLayerFactory(&factory);
        return made;
    }();
    return frame;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    platform::testing::StartOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (Folder().empty())
        return 0;
    CMainFrame* frame = Frame();
    const std::string path = Folder() + "/map.xml";
    platform::testing::WriteFuzzFile(path, data, size);
    frame->ReadWorkFile(QString::fromStdString(path));
    return 0;
}
