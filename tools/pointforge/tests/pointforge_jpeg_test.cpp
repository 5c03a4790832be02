/*
 * Checks the reading of JPEG photos, and the turning of a folder of them into a Shape set, against
 * exiftool and ImageMagick as independent readers. Photos are made on the fly in a temporary
 * folder, tagged and converted; the shapes and table rows are then read back and compared with
 * what the tools print for the same files. Tests that need the tools look for them first and go
 * through CHARTWISE_MISSING_CHECKER when one is absent. The refused requests and the damaged
 * photos are also tried without the tools, on bytes written by hand.
 */
#include "platform/testing/missing_checker.h"
#include "tools/pointforge/pointforge_jpeg.h"

#include "platform/system/text_codec.h"

#include "tools/pointforge/tests/pointforge_gps_support.h"
#include "tools/pointforge/tests/pointforge_reporter.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using pointforge::JpegFolderRequest;
using pointforge::testing::ReadShapeSet;
using pointforge::testing::RecordingReporter;
using pointforge::testing::RunTool;

namespace {

// A file that cannot be opened gives an empty array, just as an empty file does. Comparing two
// results therefore proves something when one side is known to hold data.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Searches the PATH for both programs. A test has to ask before its first MakePhoto, which runs
// convert and, when there are tags, exiftool.
bool HaveTools()
{
    return !QStandardPaths::findExecutable("exiftool").isEmpty() && !QStandardPaths::findExecutable("convert").isEmpty();
}

// A grey 64 x 48 photo tagged by exiftool.
QString MakePhoto(const QString& path, const QStringList& tags, const QString& quality = {})
{
    QString error;
    QStringList make{"-size", "64x48", "xc:gray"};
    // Left empty, the quality is convert's own choice; the quality test is the one that passes it.
    if (!quality.isEmpty())
        make << "-quality" << quality;
    RunTool("convert", make << path, &error);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns the path.
    EXPECT_TRUE(QFile::exists(path)) << error.toStdString();
    // Without tags exiftool is not run at all, so the photo stays as convert wrote it and has no
    // position.
    if (!tags.isEmpty())
        RunTool("exiftool", QStringList{"-q", "-q", "-overwrite_original"} + tags + QStringList{path}, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return path;
}

// exiftool stores minutes as whole numbers; the minutes rational 40/1 of
// the latitude becomes 4057/100 (40.57 minutes).
void StoreDecimalMinutes(const QString& path)
{
    QByteArray bytes = Bytes(path);
    // Four big-endian 32-bit numbers: degrees 35/1, then minutes 40/1. The degrees are part of the
    // pattern so that another 40/1 in the file is not taken for the minutes. In the replacement
    // 0x0fd9 is 4057 and 0x64 is 100. Both patterns are 16 bytes long, so the file keeps its
    // length and the offsets inside the EXIF data still hold.
    const QByteArray from = QByteArray::fromHex("00000023000000010000002800000001");
    const QByteArray to = QByteArray::fromHex("000000230000000100000fd900000064");
    const qsizetype at = bytes.indexOf(from);
    // Fails when the photo was not tagged with 35 degrees and 40 minutes. The ASSERT leaves this
    // helper but not the test that called it.
    ASSERT_GE(at, 0);
    bytes.replace(at, from.size(), to);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// With -s3 exiftool prints bare values and with -n plain numbers, one line per tag, so a caller
// asking for two tags splits the result at the line break.
QString Exif(const QString& path, const QStringList& tags)
{
    return RunTool("exiftool", QStringList{"-s3", "-n"} + tags + QStringList{path}).trimmed();
}

} // namespace

// Runs the whole conversion over a folder with a fully tagged photo, a sub-folder, a photo without
// position, a thumbnail name already taken and a file that is no photo. Three photos have a
// position, so three points and three rows are expected.
TEST(ConvertJpegFolderToShape, PhotosAsExiftoolReadsThem)
{
    if (!HaveTools())
        CHARTWISE_MISSING_CHECKER("exiftool and ImageMagick's convert are needed");
    QTemporaryDir dir;
    const QString photos = dir.filePath("photos");
    QDir().mkpath(photos + "/sub");
    // Lies beside the photos folder, not in it, so that the conversion does not meet it as a
    // photo.
    MakePhoto(dir.filePath("t.jpg"), {});
    // The <= form makes exiftool take the tag's value from the named file, here the bytes of
    // t.jpg.
    const QString thumb = "-ThumbnailImage<=" + dir.filePath("t.jpg");
    // The tags written with #= are given as raw numbers; the record checks below expect the words
    // for them, such as "pattern" for metering mode 5.
    const QString a = MakePhoto(photos + "/a.jpg",
                                {"-GPSLatitude=35 40 52.34", "-GPSLatitudeRef=N", "-GPSLongitude=139 46 1.5",
                                 "-GPSLongitudeRef=E", "-GPSAltitude=12.5", "-Make=Maker", "-Model=M1", "-ISO=200",
                                 "-ExposureTime=0.004", "-FNumber=2.8", "-ExifIFD:Flash#=1", "-WhiteBalance#=0", "-MeteringMode#=5",
                                 "-ExposureProgram#=2", "-DateTimeOriginal=2012:08:15 10:00:00", thumb});
    // In a sub-folder, southern and western, minutes with decimals.
    const QString b = MakePhoto(photos + "/sub/B.JPG", {"-GPSLatitude=35 40 1", "-GPSLatitudeRef=S",
                                                        "-GPSLongitude=70 40 0", "-GPSLongitudeRef=W", thumb});
    // Has to follow the tagging, since it looks for the rationals exiftool has just written.
    StoreDecimalMinutes(b);
    // No position, but a thumbnail; and one whose thumbnail file exists.
    MakePhoto(photos + "/c.jpg", {thumb});
    const QString d = MakePhoto(photos + "/d.jpg", {"-GPSLatitude=1 0 0", "-GPSLatitudeRef=N", "-GPSLongitude=2 0 0",
                                                    "-GPSLongitudeRef=E", thumb});
    // Takes the name that the thumbnail of d.jpg would get. It ends in .jpg too, so the folder
    // holds two files that are no photos, this one and broken.jpg.
    std::ofstream((photos + "/dT.jpg").toStdString()) << "keep";
    std::ofstream((photos + "/broken.jpg").toStdString()) << "no photo";

    // Both flags are set here; the polyline test clears both.
    JpegFolderRequest request{photos.toStdString(), dir.filePath("out.shp").toStdString(), true, true};
    RecordingReporter reporter;
    ASSERT_TRUE(pointforge::ConvertJpegFolderToShape(request, reporter));
    // The photo without position and the two unreadable files must not raise messages of their
    // own: the whole run gives one.
    ASSERT_EQ(reporter.messages.size(), 1);
    EXPECT_TRUE(reporter.messages[0].startsWith(dir.filePath("out.shp") + " Shapeファイルが作成しました。"));
    EXPECT_TRUE(reporter.messages[0].contains("1 件")) << reporter.messages[0].toStdString();
    EXPECT_EQ(reporter.positions[pointforge::IDC_PROGRESS].back(), 100);

    // Thumbnails: byte for byte what exiftool extracts; an existing one stays.
    QProcess exiftool;
    // Started directly instead of through RunTool, whose result is handled as text here; a
    // thumbnail is binary and has to be compared as raw bytes.
    exiftool.start("exiftool", {"-b", "-ThumbnailImage", a});
    ASSERT_TRUE(exiftool.waitForFinished(60000));
    const QByteArray expected = exiftool.readAllStandardOutput();
    // Needed because Bytes gives an empty array for a missing file: without it, a thumbnail that
    // neither side produced would pass as equal.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(Bytes(photos + "/aT.jpg"), expected);
    EXPECT_EQ(Bytes(photos + "/sub/BT.jpg"), Bytes(dir.filePath("t.jpg")));
    EXPECT_TRUE(QFile::exists(photos + "/cT.jpg")) << "a photo without position still gives its thumbnail";
    EXPECT_EQ(Bytes(photos + "/dT.jpg"), "keep");

    const auto set = ReadShapeSet(dir.filePath("out.shp"));
    // "Exposure" stands twice, at index 9 for the time and at index 14 for the program, so the
    // checks below address the columns by index and not by name.
    const std::vector<std::string> fields{"ID", "FName", "FSizeMB", "FTime", "CMaker", "CModel", "CTime",
                                          "Resolut", "Flash", "Exposure", "Aperture", "ISO", "WhiteBlan", "MeterMode",
                                          "Exposure", "GPS Lat", "GPS Lon", "GPS Alt", "JQuality"};
    EXPECT_EQ(set.fields, fields);
    ASSERT_EQ(set.shapes.size(), 3u);
    ASSERT_EQ(set.records.size(), 3u);
    // Maps the file name to its row, so that nothing below depends on the order in which the
    // folder was read. The file name is taken off the path in FName.
    std::map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < set.records.size(); ++i)
        byName[QFileInfo(QString::fromStdString(set.records[i][1])).fileName().toStdString()] = i;
    // Two rows with the same name would collapse into one entry, so this also shows that the three
    // photos are distinct.
    ASSERT_EQ(byName.size(), 3u);
    for (const QString& photo : {a, b, d}) {
        const std::size_t i = byName.at(QFileInfo(photo).fileName().toStdString());
        const QStringList latLon = Exif(photo, {"-GPSLatitude", "-GPSLongitude"}).split('\n');
        ASSERT_EQ(latLon.size(), 2);
        // A vertex is x then y: second is the latitude, first the longitude.
        EXPECT_NEAR(set.shapes[i][0].second, latLon[0].toDouble(), 1e-6) << photo.toStdString();
        EXPECT_NEAR(set.shapes[i][0].first, latLon[1].toDouble(), 1e-6) << photo.toStdString();
        EXPECT_EQ(set.records[i][0], std::to_string(i + 1));
        // The column is called FSizeMB, but the value compared is the file's size in bytes.
        EXPECT_EQ(std::stod(set.records[i][2]), QFileInfo(photo).size());
    }
    // 35 + 40.57/60 + 1/3600 is 35.676444, negative for the south. Cutting the minutes to 40 would
    // shift it by 0.57/60, or 0.0095 degrees, far beyond the tolerance.
    EXPECT_NEAR(set.shapes[byName.at("B.JPG")][0].second, -(35 + 40.57 / 60 + 1 / 3600.0), 1e-9) << "minutes keep their decimals";

    const std::vector<std::string>& r = set.records[byName.at("a.jpg")];
    EXPECT_EQ(r[4], Exif(a, {"-Make"}).toStdString());
    EXPECT_EQ(r[5], Exif(a, {"-Model"}).toStdString());
    EXPECT_EQ(r[11], Exif(a, {"-ISO"}).toStdString());
    EXPECT_EQ(r[6], "2012:08:15 10:00:00");
    // The line break at the end of this and several other values belongs to the stored text and is
    // compared with it.
    EXPECT_EQ(r[7], "64 x 48\n");
    EXPECT_EQ(r[8], "Yes");
    // The time is given both as a decimal and as a fraction: 1/0.004 is 250.
    EXPECT_EQ(r[9], "0.004 1/250s");
    EXPECT_EQ(r[10], "f/2.8\n");
    EXPECT_EQ(r[12], "Auto\n");
    EXPECT_EQ(r[13], "pattern\n");
    EXPECT_EQ(r[14], "program (auto)\n");
    EXPECT_EQ(r[15], "N 35d 40m 52.34s\n");
    EXPECT_EQ(r[16], "E 139d 46m 1.5s\n");
    EXPECT_EQ(r[17], "12.50m\n");
    // The quality was not set for this photo, so the reference is the estimate ImageMagick's
    // identify makes from the file.
    EXPECT_EQ(r[18], RunTool("identify", {"-format", "%Q", a}).trimmed().toStdString());
    const std::vector<std::string>& rb = set.records[byName.at("B.JPG")];
    // The text keeps the minutes as they are stored, 40.57, beside the separate second, instead of
    // carrying the fraction over into seconds.
    EXPECT_EQ(rb[15], "S 35d 40.57m 1s\n");
    // B.JPG was tagged without flash or white balance. A missing flash leaves the column empty,
    // while a missing white balance is written as "Unknown".
    EXPECT_EQ(rb[8], "") << "not recorded, not written";
    EXPECT_EQ(rb[12], "Unknown\n");
}

// Two photos with a position and one without must give a single line of two vertices. Both
// positions are the same, so this also shows that equal points are not merged.
TEST(ConvertJpegFolderToShape, PolylineThroughThePositions)
{
    if (!HaveTools())
        CHARTWISE_MISSING_CHECKER("exiftool and ImageMagick's convert are needed");
    QTemporaryDir dir;
    for (const char* name : {"1.jpg", "2.jpg"})
        MakePhoto(dir.filePath(name), {"-GPSLatitude=35 0 0", "-GPSLatitudeRef=N", "-GPSLongitude=139 0 0",
                                       "-GPSLongitudeRef=E"});
    MakePhoto(dir.filePath("3.jpg"), {});
    JpegFolderRequest request{dir.path().toStdString(), dir.filePath("line.shp").toStdString(), false, false};
    RecordingReporter reporter;
    ASSERT_TRUE(pointforge::ConvertJpegFolderToShape(request, reporter));
    const auto set = ReadShapeSet(dir.filePath("line.shp"));
    EXPECT_EQ(set.type, SHPT_ARC);
    ASSERT_EQ(set.shapes.size(), 1u);
    EXPECT_EQ(set.shapes[0].size(), 2u);
    EXPECT_EQ(set.fields, std::vector<std::string>{"ID"});
    ASSERT_EQ(set.records.size(), 1u);
    // The line's ID holds the number of its vertices, not a row number.
    EXPECT_EQ(set.records[0][0], "2");
    EXPECT_FALSE(QFile::exists(dir.filePath("1T.jpg")));
}

// Each request must be refused with exactly one message. The photo tools are not needed, as none
// of these cases gets as far as reading a real photo.
TEST(ConvertJpegFolderToShape, Failures)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("empty"));
    QDir().mkpath(dir.filePath("one"));
    // One byte under a .jpg name is enough for the folder to count as holding a photo, so that the
    // third case gets past the "no JPG" refusal and reaches the missing output folder.
    std::ofstream(dir.filePath("one/x.jpg").toStdString()) << "x";
    // The requests leave out the two flags, which then take the defaults of JpegFolderRequest.
    const struct {
        JpegFolderRequest request;
        QString message;
    } cases[] = {
        {{"", dir.filePath("a.shp").toStdString()}, "入力パス/出力ファイル名は設定されません"},
        {{dir.filePath("empty").toStdString(), dir.filePath("b.shp").toStdString()},
         "選択されたフォルターにはJPGファイルがありません"},
        {{dir.filePath("one").toStdString(), dir.filePath("no/c.shp").toStdString()}, QString("Shpファイルは作成できません\n") + dir.filePath("no/c.shp") + "\n原因: 出力先のフォルダーがありません。"},
    };
    for (const auto& c : cases) {
        RecordingReporter reporter;
        EXPECT_FALSE(pointforge::ConvertJpegFolderToShape(c.request, reporter));
        EXPECT_EQ(reporter.messages, QStringList{c.message});
    }
}

// The quality is not stored in a JPEG as a number but has to be estimated, so the estimate is held
// against ImageMagick's for weak, middling and full quality.
TEST(EstimateJpegQuality, NamesTheEncodersQuality)
{
    if (!HaveTools())
        CHARTWISE_MISSING_CHECKER("ImageMagick is needed");
    QTemporaryDir dir;
    for (const char* quality : {"10", "50", "75", "85", "100"}) {
        const QString path = MakePhoto(dir.filePath(QString("q%1.jpg").arg(quality)), {}, quality);
        const QByteArray bytes = Bytes(path);
        pointforge::JpegFacts facts;
        ASSERT_TRUE(pointforge::ReadJpegFacts(bytes.toStdString(), facts));
        EXPECT_EQ(QString::number(facts.quality), RunTool("identify", {"-format", "%Q", path}).trimmed()) << quality;
        EXPECT_EQ(facts.width, 64);
        EXPECT_EQ(facts.height, 48);
    }
}

// Cut and scrambled photos are read without harm; whatever they still hold
// is taken, nothing more.
TEST(JpegDamagedFile, CutAndScrambledPhotos)
{
    // With the tools the photo carries a position and a thumbnail, so the damage also reaches the
    // EXIF data; without them a minimal file has to do.
    std::string photo;
    if (HaveTools()) {
        QTemporaryDir dir;
        MakePhoto(dir.filePath("t.jpg"), {});
        const QString a = MakePhoto(dir.filePath("a.jpg"),
                                    {"-GPSLatitude=35 40 52.34", "-GPSLatitudeRef=N", "-GPSLongitude=139 46 1.5",
                                     "-GPSLongitudeRef=E", "-Make=Maker", "-ThumbnailImage<=" + dir.filePath("t.jpg")});
        photo = Bytes(a).toStdString();
    } else {
        // The explicit length 7 is needed because the literal contains zero bytes. After the start
        // marker comes a quantisation table segment of length 0x0043, or 67: 2 length bytes, 1 for
        // the table's number and 64 entries. The end marker closes the file.
        photo = std::string("\xff\xd8\xff\xdb\x00\x43\x00", 7) + std::string(64, '\x10') + "\xff\xd9";
    }
    pointforge::JpegFacts facts;
    // Cuts the photo after 0, 7, 14 and so on bytes. The result is not checked, since a cut photo
    // may or may not still be readable; what counts is that the call returns.
    for (std::size_t size = 0; size < photo.size(); size += 7)
        pointforge::ReadJpegFacts(std::string_view(photo).substr(0, size), facts);
    // Starting at 2 keeps the JPEG start marker, so the reader does not turn the file away at
    // once. The limit of 4096 bytes keeps the number of runs small.
    for (std::size_t at = 2; at < std::min<std::size_t>(photo.size(), 4096); at += 3) {
        std::string scrambled = photo;
        // XOR with a value other than zero is bound to change the byte.
        scrambled[at] = static_cast<char>(scrambled[at] ^ 0xA5);
        pointforge::ReadJpegFacts(scrambled, facts);
        if (facts.hasGps) {
            // A turned byte may give another, still possible position, so the range is checked and
            // not the value.
            EXPECT_GE(facts.lat, -90);
            EXPECT_LE(facts.lat, 90);
        }
    }
    EXPECT_FALSE(pointforge::ReadJpegFacts("GIF89a", facts));
    EXPECT_FALSE(pointforge::ReadJpegFacts(std::string_view(), facts));
}

// The file name column must not end in half a character when a long path is cut to fit.
TEST(ConvertJpegFolderToShape, FNameIsCutOnACharacterBoundary)
{
    if (!HaveTools())
        CHARTWISE_MISSING_CHECKER("exiftool and ImageMagick's convert are needed");
    QTemporaryDir dir;
    // The 50th byte of the path is the first byte of a two-byte character.
    const QString prefix = dir.path() + "/" + (dir.path().size() % 2 == 1 ? "a" : "");
    // A longer temporary path would put the cut inside the prefix, where no two-byte character
    // stands.
    ASSERT_LT(prefix.size(), 49);
    const QString folder = prefix + "東京駅の写真東京駅の写真東京駅の写真東京駅の写真";
    ASSERT_TRUE(QDir().mkpath(folder));
    MakePhoto(folder + "/p.jpg", {"-GPSLatitude=35 0 0", "-GPSLatitudeRef=N", "-GPSLongitude=139 0 0",
                                  "-GPSLongitudeRef=E"});
    JpegFolderRequest request{folder.toStdString(), dir.filePath("out.shp").toStdString(), true, false};
    RecordingReporter reporter;
    ASSERT_TRUE(pointforge::ConvertJpegFolderToShape(request, reporter));
    const auto set = ReadShapeSet(dir.filePath("out.shp"));
    ASSERT_EQ(set.records.size(), 1u);
    const std::string name = set.records[0][1];
    // 49 and not 50: the 50th byte would be the first half of a character, so that character is
    // dropped whole.
    EXPECT_EQ(name.size(), 49u);
    std::string utf8;
    ASSERT_TRUE(platform::Cp932ToUtf8(name, utf8)) << "no half character";
    EXPECT_TRUE(folder.startsWith(QString::fromStdString(utf8)));
}

// The character in the folder's name has no CP932 code. The table then has to be written in UTF-8
// and say so in its .cpg file, or readers would decode the path wrongly.
TEST(ConvertJpegFolderToShape, APathCp932CannotHoldMakesTheTableUtf8)
{
    if (!HaveTools())
        CHARTWISE_MISSING_CHECKER("exiftool and ImageMagick's convert are needed");
    QTemporaryDir dir;
    const QString folder = dir.path() + "/𠮷";
    ASSERT_TRUE(QDir().mkpath(folder));
    MakePhoto(folder + "/p.jpg", {"-GPSLatitude=35 0 0", "-GPSLatitudeRef=N", "-GPSLongitude=139 0 0",
                                  "-GPSLongitudeRef=E"});
    JpegFolderRequest request{folder.toStdString(), dir.filePath("out.shp").toStdString(), true, false};
    RecordingReporter reporter;
    ASSERT_TRUE(pointforge::ConvertJpegFolderToShape(request, reporter));
    QFile cpg(dir.filePath("out.cpg"));
    ASSERT_TRUE(cpg.open(QIODevice::ReadOnly));
    EXPECT_EQ(cpg.readAll(), "UTF-8");
    const auto set = ReadShapeSet(dir.filePath("out.shp"));
    ASSERT_EQ(set.records.size(), 1u);
    // The path has to come back whole and unchanged, not with a replacement for the character.
    EXPECT_EQ(set.records[0][1], (folder + "/p.jpg").toStdString());
}
