/*
 * Runs the contour job end to end on small inputs built on the spot and inspects the shapefiles,
 * return codes and messages that come back. Most tests write a GeoTIFF or GML text into a
 * temporary folder, zip it into the source folder, call RunContourJob, and then read the output
 * with ogrinfo. The damaged-input and layout tests skip the archive and call the GML converters
 * directly. Expected values come from hand-counted inputs or from an independent reader:
 * gdal_contour for rasters, an XML parse in Python for GML. The commands zip, ogrinfo,
 * gdal_contour and python3 must therefore be available.
 */
#include "tools/raster/contour_job.h"

#include "platform/testing/test_hooks.h"
#include "platform/testing/unwritable_path.h"
#include "tools/common/tool_outputs.h"
#include "tools/conversion/tests/image_test_support.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gdal.h>
#include <shapefil.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

using conversion_test::RecordingReporter;
using conversion_test::ToolOutput;

// Temporary tree of one test, deleted with everything in it when the object goes out of scope. The
// source and output folders are created here, but the work folder is only named: the job has to
// create it, and the first test checks that it is gone again after the run.
struct Folders {
    QTemporaryDir dir;
    std::string src, out, work;
    Folders()
    {
        src = (dir.path() + "/src").toStdString();
        out = (dir.path() + "/out").toStdString();
        work = (dir.path() + "/work").toStdString();
        QDir().mkpath(QString::fromStdString(src));
        QDir().mkpath(QString::fromStdString(out));
    }
};

// A run of one archive of the source folder.
raster::ContourJobSettings Settings(const Folders& f, int kind, const std::string& archive, const std::string& out)
{
    // Interval, base elevation and useParameters are not set here and keep the defaults of the
    // settings type, so a test that depends on filtering has to set them itself.
    raster::ContourJobSettings s;
    s.sourceKind = kind;
    s.outputFolder = out;
    s.workFolder = f.work;
    s.jobFiles = {{1, f.src, archive}};
    return s;
}

void WriteText(const std::string& path, const std::string& text)
{
    // Binary mode keeps line ends, CP932 bytes and embedded nulls exactly as given. The stream is
    // a temporary that closes at the end of the statement, so the file is complete before a caller
    // zips or converts it.
    std::ofstream(path, std::ios::binary) << text;
}

void Zip(const std::string& archive, const std::vector<std::string>& files)
{
    // The -j option drops the folder part, so each file lies at the top of the archive under its
    // bare name. The fundamental-data tests need this because their file names carry meaning.
    QStringList args{"-q", "-j", QString::fromStdString(archive)};
    for (const auto& f : files)
        args << QString::fromStdString(f);
    ToolOutput("zip", args);
}

// A 200 x 150 Int16 dome with a no-data corner, georeferenced in JGD2011.
std::string WriteDemTif(const std::string& path)
{
    // The drivers have to be registered before GTiff can be looked up by name.
    GDALAllRegister();
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), 200, 150, 1, GDT_Int16, nullptr);
    std::vector<std::int16_t> cells(200 * 150);
    // Cells fall by 3.1 per cell of distance from a peak of 300 at column 100, row 75. The lowest
    // valid cell is at column 0, row 149: the distance is about 124.4, so 300 - 385.6 is cut to
    // -85. Contours therefore occur on both sides of zero.
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            cells[y * 200 + x] = (x < 20 && y < 20)
                                     ? -32768
                                     : static_cast<std::int16_t>(300 - std::hypot(x - 100.0, y - 75.0) * 3.1);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    GDALSetRasterNoDataValue(band, -32768);
    EXPECT_EQ(GDALRasterIO(band, GF_Write, 0, 0, 200, 150, cells.data(), 200, 150, GDT_Int16, 0, 0), CE_None);
    // The origin is the top left corner at 139.0 east, 36.0 north. The negative row step makes the
    // 150 rows run south to 35.85, and the 200 columns reach 139.2.
    double gt[6] = {139.0, 0.001, 0, 36.0, 0, -0.001};
    GDALSetGeoTransform(ds, gt);
    GDALSetProjection(ds, "EPSG:6668");
    // Closing flushes the raster to disk. Callers zip the path as soon as it is returned, so the
    // file has to be complete by then.
    GDALClose(ds);
    return path;
}

// Reads the count from ogrinfo's summary. If no count is found, the capture is empty and the
// result is 0, so 0 alone does not tell an empty set from an unreadable one.
int FeatureCount(const std::string& shp)
{
    const QString info = QString::fromUtf8(ToolOutput("ogrinfo", {"-so", "-al", QString::fromStdString(shp)}));
    static const QRegularExpression count(QStringLiteral("Feature Count: (\\d+)"));
    return count.match(info).captured(1).toInt();
}

// Takes the numbers that follow an equals sign in ogrinfo's answer. The layer name is the file
// name without its extension, and it is quoted in the SQL because names such as 5339-45 contain a
// hyphen. Returning a set makes comparisons independent of the order of the records.
std::set<double> DistinctValues(const std::string& shp, const QString& layer, const QString& field)
{
    const QString info = QString::fromUtf8(ToolOutput(
        "ogrinfo", {"-q", QString::fromStdString(shp), "-sql",
                    QStringLiteral("SELECT DISTINCT %1 FROM \"%2\"").arg(field, layer)}));
    std::set<double> values;
    static const QRegularExpression value(QStringLiteral("= (-?[0-9.]+)"));
    for (auto it = value.globalMatch(info); it.hasNext();)
        values.insert(it.next().captured(1).toDouble());
    return values;
}

// Dumps all features as UTF-8 text. The encoding option tells ogrinfo to read the table as CP932
// whatever the set itself declares, so these checks do not depend on the code page marks.
QString OgrAll(const std::string& shp)
{
    return QString::fromUtf8(
        ToolOutput("ogrinfo", {"-al", "--config", "SHAPE_ENCODING", "CP932", QString::fromStdString(shp)}));
}

TEST(ContourJob, SrtmRasterMatchesGdalContour)
{
    Folders f;
    const std::string tif = WriteDemTif(f.dir.path().toStdString() + "/N35E139.tif");
    Zip(f.src + "/N35E139.zip", {tif});
    raster::ContourJobSettings s;
    s.sourceKind = raster::kContourSrtm;
    s.contourInterval = 10;
    s.baseElevation = 0;
    s.outputFolder = f.out;
    s.workFolder = f.work;
    s.jobFiles = {{1, f.src, "N35E139.zip"}};
    RecordingReporter reporter;
    ASSERT_EQ(raster::RunContourJob(s, reporter), 1);
    EXPECT_TRUE(reporter.messages.isEmpty()) << reporter.messages.join('\n').toStdString();
    EXPECT_FALSE(QDir(QString::fromStdString(f.work)).exists());

    const std::string ours = f.out + "/N35E139.shp";
    const std::string theirs = f.dir.path().toStdString() + "/theirs.shp";
    ToolOutput("gdal_contour", {"-q", "-i", "10", "-off", "0", "-a", "elev", QString::fromStdString(tif),
                             QString::fromStdString(theirs)});
    EXPECT_EQ(FeatureCount(ours), FeatureCount(theirs));
    // Guards the comparisons: two empty or unreadable sets would also have equal counts.
    EXPECT_GT(FeatureCount(ours), 20);
    EXPECT_EQ(DistinctValues(ours, "N35E139", "elev"), DistinctValues(theirs, "theirs", "elev"));

    // A rerun replaces the set.
    ASSERT_EQ(raster::RunContourJob(s, reporter), 1);
    EXPECT_EQ(FeatureCount(ours), FeatureCount(theirs));
}

TEST(ContourJob, SrtmFailureIsReported)
{
    Folders f;
    const std::string bad = f.dir.path().toStdString() + "/bad.tif";
    // The archive itself is sound and unpacks; only the raster inside cannot be opened. That gives
    // result 0 and a single message, unlike an archive with nothing to convert, which ends as
    // incomplete.
    WriteText(bad, "not a raster");
    Zip(f.src + "/bad.zip", {bad});
    raster::ContourJobSettings s;
    s.sourceKind = raster::kContourSrtm;
    s.outputFolder = f.out;
    s.workFolder = f.work;
    s.jobFiles = {{1, f.src, "bad.zip"}};
    RecordingReporter reporter;
    EXPECT_EQ(raster::RunContourJob(s, reporter), 0);
    EXPECT_EQ(reporter.messages, QStringList{"SRTMファイルの変換が失敗しました。Isoliner失敗。"});
}

// The coordinate list of a contour: `points` pairs of few characters.
std::string PosList(int points)
{
    // The points alternate between two places, starting with 35.5 139.2, so any length can be made
    // from short text. Three points give 35.5, 35.6, 35.5 as latitudes.
    std::string text = "<gml:posList>\n";
    for (int i = 0; i < points; ++i)
        text += i % 2 ? "35.6 139.3\n" : "35.5 139.2\n";
    return text + "</gml:posList>\n";
}

// Builds one contour per pair of elevation and type; an empty string leaves out the whole tag
// rather than writing an empty one. The utf8 flag changes only the XML declaration, so the caller
// must pass type text already in the matching encoding. Two points use fixed coordinates that
// differ from those of PosList.
std::string Contour25000(const std::vector<std::pair<std::string, std::string>>& contours, bool utf8, int points = 2)
{
    std::string text = utf8 ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" : "<?xml version=\"1.0\"?>\n";
    text += "<Dataset>\n";
    for (const auto& [alti, type] : contours) {
        text += "<Cntr gml:id=\"c\">\n";
        if (!type.empty())
            text += "<type>" + type + "</type>\n";
        if (!alti.empty())
            text += "<alti>" + alti + "</alti>\n";
        text += (points == 2 ? std::string("<gml:posList>\n35.5 139.25\n35.6 139.35\n</gml:posList>\n") : PosList(points))
            + "</Cntr>\n";
    }
    return text + "</Dataset>\n";
}

TEST(ContourJob, Gml25000FiltersByParametersAndRerunReplaces)
{
    Folders f;
    const std::string gml = f.dir.path().toStdString() + "/a.xml";
    WriteText(gml, Contour25000({{"100", "計曲線"}, {"105", "主曲線"}, {"110", "主曲線"}, {"", ""}}, true));
    // Output name: the archive name without its first 3 and last 12 characters.
    const std::string archive = "CTR5339-45-contour.zip";
    // The name has 22 characters; without CTR in front and -contour.zip at the end, 5339-45 is
    // left.
    Zip(f.src + "/" + archive, {gml});
    raster::ContourJobSettings s;
    s.sourceKind = raster::kContourGml25000;
    s.contourInterval = 10;
    s.baseElevation = 0;
    s.outputFolder = f.out;
    s.workFolder = f.work;
    s.jobFiles = {{1, f.src, archive}};
    const std::string shp = f.out + "/5339-45.shp";

    // With parameters on, interval 10 and base 0 keep 100 and 110; 105 is off the interval and the
    // contour without an elevation is dropped. With parameters off all four are kept, and the
    // missing elevation is stored as -9999.
    struct Case {
        int useParameters;
        int count;
        std::set<double> elevations;
    } cases[] = {{1, 2, {100, 110}}, {0, 4, {100, 105, 110, -9999}}};
    for (const auto& c : cases) {
        s.useParameters = c.useParameters;
        // The second run finds the first one's output in place. If records were appended instead
        // of replaced, the count would double, for example from 2 to 4.
        for (int run = 0; run < 2; ++run) {
            RecordingReporter reporter;
            ASSERT_EQ(raster::RunContourJob(s, reporter), 1);
            EXPECT_EQ(FeatureCount(shp), c.count) << "parameters " << c.useParameters << " run " << run;
        }
        EXPECT_EQ(DistinctValues(shp, "5339-45", "ele"), c.elevations);
    }
    const QString all = OgrAll(shp);
    // GML lists latitude before longitude, while a shapefile stores x before y, so the pair 35.5
    // 139.25 has to come out swapped.
    EXPECT_TRUE(all.contains("LINESTRING (139.25 35.5,139.35 35.6)")) << all.toStdString();
    EXPECT_TRUE(all.contains("type (String) = 計曲線"));
    // The contour without tags does not take the previous one's type.
    EXPECT_EQ(all.count("主曲線"), 2);
}

TEST(ContourJob, Gml25000KeepsBytesOfNonUtf8Files)
{
    Folders f;
    // "主曲線" in CP932, in a file that does not say UTF-8.
    const std::string cp932Type = "\x8e\xe5\x8b\xc8\x90\xfc";
    const std::string gml = f.dir.path().toStdString() + "/a.xml";
    // The file declares no encoding, so the type bytes should reach the table unchanged. Read back
    // as CP932, they give the original text; a conversion on the way would garble them.
    WriteText(gml, Contour25000({{"100", cp932Type}}, false));
    raster::ContourConverter c;
    ASSERT_EQ(raster::ConvertContourGmlFile(c, gml, f.out + "/t.shp"), 1);
    EXPECT_TRUE(OgrAll(f.out + "/t.shp").contains("type (String) = 主曲線"));
}

// Builds a fundamental-data file in which every contour has the same type and level. IDs count
// from K1 and fid-1 in list order, so a test can tell which input contour a record came from.
std::string FgdContours(const std::vector<int>& altis, int points = 2)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
                       "xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\" gml:id=\"D1\">\n";
    int n = 0;
    for (int alti : altis) {
        ++n;
        text += "<Cntr gml:id=\"K" + std::to_string(n) + "\">\n<fid>fid-" + std::to_string(n) + "</fid>\n";
        text += "<type>計曲線</type>\n<alti>" + std::to_string(alti) + ".0</alti>\n<orgGILvl>25000</orgGILvl>\n";
        text += (points == 2 ? std::string("<gml:posList>\n35.5 139.25\n35.6 139.35\n</gml:posList>\n") : PosList(points))
            + "</Cntr>\n";
    }
    return text + "</Dataset>\n";
}

TEST(ContourJob, FgdFiltersWritesIndexAndProjection)
{
    Folders f;
    const std::string gml = f.dir.path().toStdString() + "/FG-GML-533945-Cntr-20161001-0001.xml";
    WriteText(gml, FgdContours({0, 100, 110, 120}));
    // Contains a valid contour at 100 but has RdEdg instead of Cntr in its name. If the job read
    // it too, the count below would be 3 instead of 2, so this shows that files are picked by
    // name.
    const std::string other = f.dir.path().toStdString() + "/FG-GML-533945-RdEdg-20161001-0001.xml";
    WriteText(other, FgdContours({100}));
    const std::string archive = "FG-GML-533945-ALL-20161001.zip";
    Zip(f.src + "/" + archive, {gml, other});
    raster::ContourJobSettings s;
    s.sourceKind = raster::kContourFgd;
    // Of 0, 100, 110 and 120, interval 20 keeps 100 and 120. The 110 is no multiple, and 0 is left
    // out although it divides evenly.
    s.contourInterval = 20;
    s.outputFolder = f.out;
    s.workFolder = f.work;
    s.jobFiles = {{1, f.src, archive}};
    // The six digits after FG-GML- in the archive name give the file name, and the first four of
    // them give the subfolder.
    const std::string shp = f.out + "/5339/533945.shp";
    for (int run = 0; run < 2; ++run) {
        RecordingReporter reporter;
        ASSERT_EQ(raster::RunContourJob(s, reporter), 1);
        EXPECT_EQ(FeatureCount(shp), 2);
    }
    EXPECT_TRUE(QFile::exists(QString::fromStdString(f.out + "/5339/533945.qix")));
    const QString all = OgrAll(shp);
    EXPECT_TRUE(all.contains("JGD2011")) << all.toStdString();
    EXPECT_TRUE(all.contains("LINESTRING (139.25 35.5,139.35 35.6)"));
    // K2 and fid-2 belong to the input contour at 100, which is the first one written. The
    // identifiers thus come from the source and are not numbered by output record.
    for (const char* field : {"ID (String) = K2", "FID (String) = fid-2", "標高 (Integer64) = 100",
                              "種別 (String) = 計曲線", "元データ (Integer64) = 25000", "標高 (Integer64) = 120"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(field))) << field;
    EXPECT_FALSE(all.contains("= 110"));
    // Other programs read the fields without being told the table's code page.
    const QString plain = QString::fromUtf8(ToolOutput("ogrinfo", {"-al", QString::fromStdString(shp)}));
    EXPECT_TRUE(plain.contains(QStringLiteral("種別 (String) = 計曲線"))) << plain.toStdString();
    QFile dbf(QString::fromStdString(f.out + "/5339/533945.dbf"));
    ASSERT_TRUE(dbf.open(QIODevice::ReadOnly));
    // Byte 29 of the dbf header holds the language mark of the table. It and the cpg file beside
    // it both have to state the code page, since readers differ in which one they consult.
    EXPECT_EQ(static_cast<unsigned char>(dbf.read(32)[29]), 0x13);
    QFile cpg(QString::fromStdString(f.out + "/5339/533945.cpg"));
    ASSERT_TRUE(cpg.open(QIODevice::ReadOnly));
    EXPECT_EQ(cpg.readAll(), "CP932");

    // With interval 10 the 110 contour passes as well, which makes three; 0 is still left out. The
    // run also has to replace the two-record set made above.
    s.contourInterval = 10;
    RecordingReporter reporter;
    ASSERT_EQ(raster::RunContourJob(s, reporter), 1);
    EXPECT_EQ(FeatureCount(shp), 3);
}

TEST(ContourJob, ShortArchiveNamesAreRefused)
{
    Folders f;
    const std::string gml = f.dir.path().toStdString() + "/a.xml";
    WriteText(gml, Contour25000({{"100", ""}}, false));
    Zip(f.src + "/short.zip", {gml});
    // The name short.zip has 9 characters, too few to cut an output name from. The last name is
    // long enough, but the six characters where the mesh digits belong are /../x-, which would
    // form a path. No archive of that name is created, yet the only message is about the name, so
    // the name alone decides.
    struct Case {
        int kind;
        const char* name;
    } cases[] = {{raster::kContourGml25000, "short.zip"}, {raster::kContourFgd, "short.zip"},
                 {raster::kContourFgd, "FG-GML-/../x-y.zip"}};
    for (const auto& c : cases) {
        raster::ContourJobSettings s;
        s.sourceKind = c.kind;
        s.outputFolder = f.out;
        s.workFolder = f.work;
        s.jobFiles = {{1, f.src, c.name}};
        RecordingReporter reporter;
        raster::RunContourJob(s, reporter);
        ASSERT_EQ(reporter.messages.size(), 1) << c.name;
        EXPECT_TRUE(reporter.messages[0].startsWith("圧縮ファイル名から出力ファイル名を作成できません"));
        EXPECT_TRUE(QDir(QString::fromStdString(f.out)).isEmpty());
    }
}

// Damaged or hostile GML: every reader ends, writes only whole records and
// leaves a set that ogrinfo reads.
TEST(ContourGmlDamaged, ReadersEndWithWholeSets)
{
    // Longer than any ordinary GML line, to show that neither a tag's text nor a junk line inside
    // a coordinate list upsets the reader, however long it is.
    const std::string longLine(5000, 'x');
    // The records member is the number of whole contours expected. An unclosed list or a contour
    // without vertices gives none, while a single good vertex is enough for a record even when
    // junk pairs follow it. The binary text needs its explicit length because its first byte is a
    // null, which would end a plain C string at once.
    struct Case {
        const char* name;
        std::string text;
        int records;
    } cases[] = {
        {"empty file", "", 0},
        {"binary", std::string("\0\xff\x01<Cntr>\n\0\0", 11), 0},
        {"list never closed", "<alti>100</alti>\n<gml:posList>\n35.5 139.25\n35.6 139.3\n", 0},
        {"end without vertices", "<alti>100</alti>\n</Cntr>\n", 0},
        {"one vertex and junk pairs", "<alti>100</alti>\n<gml:posList>\n35.5 139.25\nabc\n1e999 x\n</gml:posList>\n</Cntr>\n", 1},
        {"tags without ends", "<Cntr gml:id=\"K1\n<fid>f\n<type>t\n<alti>100\n<orgGILvl>9\n<gml:posList>\n1 2\n</gml:posList>\n</Cntr>\n", 1},
        {"long lines", "<type>" + longLine + "</type>\n<alti>100</alti>\n<gml:posList>\n1 2\n" + longLine +
                           "\n</gml:posList>\n</Cntr>\n", 1},
        {"long texts", "<Cntr gml:id=\"" + std::string(200, 'I') + "\">\n<fid>" + std::string(200, 'F') +
                           "</fid>\n<type>" + std::string(60, 'T') + "</type>\n<alti>100</alti>\n<gml:posList>\n1 2\n3 4\n</gml:posList>\n</Cntr>\n", 1},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const std::string gml = dir.path().toStdString() + "/in.xml";
        WriteText(gml, c.text);
        raster::ContourConverter converter;
        converter.interval = 10;
        const std::string a = dir.path().toStdString() + "/a.shp";
        // This reader returns 1 even for an empty file and simply writes fewer records. The
        // fundamental-data reader differs: it returns 0 and gives a reason when the XML breaks.
        EXPECT_EQ(raster::ConvertContourGmlFile(converter, gml, a), 1) << c.name;
        EXPECT_EQ(FeatureCount(a), c.records) << c.name;
    }
}

// A fundamental-data file that breaks stops where it breaks: the reason and
// its line are given, and the contours before stay in a whole set.
TEST(ContourGmlDamaged, FgdStopsWhereTheFileBreaks)
{
    const std::string whole = FgdContours({100});
    // Cutting just before the closing Dataset tag leaves the root element open, so each tail is
    // read as its continuation. The first contour is already complete at that point and is the one
    // record expected at the end.
    const std::string head = whole.substr(0, whole.rfind("</Dataset>"));
    const std::string contour = "<Cntr gml:id=\"K9\"><alti>100</alti><gml:posList>";
    static const struct {
        const char* name;
        std::string tail;
        const char* says;
    } cases[] = {
        {"cut inside a contour", contour + "35.5 139.25", "途中でファイルが終わって"},
        {"coordinate that is no number", contour + "35.5 east</gml:posList></Cntr></Dataset>", "数でない"},
        {"odd coordinate count", contour + "35.5 139.25 35.6</gml:posList></Cntr></Dataset>", "奇数"},
        {"end tag of another element", contour + "35.5 139.25 35.6 139.3</Cntr></Dataset>", "対応しません"},
        {"prefix never declared", "<Cntr gml:id=\"K9\"><alti>100</alti><g:posList>1 2</g:posList></Cntr></Dataset>",
         "名前空間接頭辞"},
        {"binary", std::string("\0\xff\x01<Cntr>\n\0\0", 11), "途中"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string gml = dir.path().toStdString() + "/in.xml";
        WriteText(gml, head + c.tail);
        raster::ContourConverter converter;
        // Elevation 100 passes this interval, so the elevation filter cannot be why a broken
        // contour is absent.
        converter.interval = 10;
        const std::string b = dir.path().toStdString() + "/b.shp";
        EXPECT_EQ(raster::ConvertFgdContourFile(converter, gml, b), 0);
        EXPECT_TRUE(converter.sourceError.contains(QString::fromUtf8(c.says))) << converter.sourceError.toStdString();
        EXPECT_TRUE(converter.sourceError.contains(QStringLiteral("行目"))) << converter.sourceError.toStdString();
        // The set has to stay readable after the failure: the contour before the break is kept,
        // and the one in which the file breaks leaves no partial record.
        EXPECT_EQ(FeatureCount(b), 1);
    }
    raster::ContourConverter converter;
    // With neither a source nor a folder for the output, the call has to return 0 and not crash.
    EXPECT_EQ(raster::ConvertFgdContourFile(converter, "/no/such/file.xml", "/no/such/out.shp"), 0);
}

// The contours an XML parse (python3's ElementTree, by namespace and local
// name) finds, as "id:lat lon,lat lon;" per contour.
std::string ParsedContours(const std::string& gml)
{
    // Matching by full namespace makes the script indifferent to prefixes and line breaks, which
    // are what the layouts vary. Pairs keep the latitude-first order of the file, and %r prints
    // the shortest digits that give the same number back.
    const QString script = R"(import sys
import xml.etree.ElementTree as ET
G = '{http://www.opengis.net/gml/3.2}'
F = '{http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema}'
out = ''
for c in ET.parse(sys.argv[1]).getroot().iter(F + 'Cntr'):
    v = [float(t) for p in c.iter(G + 'posList') for t in p.text.split()]
    out += c.get(G + 'id') + ':' + ','.join('%r %r' % (v[i], v[i + 1]) for i in range(0, len(v), 2)) + ';'
sys.stdout.write(out)
)";
    return ToolOutput("python3", {"-c", script, QString::fromStdString(gml)}).toStdString();
}

// Writes a shapefile set in the same text form as ParsedContours, so the two can be compared as
// strings. Geometry and table rows are matched by record number, and contours keep their stored
// order, so a changed order counts as a difference too. A set that cannot be opened gives a word
// without semicolons, which cannot equal an expected text of three contours.
std::string OurContours(const std::string& shp)
{
    std::string out;
    SHPHandle shape = SHPOpen(shp.c_str(), "rb");
    DBFHandle table = DBFOpen((shp.substr(0, shp.size() - 3) + "dbf").c_str(), "rb");
    if (!shape || !table)
        return "unreadable";
    for (int r = 0; r < DBFGetRecordCount(table); ++r) {
        SHPObject* object = SHPReadObject(shape, r);
        out += std::string(DBFReadStringAttribute(table, r, DBFGetFieldIndex(table, "ID"))) + ":";
        for (int v = 0; object && v < object->nVertices; ++v) {
            // Shortest round-trip digits, as Python's repr gives them.
            char number[40];
            // Latitude (y) goes first to match the GML order. Python writes a whole number as 35.0
            // where to_chars writes 35, so the test coordinates need a fractional part for the
            // texts to agree.
            out += v ? "," : "";
            out.append(number, std::to_chars(number, number + sizeof number, object->padfY[v]).ptr);
            out += " ";
            out.append(number, std::to_chars(number, number + sizeof number, object->padfX[v]).ptr);
        }
        out += ";";
        SHPDestroyObject(object);
    }
    SHPClose(shape);
    DBFClose(table);
    return out;
}

// One line, GML bound to another prefix, and all pairs of a list on one
// line read as the published layout does, and as an XML parse reads them.
TEST(ContourJob, FgdEveryLayoutGivesTheContoursOfAnXmlParse)
{
    // Three points per contour make a turning line, and the three elevations are all multiples of
    // the interval 10 used below, so no contour is filtered out.
    const std::string published = FgdContours({100, 200, 300}, 3);
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    std::string pairsOnOneLine;
    {
        // Newlines inside the coordinate lists only.
        std::size_t at = 0;
        // Each round copies the text before a list unchanged and then the list with its newlines
        // turned into spaces. The position moves to the closing tag, so the tag and everything up
        // to the next list are copied by the next round or by the line after the loop.
        for (std::size_t open; (open = published.find("<gml:posList>", at)) != std::string::npos;) {
            const std::size_t close = published.find("</gml:posList>", open);
            pairsOnOneLine += published.substr(at, open - at) + replaced(published.substr(open, close - open), "\n", " ");
            at = close;
        }
        pairsOnOneLine += published.substr(at);
    }
    // In the one-line layout, the spaces left between tags are removed as well. The prefix layout
    // needs two replacements, because the declaration has an equals sign after gml and so is not
    // matched by the search for the prefix with its colon.
    static const struct {
        const char* name;
        std::string text;
    } layouts[] = {
        {"published", published},
        {"one line", replaced(replaced(published, "\n", " "), "> <", "><")},
        {"gml32 prefix", replaced(replaced(published, "gml:", "gml32:"), "xmlns:gml=", "xmlns:gml32=")},
        {"pairs on one line", pairsOnOneLine},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        QTemporaryDir dir;
        const std::string gml = dir.path().toStdString() + "/in.xml";
        WriteText(gml, layout.text);
        const std::string expected = ParsedContours(gml);
        // Makes sure that the reference parse really found three contours before it is used as the
        // yardstick.
        ASSERT_EQ(std::count(expected.begin(), expected.end(), ';'), 3) << expected;
        raster::ContourConverter converter;
        converter.interval = 10;
        const std::string shp = dir.path().toStdString() + "/out.shp";
        ASSERT_EQ(raster::ConvertFgdContourFile(converter, gml, shp), 1) << converter.sourceError.toStdString();
        EXPECT_EQ(converter.contoursRead, 3);
        EXPECT_EQ(OurContours(shp), expected);
    }
}

// A contour file of an archive that holds no contour is named, and the run
// does not end as done.
TEST(ContourJob, AFgdFileWithoutContoursIsNamed)
{
    Folders f;
    const std::string gml = f.dir.path().toStdString() + "/FG-GML-533945-Cntr-20161001-0001.xml";
    // Contours under a namespace that is not GML's have no coordinates.
    std::string foreign = FgdContours({100});
    // The 30 is the length of the namespace text being replaced. The gml prefix stays declared and
    // the XML well formed, so the file fails to give contours only because its coordinate lists
    // belong to another namespace.
    foreign.replace(foreign.find("http://www.opengis.net/gml/3.2"), 30, "urn:example:other");
    WriteText(gml, foreign);
    Zip(f.src + "/FG-GML-533945-ALL-20161001.zip", {gml});
    RecordingReporter reporter;
    const int result = raster::RunContourJob(Settings(f, raster::kContourFgd, "FG-GML-533945-ALL-20161001.zip", f.out), reporter);
    EXPECT_EQ(result, raster::kContourJobIncomplete);
    EXPECT_TRUE(reporter.messages.join('\n').contains("FG-GML-533945-Cntr-20161001-0001.xml"))
        << reporter.messages.join('\n').toStdString();
}

} // namespace

namespace {

TEST(ContourJob, AReadOnlyOutputFolderIsNamedForEverySource)
{
    Folders f;
    const std::string tif = WriteDemTif(f.dir.path().toStdString() + "/N35E139.tif");
    Zip(f.src + "/N35E139.zip", {tif});
    const std::string gml = f.dir.path().toStdString() + "/a.xml";
    WriteText(gml, Contour25000({{"100", "計曲線"}}, true));
    Zip(f.src + "/CTR5339-45-contour.zip", {gml});
    const std::string fgd = f.dir.path().toStdString() + "/FG-GML-533945-Cntr-20161001-0001.xml";
    WriteText(fgd, FgdContours({100}));
    Zip(f.src + "/FG-GML-533945-ALL-20161001.zip", {fgd});
    const std::string out = f.out + "/ro";
    // The mesh subfolder is made beforehand because it cannot be created once its parent is
    // locked. It is locked separately, since a locked parent does not stop new files in a
    // subfolder that already exists.
    QDir().mkpath(QString::fromStdString(out + "/5339"));
    platform::testing::UnwritablePath readOnly(QString::fromStdString(out));
    platform::testing::UnwritablePath readOnlyMesh(QString::fromStdString(out + "/5339"));
    // Without a real lock the runs below would succeed and the message checks would fail for the
    // wrong reason, so the test stops here.
    ASSERT_TRUE(readOnly.Ok() && readOnlyMesh.Ok()) << readOnly.Error();
    static const struct {
        const char* name;
        int kind;
        const char* archive;
        const char* output; // below the output folder
    } cases[] = {
        {"SRTM", raster::kContourSrtm, "N35E139.zip", "/N35E139.shp"},
        {"1:25,000 GML", raster::kContourGml25000, "CTR5339-45-contour.zip", "/5339-45.shp"},
        {"fundamental data", raster::kContourFgd, "FG-GML-533945-ALL-20161001.zip", "/5339/533945.shp"},
    };
    for (const auto& c : cases) {
        const raster::ContourJobSettings s = Settings(f, c.kind, c.archive, out);
        RecordingReporter reporter;
        EXPECT_EQ(raster::RunContourJob(s, reporter), 0) << c.name;
        // Exactly one message is expected, and it has to carry the full path of the shapefile,
        // including the mesh subfolder for fundamental data.
        EXPECT_EQ(reporter.messages, QStringList{toolcommon::OutputNotWrittenMessage(out + c.output)}) << c.name;
    }
}

TEST(ContourJob, AFullDiskIsNamedWithTheOutputAndNothingShortStays)
{
    Folders f;
    const std::string tif = WriteDemTif(f.dir.path().toStdString() + "/N35E139.tif");
    Zip(f.src + "/N35E139.zip", {tif});
    // Long lines: each output's .shp holds more than its GML.
    const std::vector<std::pair<std::string, std::string>> lines(40, {"100", "計曲線"});
    const std::string gml = f.dir.path().toStdString() + "/a.xml";
    WriteText(gml, Contour25000(lines, true, 500));
    Zip(f.src + "/CTR5339-45-contour.zip", {gml});
    const std::string fgd = f.dir.path().toStdString() + "/FG-GML-533945-Cntr-20161001-0001.xml";
    WriteText(fgd, FgdContours(std::vector<int>(40, 100), 500));
    Zip(f.src + "/FG-GML-533945-ALL-20161001.zip", {fgd});
    // The limit has to let unpacking succeed and stop the output. The raster has 200 x 150 cells
    // of 2 bytes, 60,000 bytes, which fits below 70 * 1024 = 71,680. For GML, 280 * 1024 = 286,720
    // lies between the sizes worked out above. Changing the dome, the contour count or the point
    // count means choosing the limits anew.
    static const struct {
        const char* name;
        int kind;
        const char* archive;
        const char* output; // below the output folder
        std::uint64_t limit; // above what is unpacked, below the output's .shp
    } cases[] = {
        {"SRTM", raster::kContourSrtm, "N35E139.zip", "/N35E139.shp", 70 * 1024},
        {"1:25,000 GML", raster::kContourGml25000, "CTR5339-45-contour.zip", "/5339-45.shp", 280 * 1024},
        {"fundamental data", raster::kContourFgd, "FG-GML-533945-ALL-20161001.zip", "/5339/533945.shp", 280 * 1024},
    };
    for (const auto& c : cases) {
        const raster::ContourJobSettings s = Settings(f, c.kind, c.archive, f.out);
        RecordingReporter reporter;
        // Starts as the success value, so the check below fails if the job never sets it. Only the
        // job runs under the limit; the archives were written before.
        int result = 1;
        ASSERT_TRUE(platform::testing::WithFileSizeLimit(c.limit, [&] { result = raster::RunContourJob(s, reporter); }));
        EXPECT_EQ(result, raster::kContourJobFailed) << c.name;
        const QString text = reporter.messages.join('\n');
        EXPECT_TRUE(text.contains(QString::fromStdString(f.out + c.output))) << c.name << ": " << text.toStdString();
        EXPECT_TRUE(text.contains("原因:")) << c.name << ": " << text.toStdString();
        // What was written before the limit struck has to be removed, since a truncated shapefile
        // could pass for a finished one.
        EXPECT_FALSE(fs::exists(f.out + c.output)) << c.name << ": a short set stays";
        EXPECT_NE(raster::ContourEndMessage(result, toolcommon::kRunStateFailed), "変換が終了しました。");
    }
}

TEST(ContourJob, AnArchiveWithNothingToConvertIsNamedAndNeverASuccess)
{
    Folders f;
    const std::string readme = f.dir.path().toStdString() + "/readme.txt";
    WriteText(readme, "no data here");
    const std::string tif = WriteDemTif(f.dir.path().toStdString() + "/N35E139.tif");
    Zip(f.src + "/N35E139.zip", {tif});
    std::string zipBytes;
    {
        std::ifstream in(f.src + "/N35E139.zip", std::ios::binary);
        zipBytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A zip archive keeps its directory at the end, so the first half has lost the list of its
    // contents.
    WriteText(f.src + "/N36E139.zip", zipBytes.substr(0, zipBytes.size() / 2)); // cut short
    static const struct {
        const char* name;
        int kind;
        const char* archive;
    } cases[] = {
        {"SRTM without a TIFF", raster::kContourSrtm, "N35E140.zip"},
        {"SRTM cut short", raster::kContourSrtm, "N36E139.zip"},
        {"1:25,000 without GML", raster::kContourGml25000, "CTR5339-45-contour.zip"},
        {"fundamental data without contours", raster::kContourFgd, "FG-GML-533945-ALL-20161001.zip"},
    };
    for (const auto& c : cases) {
        // Leaves the truncated archive as it is and fills in the others, which then hold nothing
        // but the readme.
        if (!fs::exists(f.src + "/" + c.archive))
            Zip(f.src + "/" + c.archive, {readme});
        const raster::ContourJobSettings s = Settings(f, c.kind, c.archive, f.out);
        RecordingReporter reporter;
        const int result = raster::RunContourJob(s, reporter);
        EXPECT_EQ(result, raster::kContourJobIncomplete) << c.name;
        EXPECT_TRUE(reporter.messages.join('\n').contains(c.archive)) << c.name << ": " << reporter.messages.join('\n').toStdString();
        // Even when the run state passed in is the running one, an incomplete result must yield
        // the closing text that reports leftovers rather than the plain success text.
        const QString end = raster::ContourEndMessage(result, toolcommon::kRunStateRunning);
        EXPECT_NE(end, "変換が終了しました。") << c.name;
        EXPECT_TRUE(end.startsWith("変換を終えましたが")) << c.name;
    }
    // With the good archive too, the run still says what it could not convert.
    raster::ContourJobSettings both;
    both.sourceKind = raster::kContourSrtm;
    both.outputFolder = f.out;
    both.workFolder = f.work;
    // The sound archive comes first and the truncated one second. The first must still give its
    // shapefile, while the second alone is enough to make the whole run incomplete.
    both.jobFiles = {{1, f.src, "N35E139.zip"}, {1, f.src, "N36E139.zip"}};
    RecordingReporter reporter;
    EXPECT_EQ(raster::RunContourJob(both, reporter), raster::kContourJobIncomplete);
    EXPECT_TRUE(fs::exists(f.out + "/N35E139.shp"));
}

} // namespace
