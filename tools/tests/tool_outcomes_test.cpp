// Every tool's job over what users meet most: a disk that fills while the
// output is written (a file-size limit stands in for it), an output folder
// that takes no file, and a source that holds nothing to convert. No run may
// end with its tool's success text; what it shows names the output or the
// source, and for a write that failed the cause; and no source file changes.

#include "platform/formats/ado_database.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/unwritable_path.h"
#include "tools/attrsieve/attrsieve_job.h"
#include "tools/common/shape_files.h"
#include "tools/conversion/datumtools/datum_file_jobs.h"
#include "tools/conversion/grid_shift.h"
#include "tools/conversion/reprojection/reprojector_jobs.h"
#include "tools/conversion/tests/test_support.h"
#include "tools/geometry/geofilter_query.h"
#include "tools/geometry/measurer_job.h"
#include "tools/geometry/overlay_job.h"
#include "tools/geometry/tests/overlay_fixtures.h"
#include "tools/gmlharvest/gml_harvest_job.h"
#include "tools/mergeling/merge_job.h"
#include "tools/pointforge/pointforge_csv.h"
#include "tools/raster/colorize_raster.h"
#include "tools/raster/contour_job.h"
#include "tools/raster/dem_sources.h"
#include "tools/raster/land_use_converter.h"
#include "tools/raster/overview_job.h"
#include "tools/raster/tests/land_use_fixtures.h"
#include "tools/routecast/routecast_gpx.h"
#include "tools/sheetwarp/sheet_job_runner.h"
#include "tools/sheetwarp/tests/sheet_fixtures.h"
#include "tools/tablewright/tablewright_table.h"
#include "tools/tablewright/tablewright_view.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gdal.h>

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

using overlayfixture::RecordingReporter;
using overlayfixture::ToolOutput;

// Only NothingToConvert changes what a tool's prepare step writes. DiskFull and ReadOnlyOutput
// start from the same good sources and differ in how the test surrounds the run.
enum class Condition { DiskFull, ReadOnlyOutput, NothingToConvert };

// The switch has no default, so a compiler that checks enum switches can point at a condition
// added without a name. The return after it serves values outside the enum.
const char* NameOf(Condition condition)
{
    switch (condition) {
    case Condition::DiskFull: return "disk full";
    case Condition::ReadOnlyOutput: return "read-only output folder";
    case Condition::NothingToConvert: return "nothing to convert";
    }
    return "";
}

// The sources in src/, the outputs in out/, the archives' work folder.
struct Folders {
    // Must stay the first member: the paths below are built from it in declaration order. Its
    // destructor removes the whole tree, so each Folders object gives a run a fresh start and
    // leaves nothing for the next.
    QTemporaryDir tmp;
    QString src = tmp.filePath("src");
    QString out = tmp.filePath("out");
    std::string work = tmp.filePath("work").toStdString();
    Folders()
    {
        // Only src and out are made here. The work folder is just a path until a run or its job
        // creates it, which is why some runs below call mkpath on it first.
        QDir().mkpath(src);
        QDir().mkpath(out);
    }
    std::string Src(const QString& name) const { return (src + "/" + name).toStdString(); }
    std::string Out(const QString& name) const { return (out + "/" + name).toStdString(); }
};

// Everything the run showed, its closing text last.
struct Shown {
    // The test searches this text for the name of the output or source and for the cause. A run
    // adds its closing text here too, so a name given only there still counts.
    QString text;
    // Compared as a whole with the tool's success text, so a closing text that has the success
    // words plus more is a different text.
    QString closing;
};

QString Messages(const RecordingReporter& reporter)
{
    return reporter.AllMessages();
}

void Write(const std::string& path, const QByteArray& bytes)
{
    // WriteOnly creates or truncates the file, so empty bytes give a file of zero length. The file
    // is closed when the object goes out of scope, before any job reads it.
    QFile file(QString::fromStdString(path));
    // A failed ASSERT returns from this helper only. The calling prepare step goes on, and the
    // failure is recorded against the running test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path;
    file.write(bytes);
}

void Zip(const std::string& zip, const std::vector<std::pair<QString, QString>>& entries)
{
    // Each entry pairs the name inside the archive with the path of the file on disk that fills
    // it, so a scratch file can have any name.
    shapefixture::ZipEntries(QString::fromStdString(zip), entries);
}

// 300 small squares and a polygon over all of them, with their indexes.
void OverlayPair(const Folders& f)
{
    overlayfixture::ManySquares(QDir(f.src), "a");
    overlayfixture::WritePolygons(QDir(f.src), "b", {{overlayfixture::Square(-1, -1, 70)}}, {"cover"});
    // The indexes are built during preparation, outside the file-size limit, and so belong to the
    // sources whose checksums are taken before the run. The second is tried only if the first
    // succeeded.
    ASSERT_TRUE(toolcommon::BuildQixIndex(f.Src("a.shp")) && toolcommon::BuildQixIndex(f.Src("b.shp")));
}

// A source set that is no Shape file at all.
void EmptyShapeSet(const Folders& f)
{
    // All three parts of "a" exist with zero length, so a job finds the files but no header in
    // them. "b" is a good file, which leaves "a" as the one source that can be at fault.
    for (const char* ext : {"shp", "shx", "dbf"})
        Write(f.Src(QString("a.") + ext), {});
    overlayfixture::WritePolygons(QDir(f.src), "b", {{overlayfixture::Square(-1, -1, 70)}}, {"cover"});
}

// A 200 x 150 dome of elevations in JGD2011 (Int16 GeoTIFF).
void DemTif(const std::string& tif)
{
    GDALAllRegister();
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), tif.c_str(), 200, 150, 1, GDT_Int16, nullptr);
    std::vector<std::int16_t> cells(200 * 150);
    // The dome falls 3.1 per cell of distance from column 100, row 75. The centre holds 300; the
    // corner at 0, 0 is 125 cells away, so 300 - 387.5 = -87.5, which the cast cuts to -87. The
    // heights therefore cross zero.
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            cells[y * 200 + x] = static_cast<std::int16_t>(300 - std::hypot(x - 100.0, y - 75.0) * 3.1);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, 200, 150, cells.data(), 200, 150, GDT_Int16, 0, 0), CE_None);
    // North-up grid with its upper left corner at 139.0 E, 36.0 N and cells of 0.001 degree. The
    // negative row step runs south: 200 columns reach 139.2 E and 150 rows reach 35.85 N.
    double gt[6] = {139.0, 0.001, 0, 36.0, 0, -0.001};
    GDALSetGeoTransform(ds, gt);
    GDALSetProjection(ds, "EPSG:6668");
    // Closing flushes the raster to disk. It has to happen before the caller zips the file or
    // takes its checksum, or a part of the cells could still be in GDAL's cache.
    GDALClose(ds);
}

// The dome as an SRTM archive.
void DemArchive(const Folders& f, const QString& zip)
{
    // The loose TIFF lies in the temporary root, not in src, so the source folder offers the job
    // the archive alone and the checksums cover just that.
    const std::string tif = f.tmp.filePath("N35E139.tif").toStdString();
    DemTif(tif);
    Zip(f.Src(zip), {{"N35E139.tif", QString::fromStdString(tif)}});
}

// A 512 x 512 palette TIFF of 16 colours, and a palette file beside it.
void PaletteImage(const Folders& f)
{
    GDALAllRegister();
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), f.Src("land.tif").c_str(), 512, 512, 1, GDT_Byte, nullptr);
    GDALColorTableH colours = GDALCreateColorTable(GPI_RGB);
    for (int k = 0; k < 16; ++k) {
        // Entry k is a red of k * 16, from 0 for the first to 240 for the last, so no two indexes
        // share a colour.
        const GDALColorEntry entry{static_cast<short>(k * 16), 0, 0, 255};
        GDALSetColorEntry(colours, k, &entry);
    }
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    GDALSetRasterColorTable(band, colours);
    // The band keeps its own copy of the table, so the handle made here is still ours to free once
    // it is set.
    GDALDestroyColorTable(colours);
    std::vector<std::uint8_t> row(512);
    for (int y = 0; y < 512; ++y) {
        // Seven and 16 share no factor, so any 16 neighbouring columns run through all 16 indexes:
        // row 0 starts 0, 7, 14, 5. Every palette entry is thus in use in each row.
        for (int x = 0; x < 512; ++x)
            row[x] = static_cast<std::uint8_t>((x * 7 + y * 3) % 16);
        EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, y, 512, 1, row.data(), 512, 1, GDT_Byte, 0, 0), CE_None);
    }
    double gt[6] = {139.0, 0.001, 0, 36.0, 0, -0.001};
    GDALSetGeoTransform(ds, gt);
    GDALSetProjection(ds, "EPSG:6668");
    GDALClose(ds);
    // The palette file is written after the image is closed and lies in src, so the checksums
    // guard it like the image.
    Write(f.Src("land.pal"), land_use_test::RampPalette());
}

// Red above 300 m, green above 100 m, blue above 0 m.
raster::ColorClassTable ThreeClasses()
{
    // The table owns its classes through unique_ptr, which cannot be moved out of an initializer
    // list. The loop therefore copies plain values into new objects, highest class first. The
    // caller must keep the table alive while a job holds a pointer to it.
    raster::ColorClassTable classes;
    for (const raster::ColorClass& c : {raster::ColorClass{300, 255, 0, 0}, raster::ColorClass{100, 0, 255, 0},
                                        raster::ColorClass{0, 0, 0, 255}})
        classes.push_back(std::make_unique<raster::ColorClass>(c));
    return classes;
}

// A table of 100 records: a name and a number.
void SmallTable(const Folders& f)
{
    DBFHandle dbf = DBFCreate(f.Src("t.dbf").c_str());
    ASSERT_NE(dbf, nullptr);
    DBFAddField(dbf, "NAME", FTString, 20, 0);
    DBFAddField(dbf, "VAL", FTInteger, 10, 0);
    // Writing to the record just past the last one appends it, so the rows have to be written in
    // ascending order. A record takes 1 + 20 + 10 = 31 bytes, which makes the whole table a little
    // over 3 kB.
    for (int i = 0; i < 100; ++i) {
        DBFWriteStringAttribute(dbf, i, 0, "row");
        DBFWriteIntegerAttribute(dbf, i, 1, i);
    }
    DBFClose(dbf);
}

// Tablewright's source: a small table, or a file that is none.
void TableSource(const Folders& f, Condition c)
{
    // In both cases src/t.dbf exists, so a refusal to open it comes from what the file holds and
    // not from a missing path.
    c == Condition::NothingToConvert ? Write(f.Src("t.dbf"), "not a table") : SmallTable(f);
}

// Tablewright opens src/t.dbf, the user types in 3000 records and saves
// over it or as out/t.dbf; what the view then says.
Shown SaveTable(const Folders& f, bool overwrite)
{
    // The table lives in memory between loading and saving, so the typed records touch no file
    // until the save. A file that does not load ends the run early, and the open failure message
    // is then both the whole text and the closing one.
    tablewright::TableData table;
    if (!tablewright::LoadDbfTable(f.Src("t.dbf"), table)) {
        const QString text = tablewright::OpenFailureMessage(f.Src("t.dbf"));
        return Shown{text, text};
    }
    // The values follow the field order of SmallTable, name then number. At 31 bytes a record the
    // 3100 rows need about 96 kB, three times the 32 kB limit, while the 100 original rows would
    // have fitted.
    for (int i = 0; i < 3000; ++i)
        table.records.push_back({"typed", std::to_string(i)});
    const std::string path = overwrite ? f.Src("t.dbf") : f.Out("t.dbf");
    // The overwriting save reports a SaveResult of its own, since it can fail in more ways than a
    // plain write. WriteDbfTable gives only success or failure, which is mapped to the same type
    // so one message function serves both.
    const tablewright::SaveResult result = overwrite ? tablewright::SaveDbfTableOverwrite(path, table)
        : tablewright::WriteDbfTable(path, table)    ? tablewright::SaveResult::Saved
                                                     : tablewright::SaveResult::WriteFailed;
    const QString closing = result != tablewright::SaveResult::Saved ? tablewright::SaveFailureMessage(result, path)
        : overwrite                                                   ? QString::fromUtf8(tablewright::kSaved)
                                                                      : QString::fromUtf8(tablewright::kSavedAs);
    return Shown{closing, closing};
}

// Attrsieve as its dialog runs it: the keyed work copy, then a statement
// selecting every feature with a wide text of its own.
Shown RunAttrsieve(const Folders& f)
{
    // The work folder must exist before the copy is prepared, and the database connection below
    // opens that same folder, where the statement finds the copy as table "a".
    QDir().mkpath(QString::fromStdString(f.work));
    RecordingReporter reporter;
    const std::string work = attrsieve::PrepareWorkCopy(f.Src("a.shp"), f.work, reporter);
    // An empty path means no work copy could be made. The statement is then skipped, and the
    // closing text is whatever the reporter was told last.
    if (!work.empty()) {
        attrsieve::CShpFile shape;
        EXPECT_TRUE(shape.Open(work));
        platform::CADODatabase database;
        database.SetConnectionString("Provider = VFPOLEDB; Data Source = " + f.work + "/");
        EXPECT_TRUE(database.Open());
        attrsieve::SqlExtractRequest request;
        request.sourcePath = f.Src("a.shp");
        request.database = &database;
        request.work = &shape;
        // The added text makes the result much larger than the work copy: 200 characters for each
        // of 2000 features come to some 400 kB against a limit of 128 kB. The limit is thus met
        // while the result is written.
        request.sql = "SELECT *, printf('%.200c', 'x') AS pad FROM \"a\"";
        request.resultPath = f.Out("aEx.shp");
        attrsieve::RunSqlExtract(request, reporter);
    }
    // A job that reported nothing gives an empty closing text. That differs from the success text,
    // but the later checks for a named output or source then fail, so silence does not pass.
    const QString closing = reporter.messages.empty() ? QString() : reporter.messages.back().first;
    return Shown{Messages(reporter), closing};
}

void ReadmeArchive(const Folders& f, const QString& zip)
{
    // The archive itself is well formed and opens; it merely has no entry a converter could use.
    // The readme is kept outside src so that the job meets it only inside the archive.
    const std::string readme = f.tmp.filePath("readme.txt").toStdString();
    Write(readme, "no data here");
    Zip(f.Src(zip), {{"readme.txt", QString::fromStdString(readme)}});
}

// One contour of many points: its .shp holds more than its GML.
void LongContourArchive(const Folders& f, const QString& zip)
{
    QByteArray gml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
                     "xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\" gml:id=\"D\">\n"
                     "<Cntr gml:id=\"C1\">\n<fid>fgoid:10-C1</fid>\n<type>等高線</type>\n<orgGILvl>25000</orgGILvl>\n"
                     "<alti>100</alti>\n<loc>\n<gml:Curve gml:id=\"C1-g\" srsName=\"fguuid:jgd2011.bl\">\n"
                     "<gml:segments>\n<gml:LineStringSegment>\n<gml:posList>\n";
    // Sizes decide this fixture. Each line is 11 bytes, so 20000 points make about 220,000 bytes
    // of GML, while a .shp stores 16 bytes a point, 320,000 in all. The 280 kB limit (286,720
    // bytes) lies between: unpacking succeeds and writing the shape fails. Changing the count or
    // the digits moves both sizes.
    for (int i = 0; i < 20000; ++i)
        gml += i % 2 ? "35.1 139.1\n" : "35.0 139.0\n";
    gml += "</gml:posList>\n</gml:LineStringSegment>\n</gml:segments>\n</gml:Curve>\n</loc>\n</Cntr>\n</Dataset>\n";
    const std::string file = f.tmp.filePath("cntr.xml").toStdString();
    Write(file, gml);
    // The expected output path, out/Cntr/5339/533945.shp, repeats the Cntr and 533945 of this
    // entry name, so the two have to be changed together.
    Zip(f.Src(zip), {{"FG-GML-533945-Cntr-20190101-0001.xml", QString::fromStdString(file)}});
}

// A tiled 2048 x 2048 image, whose levels pass 64 kB.
void LargeImage(const Folders& f)
{
    GDALAllRegister();
    // GDAL reads the options up to the null entry, so the list must end with one.
    const char* options[] = {"TILED=YES", nullptr};
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), f.Src("big.tif").c_str(), 2048, 2048, 1, GDT_Byte,
                                 const_cast<char**>(options));
    std::vector<std::uint8_t> row(2048);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    for (int y = 0; y < 2048; ++y) {
        // The image is 4 MB, far above the limit, but it is written before the limit applies and
        // the job only reads it. Its first half-size level alone has 1024 x 1024 = 1,048,576 cells
        // of one byte, against 64 kB allowed.
        for (int x = 0; x < 2048; ++x)
            row[x] = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
        EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, y, 2048, 1, row.data(), 2048, 1, GDT_Byte, 0, 0), CE_None);
    }
    GDALClose(ds);
}

// 3000 points with an id, as decimal degrees.
void PointTable(const Folders& f)
{
    // The column order is relied on by the Pointforge request, which takes x from index 1 and y
    // from index 2, counted from zero.
    QByteArray csv = "id,lon,lat\n";
    // Six decimals keep the steps of 0.0001 degree apart, so all 3000 points differ. As 28-byte
    // point records they need about 84 kB of .shp, well past the 16 kB limit.
    for (int i = 0; i < 3000; ++i)
        csv += QByteArray::number(i) + ',' + QByteArray::number(139 + i * 1e-4, 'f', 6) + ','
            + QByteArray::number(35 + i * 1e-4, 'f', 6) + '\n';
    Write(f.Src("pts.csv"), csv);
}

// One track of 3000 points, or with `tracks` false a file of waypoints only.
void GpxFile(const Folders& f, bool tracks)
{
    QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    // Without tracks the file is still well-formed GPX with a waypoint in it, so the run has to
    // notice that there is no route to convert rather than stumble over broken XML.
    if (tracks) {
        gpx += "<trk><name>walk</name><trkseg>\n";
        // The step of 0.00001 degree survives the six decimals: point 1 is written as 35.000010.
        // Two doubles for each of the 3000 points are 48,000 bytes of coordinates, three times the
        // limit.
        for (int i = 0; i < 3000; ++i)
            gpx += "<trkpt lat=\"" + QByteArray::number(35 + i * 1e-5, 'f', 6) + "\" lon=\""
                + QByteArray::number(139 + i * 1e-5, 'f', 6) + "\"><ele>10</ele></trkpt>\n";
        gpx += "</trkseg></trk>\n";
    } else {
        gpx += "<wpt lat=\"35\" lon=\"139\"><name>a</name></wpt>\n";
    }
    Write(f.Src("walk.gpx"), gpx + "</gpx>\n");
}

// A Shape job of a datum tool: 2000 points near 36°N 140°E, or a set that
// is no Shape file at all.
void DatumShapes(const Folders& f, Condition c)
{
    // Unlike EmptyShapeSet this writes no second file, because the tools that use it read a single
    // source.
    if (c == Condition::NothingToConvert) {
        for (const char* ext : {"shp", "shx", "dbf"})
            Write(f.Src(QString("a.") + ext), {});
        return;
    }
    shapefixture::MakePoints(f.Src("a.shp"), 2000, 0);
}

Shown RunDatumShapes(const Folders& f, const datumtools::DatumToolVariant& variant)
{
    // A grid of the tool's table while the job runs.
    const conversion_test::GridTable grid(f.tmp.filePath("grid.par").toStdString());
    // The job keeps the variant by address, so the variant must outlive the call. The two datum
    // tools differ here only in that argument; source, target and fixtures are shared.
    datumtools::DatumFileJob job;
    job.variant = &variant;
    job.kind = datumtools::JobKind::Shape;
    job.source = f.Src("a.shp");
    job.target = f.Out("a1.shp");
    RecordingReporter reporter;
    conversion::PointTextCounts counts;
    const int result = datumtools::RunDatumFileJob(job, reporter, &counts);
    // A nonzero result takes its closing text from the counts the job filled in, so it can still
    // differ from the plain success text. A zero result has no end text, and the last reported
    // message stands in.
    const QString closing = result ? datumtools::DatumJobEndText(counts)
        : reporter.messages.empty()  ? QString()
                                     : reporter.messages.back().first;
    return Shown{Messages(reporter), closing};
}

// The rows of kTools fill these fields by position, so a new field belongs at the end with a
// default, or every row has to change.
struct Tool {
    const char* name;
    // Runs before the checksums are taken and without a limit or a locked folder, so sources may
    // be larger than the limit.
    std::function<void(const Folders&, Condition)> prepare;
    std::function<Shown(const Folders&)> run;
    // Applies to every single file written during the run, work files included. It must therefore
    // lie above the largest file a job unpacks and below the size of its output.
    std::uint64_t limit;   // where the output no longer fits, and every unpacked source does
    // Joined to the temporary root and searched for as a full path. Naming just the out folder is
    // accepted as well, but a file in src has to be named itself.
    QString output;        // the path a failed write names, below the folders' root
    // Matched as a plain part of the shown text, so it may be a bare file name for a tool that
    // reports no folder, or a folder such as "src".
    QString source;        // what the run names when it finds nothing to convert
    QString success;       // the tool's success text
    bool outputInSources = false; // the output folder is the source folder
    // The output replaces the source, which must stay whole; a failed run
    // may leave only this file (below the folders' root) beside it.
    QString outputIsSourceKeeping = {};
    // Whether its writes are checked with the cause named; where false, the
    // disk-full cell is not run and the read-only cell holds all but the cause.
    bool writesChecked = true;
    // Whether a source with nothing to convert is named.
    bool namesEmptySource = true;
};

// The lambdas capture nothing and get their folders anew in each run, so the rows do not affect
// one another and their order is free. A tool is added with one more row; the test body needs no
// change.
const Tool kTools[] = {
    {"Intersector",
     [](const Folders& f, Condition c) { c == Condition::NothingToConvert ? EmptyShapeSet(f) : OverlayPair(f); },
     [](const Folders& f) {
         // Each of the 300 squares lies under the covering polygon, so the result keeps them all.
         // As a closed ring of five points a polygon record takes 136 bytes, some 40 kB together,
         // against a limit of 8 kB.
         geometry::OverlayJob job;
         job.overlayMethod = geometry::kMethodIntersect;
         job.targetPath = f.Src("a.shp");
         job.overlayPath = f.Src("b.shp");
         job.resultPath = f.Out("c.shp");
         RecordingReporter reporter;
         const geometry::OverlayOutcome outcome = geometry::RunOverlayJob(job, reporter, {});
         const QString closing = geometry::OverlayEndMessage(outcome, reporter.state.load());
         return Shown{Messages(reporter) + "\n" + closing, closing};
     },
     8 * 1024, "out/c.shp", "src/a.shp", "変換が終わりました"},
    {"Geofilter",
     [](const Folders& f, Condition c) { c == Condition::NothingToConvert ? EmptyShapeSet(f) : OverlayPair(f); },
     [](const Folders& f) {
         // With both folder switches off the paths name single files. The cover in "b" meets all
         // the squares of "a", so the whole of "a" is selected and the output is as large as the
         // source.
         geometry::GeofilterJob job;
         job.areaPath = f.Src("a.shp");
         job.searchPath = f.Src("b.shp");
         job.resultPath = f.Out("c.shp");
         job.areaIsFolder = 0;
         job.searchIsFolder = 0;
         job.testIntersects = true;
         RecordingReporter reporter;
         const int result = geometry::RunGeofilterJob(job, reporter, {});
         // The dialog's closing texts by the job's result.
         const QString closing = result == 1   ? QStringLiteral("変換が成功しました")
             : result == 2                     ? QStringLiteral("変換を終えましたが、元ファイルの読めないレコードを書き出していません。")
                                               : QStringLiteral("処理を中止しました");
         return Shown{Messages(reporter) + "\n" + closing, closing};
     },
     8 * 1024, "out/c.shp", "src/a.shp", "変換が成功しました"},
    {"Measurer",
     [](const Folders& f, Condition c) { c == Condition::NothingToConvert ? EmptyShapeSet(f) : OverlayPair(f); },
     [](const Folders& f) {
         // The job takes the folder and the file name apart, and its row accordingly expects the
         // bare "a.shp" for an empty source.
         const geometry::MeasureJob job{{{1, f.src.toStdString(), "a.shp"}}, f.out.toStdString()};
         RecordingReporter reporter;
         const geometry::MeasureOutcome outcome = geometry::RunMeasureJob(job, reporter);
         const QString closing = geometry::MeasureEndMessage(outcome.result, outcome);
         return Shown{Messages(reporter) + "\n" + closing, closing};
     },
     8 * 1024, "out/a.shp", "a.shp", "計算が終了しました。"},
    {"Measurer (in place)",
     [](const Folders& f, Condition c) { c == Condition::NothingToConvert ? EmptyShapeSet(f) : OverlayPair(f); },
     [](const Folders& f) {
         // Source and output folder are the same here, so the table src/a.dbf is what a run
         // replaces. The row's last two values make src the locked folder and allow no stray file:
         // the kept name is already a source, so a failed run may add nothing.
         const geometry::MeasureJob job{{{1, f.src.toStdString(), "a.shp"}}, f.src.toStdString()};
         RecordingReporter reporter;
         const geometry::MeasureOutcome outcome = geometry::RunMeasureJob(job, reporter);
         const QString closing = geometry::MeasureEndMessage(outcome.result, outcome);
         return Shown{Messages(reporter) + "\n" + closing, closing};
     },
     8 * 1024, "src/a.dbf", "a.shp", "計算が終了しました。", true, "src/a.dbf"},
    {"Isoliner",
     [](const Folders& f, Condition c) {
         // The archive has the same name in both cases, so only its content tells them apart.
         c == Condition::NothingToConvert ? ReadmeArchive(f, "N35E139.zip") : DemArchive(f, "N35E139.zip");
     },
     [](const Folders& f) {
         raster::ContourJobSettings s;
         s.sourceKind = raster::kContourSrtm;
         s.outputFolder = f.out.toStdString();
         s.workFolder = f.work;
         s.jobFiles = {{1, f.src.toStdString(), "N35E139.zip"}};
         RecordingReporter reporter;
         // The DEM is unpacked inside the limited run: 200 x 150 cells of two bytes are 60,000
         // bytes, which pass under the 70 kB limit (71,680 bytes). A lower limit would stop the
         // job at the archive and never reach the contour output.
         const int result = raster::RunContourJob(s, reporter);
         // A failed result overrides the reporter's state, so the end text cannot come from a
         // state the reporter still holds from before the failure.
         const QString closing = raster::ContourEndMessage(
             result, result == raster::kContourJobFailed ? toolcommon::kRunStateFailed : reporter.state.load());
         return Shown{Messages(reporter) + "\n" + closing, closing};
     },
     70 * 1024, "out/N35E139.shp", "N35E139.zip", "変換が終了しました。"},
    {"Levelbuilder (.ovr)",
     [](const Folders& f, Condition c) {
         if (c == Condition::NothingToConvert)
             Write(f.Src("big.tif"), "not an image");
         else
             LargeImage(f);
     },
     [](const Folders& f) {
         // The external mode puts the levels beside the image, so this row locks src instead of
         // out. The .ovr is a new file and replaces no source, so a short one must be gone after a
         // failed write.
         raster::OverviewJobSettings s;
         s.mode = raster::kOverviewsExternal;
         s.jobFiles = {{1, f.src.toStdString(), "big.tif"}};
         RecordingReporter reporter;
         const int result = raster::RunOverviewJob(s, reporter);
         const QString closing = result ? QStringLiteral("変換が終了しました。") : QStringLiteral("処理エラー、継続処理ができません。");
         return Shown{Messages(reporter) + "\n" + closing, closing};
     },
     64 * 1024, "src/big.tif.ovr", "src/big.tif", "変換が終了しました。", true},
    {"Gmlharvest",
     [](const Folders& f, Condition c) {
         if (c == Condition::NothingToConvert)
             ReadmeArchive(f, "FG-GML-533945-ALL-20190101.zip");
         else
             LongContourArchive(f, "FG-GML-533945-ALL-20190101.zip");
     },
     [](const Folders& f) {
         // The job gets its output folder and the parent of its work folder, and unpacks the
         // archive under the same limit as it writes, which is what the sizes in
         // LongContourArchive are chosen for.
         gmlharvest::GmlHarvestJob job;
         job.outputFolder = f.out.toStdString();
         job.workParent = f.work;
         QDir().mkpath(QString::fromStdString(f.work));
         job.runList = {{0, f.src.toStdString(), "FG-GML-533945-ALL-20190101.zip"}};
         RecordingReporter reporter;
         const gmlharvest::GmlHarvestOutcome outcome = gmlharvest::RunGmlHarvestJob(job, reporter);
         const QString closing = QString::fromStdString(gmlharvest::GmlHarvestEndMessage(outcome));
         return Shown{Messages(reporter) + "\n" + closing, closing};
     },
     280 * 1024, "out/Cntr/5339/533945.shp", "FG-GML-533945-ALL-20190101.zip", "変換が終了しました。"},
    {"Mergeling",
     [](const Folders& f, Condition c) {
         if (c == Condition::NothingToConvert) {
             // Both inputs are empty, so no readable file is left to merge. The row checks that
             // the first of them is named.
             for (const char* name : {"p1.shp", "p2.shp"})
                 Write(f.Src(name), {});
             return;
         }
         // The first file is small on purpose: 10 point records and the header are 380 bytes and
         // fit into the 4 kB limit. The 2000 points of the second do not, so the write fails in
         // the middle of the merge, with output already begun.
         shapefixture::MakePoints(f.Src("p1.shp"), 10, 0);
         shapefixture::MakePoints(f.Src("p2.shp"), 2000, 100);
     },
     [](const Folders& f) {
         mergeling::MergeJob job;
         job.fileNameMode = mergeling::FileNameMode::None;
         job.sourceFolder = f.src.toStdString();
         job.destination = f.Out("merged.shp");
         job.workParent = f.work;
         job.jobs = {{1, job.sourceFolder, "p1.shp"}, {1, job.sourceFolder, "p2.shp"}};
         RecordingReporter reporter;
         const mergeling::MergeOutcome outcome = mergeling::RunMergeJob(job, reporter);
         const QString closing = QString::fromStdString(mergeling::MergeEndMessage(outcome));
         return Shown{Messages(reporter) + "\n" + closing, closing};
     },
     4096, "out/merged.shp", "src/p1.shp", "変換が終了しました。"},
    {"Pointforge (CSV)",
     [](const Folders& f, Condition c) {
         // Nothing to convert: a folder without a CSV file.
         c == Condition::NothingToConvert ? Write(f.Src("readme.txt"), "no table here") : PointTable(f);
     },
     [](const Folders& f) {
         pointforge::CsvToShapeRequest request;
         // The run does not know its condition and reads it from the folder: without pts.csv it
         // passes the folders themselves as input and output, as for a folder conversion.
         const bool file = QFileInfo::exists(QString::fromStdString(f.Src("pts.csv")));
         request.inputPath = file ? f.Src("pts.csv") : f.src.toStdString();
         request.outputPath = file ? f.Out("pts.shp") : f.out.toStdString();
         request.form = pointforge::CoordForm::Decimal;
         request.xIndex = 1;
         request.yIndex = 2;
         // One entry for each CSV column, in the order of PointTable's header line.
         request.fields = {{true, "id", "Integer", "10"}, {true, "lon", "Double", "30"}, {true, "lat", "Double", "30"}};
         RecordingReporter reporter;
         const bool done = pointforge::ConvertCsvToShape(request, reporter);
         const QString closing = done ? QString(pointforge::kCompletedText)
             : reporter.messages.empty() ? QString()
                                         : reporter.messages.back().first;
         return Shown{Messages(reporter), closing};
     },
     16 * 1024, "out/pts.shp", "src", pointforge::kCompletedText},
    {"Routecast",
     [](const Folders& f, Condition c) { GpxFile(f, c != Condition::NothingToConvert); },
     [](const Folders& f) {
         // This tool has no reporter, so its outcome message must carry everything the test looks
         // for. The expected success text is the message of a default Outcome.
         const routecast::Outcome outcome = routecast::RunConversion(f.Src("walk.gpx"), f.Out("walk.shp"));
         const QString closing = QString::fromStdString(routecast::OutcomeMessage(outcome));
         return Shown{closing, closing};
     },
     16 * 1024, "out/walk.shp", "src/walk.gpx", QString::fromStdString(routecast::OutcomeMessage({}))},
    {"Datumhop (Shape)", DatumShapes, [](const Folders& f) { return RunDatumShapes(f, datumtools::DatumhopVariant()); },
     16 * 1024, "out/a1.shp", "src/a.shp", "変換が終了しました。"},
    {"Quakeshift (Shape)", DatumShapes,
     [](const Folders& f) { return RunDatumShapes(f, datumtools::QuakeshiftVariant()); }, 16 * 1024, "out/a1.shp",
     "src/a.shp", "変換が終了しました。"},
    {"Reprojector (Shape)", DatumShapes,
     [](const Folders& f) {
         // The source system is geographic and the target a plane system in metres with its
         // central meridian at 139.8333 E. The fixture's points near 140 E lie close to that
         // meridian, inside the area the projection is meant for.
         reprojection::ReprojectJob job;
         job.systems = reprojection::ReadCoordinateSystems(
             "4612 JGD2000", "2451 JGD2000 / Japan Plane Rectangular CS IX", "",
             "+proj=tmerc +lat_0=36 +lon_0=139.833333333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m +no_defs");
         job.source = f.Src("a.shp");
         job.target = f.Out("a1.shp");
         RecordingReporter reporter;
         // The dialog's closing texts by the job's result.
         const QString closing = reprojection::RunFileJob(job, reporter) ? QStringLiteral("変換がおわりました")
                                                                        : QStringLiteral("処理エラー、継続処理ができません。");
         return Shown{Messages(reporter) + "\n" + closing, closing};
     },
     16 * 1024, "out/a1.shp", "src/a.shp", "変換がおわりました"},
    {"Attrsieve", DatumShapes, RunAttrsieve, 128 * 1024, "out/aEx.shp", "src/a.dbf",
     "抽出処理が終わり、ファイルへ書き込みました。"},
    {"Tablewright (Save As)", TableSource, [](const Folders& f) { return SaveTable(f, false); }, 32 * 1024,
     "out/t.dbf", "src/t.dbf", QString::fromUtf8(tablewright::kSavedAs)},
    {"Tablewright (Save)", TableSource, [](const Folders& f) { return SaveTable(f, true); }, 32 * 1024, "src/t.dbf",
     "src/t.dbf", QString::fromUtf8(tablewright::kSaved), true, "src/t.old"},
    {"Hueramp",
     [](const Folders& f, Condition c) {
         c == Condition::NothingToConvert ? Write(f.Src("dem.tif"), "not an image") : DemTif(f.Src("dem.tif"));
     },
     [](const Folders& f) {
         // The context holds plain pointers to this table and to the reporter, so both are
         // declared before it and live until the conversion has returned.
         const raster::ColorClassTable classes = ThreeClasses();
         RecordingReporter reporter;
         raster::ColorizeContext context;
         context.classes = &classes;
         context.reporter = &reporter;
         QString error;
         // The input type has to agree with the Int16 cells DemTif writes. On failure the error
         // text is added to the closing text, which is where the output and the cause can be
         // found.
         const int result = context.ColorizeRaster(raster::kOutputRgb, raster::kInputInt16,
                                                   QString::fromStdString(f.Src("dem.tif")),
                                                   QString::fromStdString(f.Out("dem.tif")), &error);
         // The dialog's closing texts by the job's result.
         const QString closing = result ? QStringLiteral("変換が終了しました。")
                                        : QStringLiteral("処理エラー、継続処理ができません。\n") + error;
         return Shown{Messages(reporter) + "\n" + closing, closing};
     },
     16 * 1024, "out/dem.tif", "src/dem.tif", "変換が終了しました。"},
    {"Reliefmaker (SRTM)",
     [](const Folders& f, Condition c) {
         if (c == Condition::NothingToConvert) {
             ReadmeArchive(f, "srtm_42_04.zip");
             return;
         }
         // As with the Isoliner archive, the loose TIFF stays out of src. Its name repeats the
         // tile number that the expected output, out/42_04.tif, is named by.
         const std::string tif = f.tmp.filePath("srtm_42_04.tif").toStdString();
         DemTif(tif);
         Zip(f.Src("srtm_42_04.zip"), {{"srtm_42_04.tif", QString::fromStdString(tif)}});
     },
     [](const Folders& f) {
         const raster::ColorClassTable classes = ThreeClasses();
         QDir().mkpath(QString::fromStdString(f.work));
         raster::ReliefJobSettings settings;
         // The limit of 72 kB (73,728 bytes) again lets the 60,000 bytes of unpacked cells
         // through. An RGB image of the same grid needs three bytes a cell, 90,000 in all, and
         // does not fit.
         settings.entries = {f.Src("srtm_42_04.zip")};
         settings.outputFolder = f.out;
         settings.workParent = f.work;
         settings.webMercator = 0;
         settings.colorClasses = &classes;
         RecordingReporter reporter;
         const raster::ReliefJobOutcome outcome = raster::RunSrtmJob(settings, reporter);
         // The progress dialog's state: a job that returned 0 failed.
         const int state = outcome.result ? reporter.state.load() : toolcommon::kRunStateFailed;
         const QString closing = raster::ReliefEndMessage(state, outcome.skippedEntries);
         return Shown{Messages(reporter) + "\n" + closing, closing};
     },
     72 * 1024, "out/42_04.tif", "srtm_42_04.zip", "変換が終了しました。"},
    {"Sheetwarp",
     [](const Folders& f, Condition c) {
         // One map sheet of mesh 533946 in its list; with nothing to convert, the list holds no sheet.
         const sheetwarp_test::SheetRecord sheet{"533946", "東京", 139.75, 35 + 50 / 60.0, 140.0, 35 + 40 / 60.0, {}, {}};
         // The sheet image below is written in both cases, so an empty list is the only thing
         // missing. That is why the row expects the list, and not the image, to be named.
         sheetwarp_test::WriteList(f.Src("KANRI2K.CSV"), c == Condition::NothingToConvert
                                                             ? std::vector<std::string>{}
                                                             : std::vector<std::string>{sheetwarp_test::RecordLine(sheet)});
         // The image lies in a subfolder named by the first four digits of its sheet number, and
         // the expected output repeats that folder below out.
         QDir().mkpath(f.src + "/5339");
         sheetwarp_test::WriteQuadrantSheet(f.Src("5339/533946.TIF"));
     },
     [](const Folders& f) {
         // The requested size of 300 x 200 is 60,000 pixels. Even at one bit a pixel that is 7,500
         // bytes uncompressed, so the limit of 1 kB is passed early in the write.
         sheetwarp::SheetJobSettings settings;
         settings.options.sheetListFile = f.Src("KANRI2K.CSV");
         settings.options.sourceFolder = f.src.toStdString();
         settings.options.outputFolder = f.out.toStdString();
         settings.options.outputWidth = 300;
         settings.options.outputHeight = 200;
         settings.options.scale = 50;
         settings.options.indexFile = "KANRI2K.CSV";
         settings.projectionKind = sheetwarp::kProjectionLatLong;
         RecordingReporter reporter;
         const sheetwarp::SheetJobOutcome outcome = sheetwarp::RunSheetJob(settings, reporter);
         // The dialog's closing texts by the outcome.
         const QString closing = outcome == sheetwarp::SheetJobOutcome::Finished    ? QStringLiteral("変換が終了しました")
                                 : outcome == sheetwarp::SheetJobOutcome::Cancelled ? QStringLiteral("ユーザーがキャンセルしました")
                                                                                    : QStringLiteral("変換エラーが発生しました");
         return Shown{Messages(reporter) + "\n" + closing, closing};
     },
     1024, "out/5339/533946.tif", "src/KANRI2K.CSV", "変換が終了しました"},
    {"Tintbox (palettes)",
     [](const Folders& f, Condition c) {
         // The palette file is good in this case too, so reading it succeeds and the run gets as
         // far as the image that is none.
         if (c == Condition::NothingToConvert) {
             Write(f.Src("land.tif"), "not an image");
             Write(f.Src("land.pal"), land_use_test::RampPalette());
             return;
         }
         PaletteImage(f);
     },
     [](const Folders& f) {
         raster::LandUseConverter converter;
         QString error;
         // The palette has to be read first, since the replacement uses what the converter loaded.
         // If reading fails the && skips the replacement, and the error string keeps the reason
         // for the step that failed.
         bool done = converter.ReadJascPalette(QString::fromStdString(f.Src("land.pal")), &error);
         done = done
             && converter.ReplacePalette(QString::fromStdString(f.Src("land.tif")),
                                         QString::fromStdString(f.Out("land.tif")), &error);
         // The dialog's closing texts, each failed file after them.
         const QString closing = done ? QStringLiteral("変換が終了しました。")
                                      : QStringLiteral("処理エラー、継続処理ができません。\nland.tif: ") + error;
         return Shown{closing, closing};
     },
     16 * 1024, "out/land.tif", "src/land.tif", "変換が終了しました。"},
};

// Checksums of the files below the folder, by path.
std::map<QString, QByteArray> Checksums(const QString& folder)
{
    std::map<QString, QByteArray> sums;
    // Subfolders are included because Sheetwarp's source image lies in one.
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened gets no entry. In the sums taken after a run such a source
        // therefore compares as changed, just like one that was deleted.
        if (file.open(QIODevice::ReadOnly))
            sums[path] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5);
    }
    return sums;
}

// Every cell of tool and condition gets its own folders, prepared sources and message box script.
// The EXPECT checks let the remaining cells run and carry the cell's name; an ASSERT is used where
// going on would prove nothing, and it ends the whole test.
TEST(ToolOutcomes, NoToolEndsWithItsSuccessTextOverAFullDiskAReadOnlyFolderOrNothingToConvert)
{
    for (const Tool& tool : kTools) {
        for (const Condition condition : {Condition::DiskFull, Condition::ReadOnlyOutput, Condition::NothingToConvert}) {
            const std::string where = std::string(tool.name) + " / " + NameOf(condition);
            if (condition == Condition::DiskFull && !tool.writesChecked)
                continue;
            Folders f;
            tool.prepare(f, condition);
            // Taken between preparation and run, so it describes exactly the sources the tool is
            // about to see.
            const std::map<QString, QByteArray> before = Checksums(f.src);
            // A helper's failed ASSERT does not stop this function, so an empty source folder is
            // caught here. Without it the comparison at the end would loop over nothing and pass.
            ASSERT_FALSE(before.empty()) << where;
            Shown shown;
            // Every job tells what happens through its reporter, never in a box of its own.
            const platform::testing::ScriptedMessageBoxes boxes;
            if (condition == Condition::DiskFull) {
                // The limit covers the run alone. Preparing the sources stays outside it, and a
                // false return ends the test rather than judging a run that was not properly
                // limited.
                ASSERT_TRUE(platform::testing::WithFileSizeLimit(tool.limit, [&] { shown = tool.run(f); })) << where;
            } else if (condition == Condition::ReadOnlyOutput) {
                // Tools that write beside their source need src locked, since locking out would
                // not touch them. The object lives only in this branch, so it is gone before the
                // files are examined.
                const platform::testing::UnwritablePath readOnly(tool.outputInSources ? f.src : f.out);
                // A lock that did not take would let the tool write normally, and the checks below
                // would then blame the tool for it.
                ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
                shown = tool.run(f);
            } else {
                shown = tool.run(f);
            }
            EXPECT_EQ(boxes.Texts(), QStringList()) << where;
            const std::string text = shown.text.toStdString();
            // Holds for all three conditions. The whole shown text is printed on failure, since
            // the closing text alone rarely tells what the tool took for success.
            EXPECT_NE(shown.closing, tool.success) << where << ":\n" << text;
            if (condition == Condition::NothingToConvert) {
                if (tool.namesEmptySource) {
                    EXPECT_TRUE(shown.text.contains(tool.source)) << where << ": the source is named:\n" << text;
                }
            } else {
                // Either the exact output path or the output folder will do, because a tool
                // refused by the folder may not have reached the file yet.
                EXPECT_TRUE(shown.text.contains(f.tmp.filePath(tool.output)) || shown.text.contains(f.out))
                    << where << ": the output is named:\n" << text;
                if (tool.writesChecked) {
                    EXPECT_TRUE(shown.text.contains("原因:")) << where << ": the cause is named:\n" << text;
                }
                // Where the output is also the source it has to exist afterwards, so its absence
                // is asked only of the other tools. For those, a file cut off at the limit must
                // not be left to pass for a result.
                if (tool.outputIsSourceKeeping.isEmpty()) {
                    EXPECT_FALSE(QFileInfo::exists(f.tmp.filePath(tool.output))) << where << ": a short output stays";
                }
            }
            // Checked in every condition, and only directly in src. A file is accepted if it was
            // there before the run or is the one name the row allows, such as src/t.old for
            // Tablewright's save; temporary files left behind fail.
            if (!tool.outputIsSourceKeeping.isEmpty()) {
                for (QDirIterator it(f.src, QDir::Files); it.hasNext();) {
                    const QString path = it.next();
                    EXPECT_TRUE(before.count(path) || path == f.tmp.filePath(tool.outputIsSourceKeeping))
                        << where << ": " << path.toStdString() << " left beside the source";
                }
            }
            // Not const, because the lookup below uses operator[]: a source that vanished gets an
            // empty checksum there and fails the comparison. Files added to src are not compared,
            // so a new output beside the sources is no change by itself.
            std::map<QString, QByteArray> after = Checksums(f.src);
            for (const auto& [path, sum] : before)
                EXPECT_EQ(after[path], sum) << where << ": " << path.toStdString() << " changed";
        }
    }
}

} // namespace
