/*
 * Converts GML files to Shape files and checks the results with outside readers: GDAL's command
 * line tools, shpdump and the Shape library. For the comparison with GDAL, the GML and the
 * converted set are both turned into GeoJSON and compared feature by feature, by id, field and
 * vertex. Other tests read the set's files directly, for ring direction, record numbers and exact
 * bytes after a conversion that fails. A conversion into a set that exists appends to it and goes
 * on with its numbers, so cases that expect numbers from 1 start in a temporary folder of their
 * own. The benchmark at the end times the converter against ogr2ogr.
 */
#include "tools/gmlharvest/gml_feature_converter.h"

#include "platform/system/text_codec.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/tool_run.h"
#include "platform/testing/unwritable_path.h"
#include "tools/common/shape_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using gmlharvest::GmlFeatureConverter;
using gmlharvest::GmlMember;
using gmlharvest::GmlValue;

using platform::testing::ToolOutput;

QString Fixture(const char* name)
{
    return QString(TEST_DATA_DIR) + "/gml/" + name;
}

// GDAL writes a .gfs beside a GML file it reads, so it reads a copy.
QJsonArray GdalFeatures(const QString& path, QTemporaryDir& dir)
{
    // A path ending in .xml is copied into the test's folder; a .shp goes to ogr2ogr where it
    // stands, with its .dbf and .cpg beside it. QFile::copy does not overwrite, so an earlier copy
    // of the same name is removed first.
    QString source = path;
    if (path.endsWith(".xml")) {
        source = dir.filePath("gdal-" + QFileInfo(path).fileName());
        QFile::remove(source);
        QFile::copy(path, source);
    }
    // ogr2ogr writes the GeoJSON to its standard output, so no file of the result is left in the
    // folder.
    const QByteArray json = ToolOutput("ogr2ogr", {"-f", "GeoJSON", "/vsistdout/", source});
    // Output that is no JSON ends as an empty array here, not as an error. Callers notice it by
    // comparing the number of features or by looking up an id.
    return QJsonDocument::fromJson(json).object().value("features").toArray();
}

// Gives the property under which GDAL reports the element or attribute that a schema field is
// filled from. Name and PointName share "name", since the two fields are read from the same
// element name.
const char* GmlProperty(GmlValue value)
{
    switch (value) {
    case GmlValue::Id: return "gml_id";
    case GmlValue::Fid: return "fid";
    case GmlValue::AdmCode: return "admCode";
    case GmlValue::Type: return "type";
    case GmlValue::Name: return "name";
    case GmlValue::OrgGILvl: return "orgGILvl";
    case GmlValue::Vis: return "vis";
    case GmlValue::Alti: return "alti";
    case GmlValue::AdmOffice: return "admOffice";
    case GmlValue::GcpClass: return "gcpClass";
    case GmlValue::PointName: return "name";
    case GmlValue::B: return "B";
    case GmlValue::L: return "L";
    case GmlValue::AltiAcc: return "altiAcc";
    case GmlValue::LfSpanFr: return "lfSpanFr";
    case GmlValue::DevDate: return "devDate";
    case GmlValue::SbaNo: return "sbaNo";
    // The record number comes from the converter and has no source in the GML. ExpectMatchesGdal
    // skips such fields before it looks up a property.
    case GmlValue::No: break;
    }
    return "";
}

// Brings a JSON value to text, because GDAL guesses types and may report digits as a number where
// our field holds text. Null, missing and other values become an empty text.
QString TextOf(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    // Seventeen significant digits are enough to carry a double through text unchanged, and a
    // whole number such as 2500 is still written "2500".
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

// What a text field of `width` bytes holds of a UTF-8 text, read back.
QString FieldText(const QString& utf8, int width)
{
    // The text goes to CP932, is cut there and comes back, because the width counts CP932 bytes
    // and not characters. With a width of 50, a text of 26 double-byte characters comes back as
    // 25.
    std::string back;
    platform::Cp932ToUtf8(
        toolcommon::Cp932FieldCut(platform::Utf8ToCp932Lenient(utf8.toStdString()), static_cast<std::size_t>(width)),
        back);
    return QString::fromStdString(back);
}

// Collects the positions of a GeoJSON coordinates array of any nesting, in order, so that points,
// lines and single rings can be compared as flat lists. Part limits are lost, which is why
// ExpectSameGeometry passes polygon rings in one at a time.
std::vector<std::pair<double, double>> Flatten(const QJsonValue& coordinates)
{
    std::vector<std::pair<double, double>> points;
    const QJsonArray array = coordinates.toArray();
    // An array that begins with a number is a position; one that begins with an array is a list to
    // descend into. Ordinates after the second are dropped. An empty array fails the test and
    // gives no points.
    if (array.size() >= 2 && array[0].isDouble()) {
        points.emplace_back(array[0].toDouble(), array[1].toDouble());
        return points;
    }
    for (const QJsonValue& item : array)
        for (const auto& p : Flatten(item))
            points.push_back(p);
    return points;
}

// Drops a point only when it equals the one kept just before it: A, A, B, A becomes A, B, A. The
// closing vertex of a closed line therefore stays.
std::vector<std::pair<double, double>> WithoutRepeats(std::vector<std::pair<double, double>> points)
{
    std::vector<std::pair<double, double>> kept;
    for (const auto& p : points)
        if (kept.empty() || kept.back() != p)
            kept.push_back(p);
    return kept;
}

void ExpectSameGeometry(const QJsonObject& ours, const QJsonObject& gdal, const std::string& id)
{
    SCOPED_TRACE("geometry of " + id);
    // A feature that GDAL reads without a geometry must be without one in our set too, and there
    // are no coordinates left to compare.
    if (gdal.isEmpty()) {
        EXPECT_TRUE(ours.isEmpty());
        return;
    }
    // An ASSERT in a helper leaves only the helper; the calling test goes on with its next
    // feature.
    ASSERT_FALSE(ours.isEmpty());
    if (gdal["type"].toString() == "Polygon") {
        // Our rings are rewound by the Shape library; GDAL keeps the file's.
        const QJsonArray ourRings = ours["coordinates"].toArray();
        const QJsonArray gdalRings = gdal["coordinates"].toArray();
        ASSERT_EQ(ourRings.size(), gdalRings.size());
        for (int r = 0; r < ourRings.size(); ++r) {
            auto a = Flatten(ourRings[r]);
            const auto b = Flatten(gdalRings[r]);
            // A closed ring read backwards still starts and ends at the same vertex, so reversing
            // is enough to undo the rewinding. A ring that differs in anything but its direction
            // fails the comparison either way.
            if (a != b)
                std::reverse(a.begin(), a.end());
            EXPECT_EQ(a, b) << "ring " << r;
        }
        return;
    }
    // GDAL joins the segments of a curve without repeating the shared vertex.
    EXPECT_EQ(WithoutRepeats(Flatten(ours["coordinates"])), WithoutRepeats(Flatten(gdal["coordinates"])));
}

// Converts the file by `member` and checks the output against GDAL's reading
// of the same GML: the features `ids` in order, every field, every vertex.
void ExpectMatchesGdal(GmlMember member, const QString& gml, const std::vector<std::string>& ids,
                       QTemporaryDir& dir)
{
    const auto& info = gmlharvest::GmlMemberDefinition(member);
    SCOPED_TRACE(std::string(info.name) + " of " + gml.toStdString());
    // The set is named after the member, and callers rely on this: TextsAreDecoded and
    // EveryLayoutReadsAlike open the files under that name afterwards.
    const std::string shp = dir.filePath(QString(info.name) + ".shp").toStdString();
    GmlFeatureConverter converter;
    ASSERT_EQ(converter.Convert(member, gml.toStdString(), shp), 1) << converter.LastError().toStdString();

    // GDAL reads the features of the whole file, also those the member's filter leaves out. They
    // are therefore looked up by gml_id, while `ids` alone says which must come out and in what
    // order.
    std::map<std::string, QJsonObject> expected;
    for (const QJsonValue& feature : GdalFeatures(gml, dir))
        expected[feature["properties"]["gml_id"].toString().toStdString()] = feature.toObject();
    const QJsonArray ours = GdalFeatures(QString::fromStdString(shp), dir);
    // The count is checked first, since the loop below uses the same index for our features and
    // for `ids`.
    ASSERT_EQ(ours.size(), static_cast<int>(ids.size()));
    for (int i = 0; i < ours.size(); ++i) {
        const QJsonObject props = ours[i]["properties"].toObject();
        const std::string id = props["ID"].toString().toStdString();
        ASSERT_EQ(id, ids[i]);
        ASSERT_TRUE(expected.count(id)) << id;
        const QJsonObject gdal = expected[id]["properties"].toObject();
        // Numbers start at 1, which holds only when the folder had no set of this name before.
        EXPECT_EQ(props["NO"].toInt(), i + 1);
        for (const gmlharvest::GmlField& field : info.schema) {
            if (field.value == GmlValue::No)
                continue;
            SCOPED_TRACE(std::string(field.name) + " of " + id);
            const QJsonValue source = gdal.value(GmlProperty(field.value));
            const QJsonValue got = props.value(QString::fromUtf8(field.name));
            // Text is compared after the same cut to the field's width that the table applies, so
            // a long source text is no difference. A value the GML lacks must read back as an
            // empty text.
            if (field.type == 'C') {
                EXPECT_EQ(TextOf(got).toStdString(), FieldText(TextOf(source), field.width).toStdString());
            } else if (field.reading == gmlharvest::GmlReading::Integer) {
                // strtol takes the leading whole number and drops the rest, so "12.7" would count
                // as 12. A feature without the element must hold the field's reset value.
                const double want = source.isUndefined() || source.isNull()
                                        ? field.reset
                                        : std::strtol(TextOf(source).toStdString().c_str(), nullptr, 10);
                EXPECT_EQ(got.toDouble(), want);
            } else {
                const double want = source.isUndefined() || source.isNull() ? field.reset : source.toDouble();
                // The table keeps a fixed number of decimals, so the value may be off by half a
                // unit of the last one: 0.05 with one decimal, 0.00005 with four.
                EXPECT_NEAR(got.toDouble(), want, std::pow(10.0, -field.decimals) / 2);
            }
        }
        ExpectSameGeometry(ours[i]["geometry"].toObject(), expected[id]["geometry"].toObject(), id);
    }
}

TEST(GmlFeatureConverter, CommittedFixturesMatchGdal)
{
    // One file serves several members where their filters divide it: RdEdg.xml gives R1 and R3 to
    // the shown roads and R2 and R4 to the hidden ones, in the order of the file.
    static const struct {
        const char* name;
        const char* file;
        GmlMember member;
        std::vector<std::string> ids;
    } cases[] = {
        {"areas without the hidden one", "AdmArea.xml", GmlMember::AdmArea, {"A1", "A2", "A4"}},
        {"shown roads", "RdEdg.xml", GmlMember::RdEdg, {"R1", "R3"}},
        {"hidden roads", "RdEdg.xml", GmlMember::RdEdgB, {"R2", "R4"}},
        {"shown rails, no ropeway", "RailCL.xml", GmlMember::RailCL, {"L4"}},
        {"hidden rails, no ropeway", "RailCL.xml", GmlMember::RailCLB, {"L5"}},
        {"shown ropeways", "RailCL.xml", GmlMember::SakuDou, {"L1"}},
        {"every contour", "Cntr.xml", GmlMember::Cntr, {"C1", "C2", "C3", "C4", "C5"}},
        {"hundreds", "Cntr.xml", GmlMember::Cntr100, {"C2", "C4"}},
        {"elevation points", "ElevPt.xml", GmlMember::ElevPt, {"E1", "E2"}},
        {"control points, hidden ones too", "GCP.xml", GmlMember::GCP, {"G1", "G2"}},
        {"street block points", "SBAPt.xml", GmlMember::SBAPt, {"S1", "S2", "S3"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row needs a new folder, because the comparison expects record numbers from 1.
        QTemporaryDir dir;
        ExpectMatchesGdal(row.member, Fixture(row.file), row.ids, dir);
    }
}

// A GML file of the agency's layout with one shown and one hidden feature
// of the member's element, carrying each of its values.
QString WriteGenerated(const gmlharvest::GmlMemberInfo& info, QTemporaryDir& dir)
{
    // The default namespace is the fundamental data's and "gml" is bound to GML 3.2, so the
    // elements written below without a prefix belong to the data's own vocabulary.
    QString text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
                   "xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\" gml:id=\"D\">\n";
    const QString element = info.element;
    // The two features differ in visibility, which lets one file show both what a filter keeps and
    // what it leaves out.
    for (int f = 1; f <= 2; ++f) {
        const QString id = QString("%1%2").arg(info.name).arg(f);
        text += QString("<%1 gml:id=\"%2\">\n<fid>fgoid:%2</fid>\n").arg(element, id);
        for (const gmlharvest::GmlMarker& marker : info.markers) {
            // Takes the element name out of the marker's test by dropping its first character and
            // stopping at the first space or '>': "<vis>" gives "vis". A change in how the markers
            // write their tests must be followed here.
            const QString tag = QString(marker.test).mid(1).section(QRegularExpression("[ >]"), 0, 0);
            QString value;
            // The values are chosen with the filters in mind: the type is an ordinary building and
            // so no ropeway, and an altitude of 200 passes the filter for hundreds.
            // EveryMemberMatchesGdalOnItsElement builds its expected ids on these choices.
            switch (marker.value) {
            case GmlValue::Vis: value = f == 1 ? "表示" : "非表示"; break;
            case GmlValue::Type: value = "普通建物"; break;
            case GmlValue::OrgGILvl: value = "2500"; break;
            case GmlValue::AdmCode: value = "13101"; break;
            case GmlValue::Alti: value = "200"; break;
            default: value = "名前" + QString::number(f); break;
            }
            // The two dates are not plain text but hold a gml:timePosition, so `value` is not used
            // for them. The month is the feature's number: 2019-01-01 for the first and 2019-02-01
            // for the second.
            if (marker.value == GmlValue::LfSpanFr || marker.value == GmlValue::DevDate)
                text += QString("<%1 gml:id=\"%2-%1\">\n<gml:timePosition>2019-0%3-01</gml:timePosition>\n</%1>\n")
                            .arg(tag, id)
                            .arg(f);
            else
                text += QString("<%1>%2</%1>\n").arg(tag, value);
        }
        // Both features get the same coordinates, latitude first. The polygon's list repeats its
        // first position at the end, since a ring must be closed.
        switch (info.kind) {
        case gmlharvest::GmlShapeKind::Point:
            text += "<pos>\n<gml:Point gml:id=\"" + id + "-g\" srsName=\"fguuid:jgd2011.bl\">\n"
                    "<gml:pos>35.5 139.25</gml:pos>\n</gml:Point>\n</pos>\n";
            break;
        case gmlharvest::GmlShapeKind::Arc:
            text += "<loc>\n<gml:Curve gml:id=\"" + id + "-g\" srsName=\"fguuid:jgd2011.bl\">\n<gml:segments>\n"
                    "<gml:LineStringSegment>\n<gml:posList>\n35.5 139.25\n35.625 139.5\n</gml:posList>\n"
                    "</gml:LineStringSegment>\n</gml:segments>\n</gml:Curve>\n</loc>\n";
            break;
        case gmlharvest::GmlShapeKind::Polygon:
            text += "<area>\n<gml:Surface gml:id=\"" + id + "-g\" srsName=\"fguuid:jgd2011.bl\">\n<gml:patches>\n"
                    "<gml:PolygonPatch>\n<gml:exterior>\n<gml:Ring>\n<gml:curveMember>\n<gml:Curve gml:id=\"" + id +
                    "-c\">\n<gml:segments>\n<gml:LineStringSegment>\n<gml:posList>\n35.5 139.25\n35.5 139.5\n"
                    "35.75 139.5\n35.5 139.25\n</gml:posList>\n</gml:LineStringSegment>\n</gml:segments>\n"
                    "</gml:Curve>\n</gml:curveMember>\n</gml:Ring>\n</gml:exterior>\n</gml:PolygonPatch>\n"
                    "</gml:patches>\n</gml:Surface>\n</area>\n";
            break;
        }
        text += "</" + element + ">\n";
    }
    text += "</Dataset>\n";
    const QString path = dir.filePath(QString(info.name) + ".xml");
    QFile file(path);
    // EXPECT and not ASSERT, because an ASSERT can only stand in a function that returns nothing.
    // The text is on disk once `file` is destroyed on return.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    return path;
}

TEST(GmlFeatureConverter, EveryMemberMatchesGdalOnItsElement)
{
    for (const gmlharvest::GmlMemberInfo& info : gmlharvest::GmlMembers()) {
        // A folder for each member, so that the set made from the generated file is a new one.
        QTemporaryDir dir;
        const QString gml = WriteGenerated(info, dir);
        const std::string first = std::string(info.name) + "1";
        const std::string second = std::string(info.name) + "2";
        std::vector<std::string> ids;
        // Works out from the filter which of the two features must come through. The first is
        // shown and the second hidden; both have an altitude of 200, so the filter for hundreds
        // keeps both.
        switch (info.filter) {
        case gmlharvest::GmlFilter::Always:
        case gmlharvest::GmlFilter::Hundreds: ids = {first, second}; break;
        case gmlharvest::GmlFilter::NotHidden:
        case gmlharvest::GmlFilter::ShownNotRopeway:
        case gmlharvest::GmlFilter::ShownRopeway: ids = {first}; break;
        case gmlharvest::GmlFilter::Hidden:
        case gmlharvest::GmlFilter::HiddenNotRopeway: ids = {second}; break;
        }
        // Overrides the list chosen above. ExpectMatchesGdal then checks that the conversion
        // succeeds and that the set holds no features.
        if (info.filter == gmlharvest::GmlFilter::ShownRopeway)
            ids = {}; // the generated type is no ropeway
        ExpectMatchesGdal(info.member, gml, ids, dir);
    }
}

// "name: Type (width.decimals)" lines of ogrinfo's summary.
std::vector<std::string> SchemaLines(const std::string& shp)
{
    // Asks for the summary without the features. The option has GDAL read the set as CP932, so
    // that Japanese field names come back as UTF-8.
    const QString out = QString::fromUtf8(ToolOutput("ogrinfo", {"--config", "SHAPE_ENCODING", "CP932", "-so", "-al",
                                                              QString::fromStdString(shp)}));
    std::vector<std::string> lines;
    // Matches only lines of the form "name: Type (width.decimals)", which passes over the other
    // lines of the summary, such as the extent and the feature count.
    static const QRegularExpression field("^(\\S+): (\\w+) \\((\\d+)\\.(\\d+)\\)$");
    for (const QString& line : out.split('\n')) {
        const auto match = field.match(line.trimmed());
        if (!match.hasMatch())
            continue;
        // Real is written "N." to keep a number with decimals apart from a whole one; types other
        // than String and Real count as whole numbers. "標高: Real (11.1)" becomes "標高 N. 11 1".
        const QString type = match.captured(2) == "String" ? "C" : match.captured(2) == "Real" ? "N." : "N";
        lines.push_back(QString("%1 %2 %3 %4")
                            .arg(match.captured(1), type, match.captured(3), match.captured(4))
                            .toStdString());
    }
    return lines;
}

TEST(GmlFeatureConverter, OutputsCarryTheirSchemas)
{
    // Each row lists the whole schema in table order, so an added, missing or moved field fails as
    // much as a wrong width.
    static const struct {
        GmlMember member;
        std::vector<std::string> fields;
    } cases[] = {
        {GmlMember::BldA, {"NO N 10 0", "ID C 30 0", "FID C 30 0", "種別 C 30 0", "元データ N 10 0"}},
        {GmlMember::RdEdgB,
         {"NO N 10 0", "ID C 30 0", "FID C 30 0", "種別 C 30 0", "元データ N 10 0", "表示 C 10 0"}},
        {GmlMember::AdmArea,
         {"NO N 10 0", "ID C 30 0", "FID C 30 0", "行政コード N 10 0", "種別 C 30 0", "名称 C 50 0",
          "元データ N 10 0", "表示 C 10 0"}},
        {GmlMember::Cntr100,
         {"NO N 10 0", "ID C 30 0", "FID C 30 0", "標高 N 10 0", "種別 C 30 0", "元データ N 10 0"}},
        {GmlMember::ElevPt,
         {"NO N 10 0", "ID C 30 0", "FID C 30 0", "標高 N. 11 1", "種別 C 30 0", "元データ N 10 0", "表示 C 10 0"}},
        {GmlMember::GCP,
         {"NO N 10 0", "ID C 30 0", "FID C 30 0", "種別 C 30 0", "等級種別 C 30 0", "点名称 C 30 0", "B N. 10 4",
          "L N. 10 4", "標高 N. 10 4", "精度桁数 N 10 0", "元データ C 10 0", "表示 C 10 0"}},
        {GmlMember::RdCompt,
         {"NO N 10 0", "ID C 30 0", "FID C 30 0", "種別 C 30 0", "管理者 C 30 0", "元データ N 10 0", "表示 C 10 0"}},
        {GmlMember::SBAPt,
         {"NO N 10 0", "ID C 30 0", "FID C 30 0", "登録日 C 20 0", "更新日 C 20 0", "街区符号 C 20 0",
          "元データ N 10 0", "表示 C 10 0"}},
        {GmlMember::SBBdry,
         {"NO N 10 0", "ID C 30 0", "FID C 30 0", "登録日 C 20 0", "更新日 C 20 0", "元データ N 10 0",
          "表示 C 10 0"}},
    };
    QTemporaryDir dir;
    const QString empty = dir.filePath("empty.xml");
    // The temporary QFile closes at the end of the statement and leaves a file of no bytes behind.
    // Converting it succeeds and makes a set without records, which is enough to read the schema
    // from.
    QFile(empty).open(QIODevice::WriteOnly);
    for (const auto& row : cases) {
        const auto& info = gmlharvest::GmlMemberDefinition(row.member);
        SCOPED_TRACE(info.name);
        const std::string shp = dir.filePath(QString(info.name) + ".shp").toStdString();
        // The rows name different members, so sharing one folder does not make one row append to
        // the set of another.
        ASSERT_EQ(GmlFeatureConverter().Convert(row.member, empty.toStdString(), shp), 1);
        EXPECT_EQ(SchemaLines(shp), row.fields);
        SHPHandle handle = SHPOpen(shp.c_str(), "rb");
        ASSERT_NE(handle, nullptr);
        int type = 0;
        SHPGetInfo(handle, nullptr, &type, nullptr, nullptr);
        SHPClose(handle);
        // The values of GmlShapeKind are the Shape library's own type codes and are compared as
        // plain numbers; renumbering the enum would break this.
        EXPECT_EQ(type, static_cast<int>(info.kind));
        // CP932 by the language byte and by the .cpg, which other programs read first.
        QFile dbf(QString::fromStdString(shp.substr(0, shp.size() - 3) + "dbf"));
        ASSERT_TRUE(dbf.open(QIODevice::ReadOnly));
        // Byte 29 of the table's 32-byte header holds the language code.
        EXPECT_EQ(static_cast<unsigned char>(dbf.read(32)[29]), 0x13);
        QFile cpg(QString::fromStdString(shp.substr(0, shp.size() - 3) + "cpg"));
        ASSERT_TRUE(cpg.open(QIODevice::ReadOnly));
        // The whole content is compared, so a line end after the name would fail.
        EXPECT_EQ(cpg.readAll(), "CP932");
    }
}

// One shape copied out of the library. x and y run in parallel, partStarts holds the index in them
// at which each part begins, and type stays -1 until a shape is read.
struct ReadShape {
    std::vector<double> x, y;
    std::vector<int> partStarts;
    int type = -1;
};

std::vector<ReadShape> ReadShapes(const std::string& shp)
{
    std::vector<ReadShape> shapes;
    SHPHandle handle = SHPOpen(shp.c_str(), "rb");
    // A set that cannot be opened gives an empty list, the same as a set without shapes.
    // CutAndForeignFiles relies on this where it expects no shapes, whether or not a set was made.
    if (!handle)
        return shapes;
    int count = 0;
    SHPGetInfo(handle, &count, nullptr, nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
        SHPObject* object = SHPReadObject(handle, i);
        ReadShape shape;
        shape.type = object->nSHPType;
        // The arrays belong to the library's object, so they are copied before it is destroyed. A
        // null shape has no vertices and leaves x and y empty.
        shape.x.assign(object->padfX, object->padfX + object->nVertices);
        shape.y.assign(object->padfY, object->padfY + object->nVertices);
        shape.partStarts.assign(object->panPartStart, object->panPartStart + object->nParts);
        SHPDestroyObject(object);
        shapes.push_back(shape);
    }
    SHPClose(handle);
    return shapes;
}

// Reads one whole-number column through the Shape library, in record order. A table that cannot be
// opened gives an empty list.
std::vector<int> ReadIntegers(const std::string& shp, const char* utf8Field)
{
    std::vector<int> values;
    DBFHandle dbf = DBFOpen((shp.substr(0, shp.size() - 3) + "dbf").c_str(), "rb");
    if (!dbf)
        return values;
    // The library compares field names byte by byte, so the name is brought to the table's CP932.
    // A Japanese name would not be found this way in a UTF-8 table; an ASCII one such as "NO"
    // would.
    const int field = DBFGetFieldIndex(dbf, platform::Utf8ToCp932Lenient(utf8Field).c_str());
    for (int i = 0; i < DBFGetRecordCount(dbf); ++i)
        values.push_back(DBFReadIntegerAttribute(dbf, i, field));
    DBFClose(dbf);
    return values;
}

// Shoelace sum over one part: negative for a clockwise ring, positive for a counterclockwise one,
// with x to the east and y to the north. The clockwise unit square (0,0), (0,1), (1,1), (1,0),
// (0,0) adds up to -2 and gives -1.
double SignedArea(const ReadShape& shape, int part)
{
    const int begin = shape.partStarts[part];
    // A part ends where the next one begins, and the last part ends with the vertices.
    const int end = part + 1 < static_cast<int>(shape.partStarts.size()) ? shape.partStarts[part + 1]
                                                                         : static_cast<int>(shape.x.size());
    double area = 0;
    // There is no step from the last vertex back to the first, so the ring must repeat its first
    // vertex, as the ones read here do.
    for (int i = begin; i + 1 < end; ++i)
        area += shape.x[i] * shape.y[i + 1] - shape.x[i + 1] * shape.y[i];
    return area / 2;
}

TEST(GmlFeatureConverter, GeometryFollowsTheCoordinateLists)
{
    QTemporaryDir dir;
    const std::string areas = dir.filePath("AdmArea.shp").toStdString();
    const std::string roads = dir.filePath("RdEdg.shp").toStdString();
    GmlFeatureConverter converter;
    // One converter runs two members in turn, so state left over from the first conversion would
    // show in the second.
    ASSERT_EQ(converter.ConvertAdmArea(Fixture("AdmArea.xml").toStdString(), areas), 1);
    ASSERT_EQ(converter.ConvertRdEdg(Fixture("RdEdg.xml").toStdString(), roads), 1);

    const std::vector<ReadShape> polygons = ReadShapes(areas);
    ASSERT_EQ(polygons.size(), 3u);
    // Latitude first in the file: "35.5 139.25" is x 139.25, y 35.5; one
    // ring keeps the file's order.
    EXPECT_EQ(polygons[0].x[0], 139.25);
    EXPECT_EQ(polygons[0].y[0], 35.5);
    EXPECT_EQ(polygons[0].x[1], 139.5);
    // An outer ring and a hole: two parts, outer clockwise, hole not.
    ASSERT_EQ(polygons[1].partStarts, (std::vector<int> {0, 5}));
    EXPECT_LT(SignedArea(polygons[1], 0), 0);
    EXPECT_GT(SignedArea(polygons[1], 1), 0);
    // Two lists of 3 and 4 lines make one part of 7 vertices.
    const std::vector<ReadShape> arcs = ReadShapes(roads);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0].partStarts, std::vector<int> {0});
    EXPECT_EQ(arcs[0].x.size(), 7u);
    // A second look through the library's own dump tool. The text searched for stops before the
    // closing parenthesis, so what follows y does not matter.
    const QString dump = QString::fromUtf8(ToolOutput("shpdump", {QString::fromStdString(areas)}));
    EXPECT_TRUE(dump.contains("(139.25,35.5")) << dump.toStdString();
}

TEST(GmlFeatureConverter, NumbersContinueInTheSetAlreadyThere)
{
    QTemporaryDir dir;
    const std::string shp = dir.filePath("Cntr.shp").toStdString();
    const std::string gml = Fixture("Cntr.xml").toStdString();
    GmlFeatureConverter converter;
    ASSERT_EQ(converter.ConvertCntr(gml, shp), 1);
    ASSERT_EQ(converter.ConvertCntr(gml, shp), 1); // 10 records now
    ASSERT_EQ(converter.ConvertCntr(gml, shp), 1);
    const std::vector<int> numbers = ReadIntegers(shp, "NO");
    // The fixture holds five contours, so three runs into the same set give 15 records.
    ASSERT_EQ(numbers.size(), 15u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(numbers[i], i + 1);
    EXPECT_EQ(ReadShapes(shp).size(), 15u);
    const std::string hundreds = dir.filePath("Cntr100.shp").toStdString();
    // A new set starts again at 1 although the same converter has just numbered up to 15: the
    // numbering follows the set and not the converter.
    ASSERT_EQ(converter.ConvertCntr100(gml, hundreds), 1);
    // A depth of -100 counts as a multiple of a hundred as well.
    EXPECT_EQ(ReadIntegers(hundreds, "標高"), (std::vector<int> {100, -100}));
    EXPECT_EQ(ReadIntegers(hundreds, "NO"), (std::vector<int> {1, 2}));
}

TEST(GmlFeatureConverter, PointWithoutPositionIsANullShapeWithItsRecord)
{
    QTemporaryDir dir;
    const std::string shp = dir.filePath("ElevPt.shp").toStdString();
    ASSERT_EQ(GmlFeatureConverter().ConvertElevPt(Fixture("ElevPt.xml").toStdString(), shp), 1);
    const std::vector<ReadShape> points = ReadShapes(shp);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].type, SHPT_POINT);
    EXPECT_EQ(points[1].type, SHPT_NULL); // not the position of the point before
    // The point without a position still takes a number and a record, which keeps the shapes and
    // the table in step.
    EXPECT_EQ(ReadIntegers(shp, "NO"), (std::vector<int> {1, 2}));
}

// Stands in for the progress display and keeps the reports in the order they come, positions and
// texts apart, so that the test can pair them by index.
class RecordingReporter : public toolcommon::JobReporter {
public:
    void SetText(int id, const QString& text) override { texts.emplace_back(id, text); }
    void SetPos(int id, int position) override { positions.emplace_back(id, position); }
    int Message(const QString&, const QString&, UINT) override { return 0; }
    // The state stays at running, so a converter that looks at it is never told to pause or stop.
    std::atomic<int>& RunState() override { return state; }

    std::vector<std::pair<int, QString>> texts;
    std::vector<std::pair<int, int>> positions;
    std::atomic<int> state {toolcommon::kRunStateRunning};
};

TEST(GmlFeatureConverter, ProgressRisesToAHundredAtTheEnd)
{
    QTemporaryDir dir;
    const std::string shp = dir.filePath("AdmArea.shp").toStdString();
    const QString gml = Fixture("AdmArea.xml");
    QFile file(gml);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Progress is counted in reads: one for each line and one that meets the end. That is why the
    // last text shows the number of lines plus one.
    const int lines = file.readAll().count('\n');
    RecordingReporter reporter;
    ASSERT_EQ(GmlFeatureConverter(&reporter).ConvertAdmArea(gml.toStdString(), shp), 1);
    ASSERT_FALSE(reporter.positions.empty());
    // Each report sets one position and one text; only with equal counts can the loop below use
    // the same index for both.
    ASSERT_EQ(reporter.positions.size(), reporter.texts.size());
    for (std::size_t i = 0; i < reporter.positions.size(); ++i) {
        EXPECT_EQ(reporter.positions[i].first, 1027);
        EXPECT_EQ(reporter.texts[i].first, 1028);
        // A position may not even repeat, so the converter has to stay silent until the percentage
        // has risen.
        if (i > 0) {
            EXPECT_GT(reporter.positions[i].second, reporter.positions[i - 1].second);
        }
    }
    // The last text gives the total both as done and as whole: a file of 120 lines would end with
    // 121/121.
    EXPECT_EQ(reporter.positions.back().second, 100);
    EXPECT_EQ(reporter.texts.back().second,
              QString("変換状況: %1/%1 %2 変換中...").arg(lines + 1).arg(QString::fromStdString(shp)));
}

void WriteText(const QString& path, const QByteArray& text)
{
    // Opening for writing empties a file that exists. The data is on disk when `file` is
    // destroyed, so the path can be converted right after the call.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(GmlFeatureConverter, RefusesAnOutputItCannotWriteWhole)
{
    QTemporaryDir dir;
    const std::string gml = Fixture("RdEdg.xml").toStdString();
    const std::string shp = dir.filePath("RdEdg.shp").toStdString();
    GmlFeatureConverter converter;
    ASSERT_EQ(converter.ConvertRdEdg(gml, shp), 1);

    // Drops the four characters of ".shp"; other helpers drop three and keep the dot.
    const std::string base = shp.substr(0, shp.size() - 4);
    const QString table = QString::fromStdString(base + ".dbf");
    const QString kept = QString::fromStdString(base + ".kept");
    // Keeps the table as it is with two records. After the second conversion it no longer matches
    // the four shapes.
    ASSERT_TRUE(QFile::copy(table, kept));
    ASSERT_EQ(converter.ConvertRdEdg(gml, shp), 1); // 4 shapes now
    const qint64 grown = QFileInfo(QString::fromStdString(shp)).size();

    // A table out of step with its shapes.
    QFile::remove(table);
    // Puts the earlier table back: two records against four shapes.
    ASSERT_TRUE(QFile::copy(kept, table));
    EXPECT_EQ(converter.ConvertRdEdg(gml, shp), 0);
    EXPECT_TRUE(converter.LastError().contains("レコード数")) << converter.LastError().toStdString();
    // The .shp must keep its size, which shows that the refusal comes before a shape is appended.
    EXPECT_EQ(QFileInfo(QString::fromStdString(shp)).size(), grown);

    // A set of another shape kind.
    EXPECT_EQ(converter.ConvertElevPt(Fixture("ElevPt.xml").toStdString(), shp), 0);
    // The stale table is still in place, yet the message has to name the kind of shape: a wrong
    // kind is reported ahead of a wrong number of records.
    EXPECT_TRUE(converter.LastError().contains("種類")) << converter.LastError().toStdString();
    EXPECT_EQ(QFileInfo(QString::fromStdString(shp)).size(), grown);

    // A table without a field of the schema.
    DBFHandle other = DBFCreate((base + ".dbf").c_str());
    // This table gets four records to match the four shapes, so that the missing fields are what
    // is wrong with it and not the count.
    DBFAddField(other, "NO", FTInteger, 10, 0);
    for (int r = 0; r < 4; ++r)
        DBFWriteIntegerAttribute(other, r, 0, r + 1);
    DBFClose(other);
    const qint64 shpSize = QFileInfo(QString::fromStdString(shp)).size();
    EXPECT_EQ(converter.ConvertRdEdg(gml, shp), 0);
    EXPECT_TRUE(converter.LastError().contains("ID")) << converter.LastError().toStdString();
    EXPECT_EQ(QFileInfo(QString::fromStdString(shp)).size(), shpSize);

    // No table at all.
    QFile::remove(QString::fromStdString(base + ".dbf"));
    EXPECT_EQ(converter.ConvertRdEdg(gml, shp), 0);
    EXPECT_TRUE(converter.LastError().contains(".dbf")) << converter.LastError().toStdString();
    EXPECT_EQ(QFileInfo(QString::fromStdString(shp)).size(), shpSize);

    EXPECT_EQ(converter.ConvertRdEdg(dir.filePath("missing.xml").toStdString(), dir.filePath("x.shp").toStdString()),
              0);
    EXPECT_FALSE(converter.LastError().isEmpty());
    // An input that cannot be opened must not leave an empty set behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("x.shp")));

    // A folder that cannot be written: the set is named.
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    platform::testing::UnwritablePath readOnly(dir.filePath("ro"));
    ASSERT_TRUE(readOnly.Ok()) << readOnly.Error();
    EXPECT_EQ(converter.ConvertRdEdg(gml, dir.filePath("ro/RdEdg.shp").toStdString()), 0);
    EXPECT_TRUE(converter.LastError().contains(dir.filePath("ro/RdEdg.shp"))) << converter.LastError().toStdString();
}

QByteArray ReadBytes(const QString& path)
{
    // A missing file and an empty one both give no bytes, so tests that must tell them apart also
    // ask whether the file exists.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The same document laid out as the agency does, one feature per line, all
// on one line, and with its namespaces bound to other prefixes: every
// well-formed layout reads alike, as GDAL reads the published one.
TEST(GmlFeatureConverter, EveryLayoutReadsAlike)
{
    static const struct {
        const char* file;
        GmlMember member;
        std::vector<std::string> ids;
    } cases[] = {
        {"AdmArea.xml", GmlMember::AdmArea, {"A1", "A2", "A4"}},
        {"RdEdg.xml", GmlMember::RdEdg, {"R1", "R3"}},
        {"GCP.xml", GmlMember::GCP, {"G1", "G2"}},
        {"SBAPt.xml", GmlMember::SBAPt, {"S1", "S2", "S3"}},
    };
    // Matches blanks only between two tags; the blanks inside a coordinate list or a text stay as
    // separators.
    static const QRegularExpression between(">\\s+<");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.file);
        const QByteArray published = ReadBytes(Fixture(row.file));
        ASSERT_FALSE(published.isEmpty());
        const QString element = gmlharvest::GmlMemberDefinition(row.member).element;
        QString oneLine = QString::fromUtf8(published);
        // Line ends become spaces first, which keeps the numbers of a coordinate list apart when
        // it was written over several lines. Then the blanks between tags go.
        oneLine.replace('\n', ' ').replace(between, "><");
        QString perFeature = oneLine;
        // Starts from the single line and breaks it after each end tag of the member's element, so
        // each line holds one whole feature.
        perFeature.replace("</" + element + ">", "</" + element + ">\n");
        // The same names under other prefixes: GML bound to "gml32", and the
        // data set's own vocabulary to "fgd" instead of the default.
        QString otherPrefix = QString::fromUtf8(published);
        // Two replacements are needed: "xmlns:gml=" does not contain "gml:", so the second alone
        // would rename the tags and leave their prefix undeclared. The new "xmlns:gml32=" does not
        // contain "gml:" either and is not changed twice.
        otherPrefix.replace("xmlns:gml=", "xmlns:gml32=").replace("gml:", "gml32:");
        static const QRegularExpression unprefixed("<(/?)([A-Za-z_][A-Za-z0-9_.-]*)([\\s/>])");
        QString ownPrefixed = QString::fromUtf8(published);
        // "<vis>" becomes "<fgd:vis>" and "</vis>" becomes "</fgd:vis>". "<gml:pos>" is left
        // alone, as the pattern allows no colon in the name, and so is the XML declaration, which
        // has no letter after '<'. The default declaration then has to become one for "fgd".
        ownPrefixed.replace(unprefixed, "<\\1fgd:\\2\\3").replace("xmlns=", "xmlns:fgd=");
        // GDAL's own reading follows the prefixes as written.
        const struct {
            const char* name;
            QByteArray text;
            bool byGdal;
        } layouts[] = {{"published", published, true},
                       {"per-feature", perFeature.toUtf8(), true},
                       {"one-line", oneLine.toUtf8(), true},
                       {"gml32 prefix", otherPrefix.toUtf8(), false},
                       {"own vocabulary prefixed", ownPrefixed.toUtf8(), false}};
        QByteArray firstShp, firstDbf;
        for (const auto& [name, text, byGdal] : layouts) {
            SCOPED_TRACE(name);
            // Each layout converts into an empty folder; otherwise it would append, and the bytes
            // could not be equal.
            QTemporaryDir sub;
            const QString gml = sub.filePath(row.file);
            WriteText(gml, text);
            ToolOutput("xmllint", {"--noout", gml}); // well-formed
            if (byGdal) {
                ExpectMatchesGdal(row.member, gml, row.ids, sub);
            } else {
                GmlFeatureConverter converter;
                // Uses the file name that ExpectMatchesGdal also gives its output, so the reading
                // below works for both branches.
                ASSERT_EQ(converter.Convert(row.member, gml.toStdString(),
                                            sub.filePath(QString(gmlharvest::GmlMemberDefinition(row.member).name) + ".shp")
                                                .toStdString()),
                          1)
                    << converter.LastError().toStdString();
            }
            const auto& info = gmlharvest::GmlMemberDefinition(row.member);
            const QByteArray shp = ReadBytes(sub.filePath(QString(info.name) + ".shp"));
            const QByteArray dbf = ReadBytes(sub.filePath(QString(info.name) + ".dbf"));
            // The published layout comes first and becomes the reference for the other four.
            if (firstShp.isEmpty()) {
                firstShp = shp;
                firstDbf = dbf;
                continue;
            }
            EXPECT_EQ(shp, firstShp);
            // The header's date of last update may differ between runs.
            EXPECT_EQ(dbf.mid(4), firstDbf.mid(4));
        }
    }
}

// Escapes and character references are decoded; what no reference can
// stand for (a declared entity) is not expanded.
TEST(GmlFeatureConverter, TextsAreDecoded)
{
    QTemporaryDir dir;
    // A pair takes 27 bytes with its blanks, so 6000 of them make a text of about 162,000 bytes
    // without a line end.
    QByteArray pairs;
    for (int v = 0; v < 6000; ++v) // a list of more than one read block on one line
        pairs += QByteArray::number(35.0 + v * 1e-5, 'f', 9) + " " + QByteArray::number(139.0 + v * 1e-5, 'f', 9) + " ";
    // Each element tries one way of writing text: a predefined entity in an attribute and in a
    // name, decimal and hexadecimal references, a CDATA section, a comment in the middle of a
    // word, and blanks around a number. The list closes with the position it began with.
    const QByteArray text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
        "xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\" gml:id=\"D\">"
        "<AdmArea gml:id='X&amp;1'><fid>f&#x31;</fid><name>A&amp;B&lt;C&#x41;&#12354;</name>"
        "<type><![CDATA[a<b]]></type><vis>表<!-- a comment -->示</vis><admCode> 01101 </admCode>"
        "<area><gml:Surface gml:id=\"X1-g\" srsName=\"fguuid:jgd2011.bl\"><gml:patches><gml:PolygonPatch><gml:exterior><gml:Ring>"
        "<gml:curveMember><gml:Curve gml:id=\"X1-c\"><gml:segments><gml:LineStringSegment><gml:posList>" +
        pairs + "35.0 139.0</gml:posList></gml:LineStringSegment></gml:segments></gml:Curve></gml:curveMember>"
                "</gml:Ring></gml:exterior></gml:PolygonPatch></gml:patches></gml:Surface></area></AdmArea>"
                "</Dataset>";
    const QString gml = dir.filePath("decoded.xml");
    WriteText(gml, text);
    ExpectMatchesGdal(GmlMember::AdmArea, gml, {"X&1"}, dir);
    const std::string shp = dir.filePath("AdmArea.shp").toStdString();
    const QJsonArray features = GdalFeatures(QString::fromStdString(shp), dir);
    ASSERT_EQ(features.size(), 1);
    const QJsonObject props = features[0]["properties"].toObject();
    EXPECT_EQ(props["FID"].toString(), "f1");
    EXPECT_EQ(props["名称"].toString(), "A&B<CAあ");
    // Inside the CDATA section '<' is plain text and does not open a tag.
    EXPECT_EQ(props["種別"].toString(), "a<b");
    // The comment splits the text in two, so the converter has to join the pieces before it stores
    // the value and before it decides whether the feature is shown.
    EXPECT_EQ(props["表示"].toString(), "表示");
    // Blanks around the number and its leading zero are no part of the value: " 01101 " is stored
    // as 1101.
    EXPECT_EQ(props["行政コード"].toInt(), 1101);
    const std::vector<ReadShape> shapes = ReadShapes(shp);
    ASSERT_EQ(shapes.size(), 1u);
    // The 6000 generated positions and the closing one. A number cut in two between read blocks
    // would change the count or a coordinate.
    EXPECT_EQ(shapes[0].x.size(), 6001u);
}

// A disk that fills while features are appended to an earlier, valid set
// leaves that set byte for byte as it was; a new set is not left half made.
TEST(GmlFeatureConverter, AFailedAppendLeavesTheSetAsItWas)
{
    QTemporaryDir dir;
    const std::string shp = dir.filePath("Cntr.shp").toStdString();
    ASSERT_EQ(GmlFeatureConverter().ConvertCntr(Fixture("Cntr.xml").toStdString(), shp), 1);
    // The data's own vocabulary is not declared here, so Cntr is in no namespace, which is
    // accepted as well.
    QByteArray big = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\">\n";
    // Each contour has 50 vertices and takes 856 bytes in the .shp: an 8-byte record header, 48
    // bytes of type, box, counts and part start, and 800 bytes of coordinates. The 400 contours
    // would add 342,400 bytes.
    for (int f = 0; f < 400; ++f) {
        big += "<Cntr gml:id=\"B" + QByteArray::number(f) + "\"><type>計曲線</type><alti>100</alti><gml:posList>";
        for (int v = 0; v < 50; ++v)
            big += QByteArray::number(35 + v * 1e-4, 'f', 6) + " " + QByteArray::number(139 + f * 1e-4, 'f', 6) + " ";
        big += "</gml:posList></Cntr>\n";
    }
    big += "</Dataset>\n";
    const QString gml = dir.filePath("big.xml");
    WriteText(gml, big);
    const std::string base = shp.substr(0, shp.size() - 3);
    std::map<std::string, QByteArray> before;
    for (const char* ending : {"shp", "shx", "dbf"})
        before[ending] = ReadBytes(QString::fromStdString(base + ending));

    GmlFeatureConverter converter;
    int result = -1;
    // Leaves the .shp room for 20,000 bytes more, about 23 of the 400 contours, so the failure
    // comes after features have been written and there is something to undo.
    const auto limit = static_cast<std::uint64_t>(before["shp"].size() + 20000);
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(limit, [&] { result = converter.ConvertCntr(gml.toStdString(), shp); }));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(converter.LastError().contains(QString::fromStdString(shp))) << converter.LastError().toStdString();
    // The message must say that the set was put back, which tells the user that the earlier
    // records are still usable.
    EXPECT_TRUE(converter.LastError().contains("戻しました")) << converter.LastError().toStdString();
    for (const auto& [ending, bytes] : before)
        EXPECT_EQ(ReadBytes(QString::fromStdString(base + ending)), bytes) << ending;
    // Equal bytes are not taken as enough: GDAL must also still open the set and find the five
    // contours.
    EXPECT_EQ(GdalFeatures(QString::fromStdString(shp), dir).size(), 5);
    EXPECT_EQ(ReadIntegers(shp, "NO"), (std::vector<int> {1, 2, 3, 4, 5}));
    // With room again the same append goes on from record 6.
    ASSERT_EQ(converter.ConvertCntr(Fixture("Cntr.xml").toStdString(), shp), 1);
    EXPECT_EQ(ReadIntegers(shp, "NO").size(), 10u);

    const std::string fresh = dir.filePath("fresh/Cntr.shp").toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkdir("fresh"));
    // The same input with no set there before. Nothing earlier exists to go back to, so the begun
    // set has to be deleted and the message says so.
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(20000, [&] { result = converter.ConvertCntr(gml.toStdString(), fresh); }));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(converter.LastError().contains("削除しました")) << converter.LastError().toStdString();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(fresh)));
}

// AdmArea features named as given, ids `prefix`1, 2, …
QByteArray AdmAreaGml(const std::vector<QString>& names, const QString& prefix)
{
    // The features differ only in name and id. Each is shown and has the same closed triangle,
    // which keeps the tests that use them about the table's texts.
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
                      "xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\" gml:id=\"D\">\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
        const QByteArray id = (prefix + QString::number(i + 1)).toUtf8();
        text += "<AdmArea gml:id=\"" + id + "\"><fid>f-" + id + "</fid><orgGILvl>25000</orgGILvl><vis>表示</vis>"
                "<type>町丁・字等</type><name>" + names[i].toUtf8() + "</name><admCode>01101</admCode>"
                "<area><gml:Surface gml:id=\"" + id + "-g\"><gml:patches><gml:PolygonPatch><gml:exterior><gml:Ring>"
                "<gml:curveMember><gml:Curve gml:id=\"" + id + "-c\"><gml:segments><gml:LineStringSegment><gml:posList>"
                "35.5 139.25 35.5 139.5 35.75 139.5 35.5 139.25</gml:posList></gml:LineStringSegment></gml:segments>"
                "</gml:Curve></gml:curveMember></gml:Ring></gml:exterior></gml:PolygonPatch></gml:patches>"
                "</gml:Surface></area></AdmArea>\n";
    }
    return text + "</Dataset>\n";
}

// The files of a set, by ending.
std::map<std::string, QByteArray> SetBytes(const std::string& shp)
{
    // The .cpg is included because turning a set into UTF-8 rewrites it along with the table. A
    // file that does not exist is entered with no bytes.
    std::map<std::string, QByteArray> bytes;
    const std::string base = shp.substr(0, shp.size() - 3);
    for (const char* ending : {"shp", "shx", "dbf", "cpg"})
        bytes[ending] = ReadBytes(QString::fromStdString(base + ending));
    return bytes;
}

// Japanese names, and names CP932 lacks, read back through GDAL (which
// decodes by the .cpg) as the GML holds them, in a new set and appended to
// a CP932 or a UTF-8 one. A set turned UTF-8 keeps its earlier records.
TEST(GmlFeatureConverter, TablesHoldEveryNameOfTheirFiles)
{
    // The first character lies outside CP932. The name takes 4 + 3 + 3 + 60 = 70 bytes in UTF-8:
    // more than the 50 of the CP932 field, but within the 75 it has after widening, so it must
    // come back whole.
    const QString yoshino = QString::fromUtf8("𠮷野町") + QString::fromUtf8("野").repeated(20);
    // In CP932 行政コード takes exactly the ten bytes a field name may have; in UTF-8 it needs 15, and
    // three characters, nine bytes, are left of it.
    static const std::vector<std::string> cp932Fields = {"NO", "ID", "FID", "行政コード", "種別", "名称",
                                                         "元データ", "表示"};
    // UTF-8 names longer than ten bytes are cut on a character.
    static const std::vector<std::string> utf8Fields = {"NO", "ID", "FID", "行政コ", "種別", "名称", "元デー", "表示"};
    const struct {
        const char* name;
        std::vector<QString> first;
        std::vector<QString> appended; // none: no append
        const char* codePage;
    } cases[] = {
        {"CP932 names", {"札幌市中央区", "髙橋町"}, {}, "CP932"},
        {"a name outside CP932", {"札幌市中央区", yoshino, "东京"}, {}, "UTF-8"},
        {"CP932 appended to CP932", {"札幌市中央区"}, {"髙橋町"}, "CP932"},
        {"outside CP932 appended to CP932", {"札幌市中央区", "髙橋町"}, {yoshino}, "UTF-8"},
        {"CP932 appended to UTF-8", {yoshino}, {"札幌市中央区"}, "UTF-8"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const std::string shp = dir.filePath("AdmArea.shp").toStdString();
        // The names in the order their records must have, those of the first conversion and then
        // the appended ones.
        std::vector<QString> all = row.first;
        all.insert(all.end(), row.appended.begin(), row.appended.end());
        int part = 0;
        // Converts the first list and then, if there is one, the second into the same set. The
        // part number goes into the ids, so they do not repeat between the two.
        for (const auto* names : {&row.first, &row.appended}) {
            if (names->empty())
                continue;
            const QString gml = dir.filePath(QString("part%1.xml").arg(++part));
            WriteText(gml, AdmAreaGml(*names, QString("P%1-").arg(part)));
            GmlFeatureConverter converter;
            ASSERT_EQ(converter.ConvertAdmArea(gml.toStdString(), shp), 1) << converter.LastError().toStdString();
        }
        EXPECT_EQ(ReadBytes(QString::fromStdString(shp.substr(0, shp.size() - 3) + "cpg")), row.codePage);
        EXPECT_EQ(SchemaLines(shp).size(), 8u);
        // GDAL is given no encoding here and follows the .cpg, so names come back right only when
        // the .cpg agrees with the bytes in the table.
        const QJsonArray features = GdalFeatures(QString::fromStdString(shp), dir);
        ASSERT_EQ(features.size(), static_cast<int>(all.size()));
        const std::vector<std::string>& fields = std::string(row.codePage) == "CP932" ? cp932Fields : utf8Fields;
        for (int i = 0; i < features.size(); ++i) {
            const QJsonObject props = features[i]["properties"].toObject();
            // Both lists are sorted by the same rule before they are compared, because a JSON
            // object does not keep the order of the fields.
            std::vector<std::string> keys;
            for (const QString& key : props.keys())
                keys.push_back(key.toStdString());
            std::vector<std::string> sorted = fields;
            std::sort(sorted.begin(), sorted.end());
            std::sort(keys.begin(), keys.end());
            EXPECT_EQ(keys, sorted);
            EXPECT_EQ(props["NO"].toInt(), i + 1);
            EXPECT_EQ(props["名称"].toString().toStdString(), all[i].toStdString());
            EXPECT_EQ(props["種別"].toString().toStdString(), "町丁・字等");
            EXPECT_EQ(props["表示"].toString().toStdString(), "表示");
        }
        // The copy of the table kept during a conversion must be gone after a successful one.
        EXPECT_FALSE(QFile::exists(dir.filePath("AdmArea.dbf.kept")));
    }
}

// An append that had to turn a CP932 set into UTF-8 and then met a full
// disk puts the set back as it was, its table and .cpg in CP932 included.
TEST(GmlFeatureConverter, AFailedAppendUndoesTheReencoding)
{
    QTemporaryDir dir;
    const std::string shp = dir.filePath("AdmArea.shp").toStdString();
    const QString first = dir.filePath("first.xml");
    WriteText(first, AdmAreaGml({"札幌市中央区", "髙橋町"}, "F"));
    ASSERT_EQ(GmlFeatureConverter().ConvertAdmArea(first.toStdString(), shp), 1);
    const std::map<std::string, QByteArray> before = SetBytes(shp);
    // Makes sure the set starts in CP932; otherwise the append below would have nothing to
    // re-encode.
    ASSERT_EQ(before.at("cpg"), "CP932");

    // Two names are special. The first cannot be written in CP932 and forces the change to UTF-8.
    // The second takes 90 bytes in UTF-8, more than the widened field of 75, and so causes a cut
    // that has to be forgotten again.
    std::vector<QString> names(600, QString::fromUtf8("東京都"));
    names[0] = QString::fromUtf8("𠮷野町");
    names[1] = QString::fromUtf8("東").repeated(30);
    const QString big = dir.filePath("big.xml");
    WriteText(big, AdmAreaGml(names, "B"));
    GmlFeatureConverter converter;
    int result = -1;
    // A triangle takes 120 bytes in the .shp, so 600 of them would need 72,000 where 20,000 are
    // left. The special names stand first and are met before the room runs out.
    const auto limit = static_cast<std::uint64_t>(before.at("shp").size() + 20000);
    ASSERT_TRUE(platform::testing::WithFileSizeLimit(limit, [&] { result = converter.ConvertAdmArea(big.toStdString(), shp); }));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(converter.LastError().contains("戻しました")) << converter.LastError().toStdString();
    // The record that was cut is no longer in the set, so reporting its cut would mislead the
    // user.
    EXPECT_TRUE(converter.LastCuts().Empty()) << "the cut record was undone with the rest";
    const std::map<std::string, QByteArray> after = SetBytes(shp);
    for (const auto& [ending, bytes] : before)
        EXPECT_EQ(after.at(ending), bytes) << ending;
    // Putting the table back must also use up the copy it was restored from.
    EXPECT_FALSE(QFile::exists(dir.filePath("AdmArea.dbf.kept")));
    EXPECT_EQ(GdalFeatures(QString::fromStdString(shp), dir).size(), 2);
}

// A text longer than its field is kept up to the width, never inside a
// character, and counted by field; blanks past the width lose nothing. A set
// turned UTF-8 widens its fields by half, which a CP932 text of half-width
// kana (one byte there, three in UTF-8) outgrows: that cut is counted too.
TEST(GmlFeatureConverter, TextsCutToTheirFieldsAreCountedByField)
{
    const QString full = QString::fromUtf8("あ").repeated(25); // the 50 bytes of the field in CP932
    // Fills the field exactly in CP932 with 50 bytes but needs 150 in UTF-8, of which the widened
    // field of 75 holds 25 characters.
    const QString kana = QString::fromUtf8("ｱ").repeated(50);
    // With this prefix the gml:id and the fid both outgrow their 30 bytes, so one record gives a
    // cut in two fields.
    const QString longPrefix = QString("L").repeated(40);
    struct Cut {
        std::string field;
        int records;
    };
    // A character that would cross the width is dropped whole: 49 letters and one double-byte
    // character leave 49 bytes in a field of 50. In the UTF-8 set, 4 bytes and 23 times 3 make 73,
    // and one more character would need 76 of 75.
    const struct {
        const char* name;
        std::vector<QString> first;
        std::vector<QString> appended; // none: no append
        QString prefix;
        // Counts records and not lost characters: in the second row one name is one character too
        // long and another two, which makes 2.
        std::vector<Cut> cuts;        // of both conversions
        std::vector<QString> kept;    // 名称 of every record, read back
    } cases[] = {
        {"names that fill the field", {full, "札幌市"}, {}, "P", {}, {full, "札幌市"}},
        {"names a character too long", {full + "あ", "札幌市", full + "いい"}, {}, "P", {{"名称", 2}}, {full, "札幌市", full}},
        {"a character across the width", {QString("a").repeated(49) + "あ"}, {}, "P", {{"名称", 1}},
         {QString("a").repeated(49)}},
        {"only blanks past the width", {QString("a").repeated(50) + "   "}, {}, "P", {}, {QString("a").repeated(50)}},
        {"ids longer than their fields", {"札幌市"}, {}, longPrefix, {{"ID", 1}, {"FID", 1}}, {"札幌市"}},
        {"a long name in a UTF-8 set", {QString::fromUtf8("𠮷") + QString::fromUtf8("野").repeated(30)}, {}, "P",
         {{"名称", 1}}, {QString::fromUtf8("𠮷") + QString::fromUtf8("野").repeated(23)}},
        {"a new set turned UTF-8", {kana, QString::fromUtf8("𠮷野町")}, {}, "P", {{"名称", 1}},
         {kana.left(25), QString::fromUtf8("𠮷野町")}},
        {"an appended set turned UTF-8", {kana}, {QString::fromUtf8("𠮷野町")}, "P", {{"名称", 1}},
         {kana.left(25), QString::fromUtf8("𠮷野町")}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const std::string shp = dir.filePath("AdmArea.shp").toStdString();
        std::vector<std::string> lines;
        int part = 0;
        for (const auto* names : {&row.first, &row.appended}) {
            if (names->empty())
                continue;
            const QString gml = dir.filePath(QString("part%1.xml").arg(++part));
            WriteText(gml, AdmAreaGml(*names, row.prefix + QString::number(part) + "-"));
            GmlFeatureConverter converter;
            ASSERT_EQ(converter.ConvertAdmArea(gml.toStdString(), shp), 1) << converter.LastError().toStdString();
            // Cuts are collected from both conversions, since an append can cut records written
            // earlier: the kana name fits at first and is cut when the second file turns the set
            // into UTF-8.
            for (const std::string& line : converter.LastCuts().Problems())
                lines.push_back(line);
        }
        // One line for each field, and none for a field that lost nothing.
        ASSERT_EQ(lines.size(), row.cuts.size()) << ::testing::PrintToString(lines);
        for (const Cut& cut : row.cuts) {
            const auto named = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find("「" + cut.field + "」") != std::string::npos;
            });
            ASSERT_NE(named, lines.end()) << cut.field << " in " << ::testing::PrintToString(lines);
            EXPECT_NE(named->find("「" + shp + "」"), std::string::npos) << *named;
            // The space before the number matters: without it "2 件" would also be found in "12 件".
            EXPECT_NE(named->find(" " + std::to_string(cut.records) + " 件"), std::string::npos) << *named;
        }
        const QJsonArray features = GdalFeatures(QString::fromStdString(shp), dir);
        ASSERT_EQ(features.size(), static_cast<int>(row.kept.size()));
        for (int i = 0; i < features.size(); ++i)
            EXPECT_EQ(features[i]["properties"]["名称"].toString().toStdString(), row.kept[i].toStdString()) << i;
    }
}

// A file that is not well-formed XML stops the conversion where it breaks:
// the message names the file, the line and what was kept, and the features
// before stay readable.
TEST(GmlDamagedFile, MalformedXmlStopsAtItsLine)
{
    // The intact start of each case: one complete road, which must survive whatever damage follows
    // it.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\" gml:id=\"D\">\n"
                            "<RdEdg gml:id=\"R1\">\n<gml:posList>35 139 35.5 139.5</gml:posList>\n</RdEdg>\n";
    // 300 open elements, more than the 256 the reader accepts.
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    // Each row gives a piece of the expected message: the offending text itself, the limit, or the
    // Japanese word for the fault. The last row has an attribute value of 5 MiB, above the 4 MiB
    // the reader allows for one tag.
    static const struct {
        const char* name;
        QByteArray tail;
        const char* says;
    } cases[] = {
        {"end tag of another element", "<RdEdg gml:id=\"R2\">\n<vis>非表示\n</RdEdg>\n</Dataset>\n", "</RdEdg>"},
        {"undeclared entity", "<RdEdg gml:id=\"R2\">\n<vis>&nbsp;</vis>\n</RdEdg>\n</Dataset>\n", "&nbsp;"},
        {"character reference to no character", "<RdEdg gml:id=\"R2\">\n<vis>&#0;</vis>\n</RdEdg>\n</Dataset>\n",
         "&#0;"},
        {"unquoted attribute", "<RdEdg gml:id=R2>\n</RdEdg>\n</Dataset>\n", "引用符"},
        {"second document element", "</Dataset>\n<Dataset>\n</Dataset>\n", "文書要素の後"},
        {"text after the document", "</Dataset>\ntrailing\n", "文書要素の後"},
        {"nesting too deep", "<RdEdg gml:id=\"R2\">\n" + deep, "256"},
        {"coordinate that is no number", "<RdEdg gml:id=\"R2\">\n<gml:posList>35 east</gml:posList>\n</RdEdg>\n",
         "数でない"},
        {"odd coordinate count", "<RdEdg gml:id=\"R2\">\n<gml:posList>35 139 36</gml:posList>\n</RdEdg>\n", "奇数"},
        {"tag longer than any GML holds",
         "<RdEdg gml:id=\"" + QByteArray(5 << 20, 'x') + "\">\n</RdEdg>\n</Dataset>\n", "長すぎる"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString gml = dir.filePath("broken.xml");
        WriteText(gml, head + row.tail);
        const std::string shp = dir.filePath("RdEdg.shp").toStdString();
        GmlFeatureConverter converter;
        // The result is a failure although a set with one feature is left, so a caller cannot take
        // 0 to mean that nothing was written.
        ASSERT_EQ(converter.ConvertRdEdg(gml.toStdString(), shp), 0);
        const std::string error = converter.LastError().toStdString();
        EXPECT_NE(error.find("broken.xml"), std::string::npos) << error;
        EXPECT_NE(error.find("行目"), std::string::npos) << error;
        // Says that the features up to the first were kept, which the count read by GDAL below
        // confirms.
        EXPECT_NE(error.find("地物 1 件まで"), std::string::npos) << error;
        EXPECT_NE(error.find(row.says), std::string::npos) << error;
        EXPECT_EQ(GdalFeatures(QString::fromStdString(shp), dir).size(), 1);
    }
}

// What is refused before the first feature, and files cut short.
TEST(GmlDamagedFile, CutAndForeignFiles)
{
    // A fixed pattern and not random bytes, so each run sees the same file. As 37 is odd, any 256
    // bytes in a row contain every byte value once.
    QByteArray binary;
    for (int i = 0; i < 5000; ++i)
        binary += static_cast<char>((i * 37) & 0xFF);
    const QByteArray gml = "xmlns:gml=\"http://www.opengis.net/gml/3.2\"";
    // An empty or blank file counts as a success without features. Where a file breaks off after a
    // complete feature, that one is kept and the open one is not. Rows that contain NUL bytes pass
    // their length, since a plain C string would end at the first of them.
    static const struct {
        const char* name;
        QByteArray text;
        int result;
        const char* says; // of a refusal
        std::size_t written;
    } cases[] = {
        {"empty", "", 1, "", 0},
        {"blank", " \n\t\r\n", 1, "", 0},
        {"binary", binary, 0, "行目", 0},
        {"start tag only", "<RdEdg gml:id=\"R1", 0, "途中で切れて", 0},
        {"list never ends", "<RdEdg " + gml + " gml:id=\"R1\">\n<gml:posList>\n35 139\n", 0, "途中で切れて", 0},
        {"document cut before its first feature",
         "<?xml version=\"1.0\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\">\n<description>", 0, "途中で切れて", 0},
        {"cut after a feature", "<Dataset " + gml + ">\n<RdEdg gml:id=\"R1\">\n</RdEdg>\n<RdEdg gml:id=\"R2\">\n", 0,
         "地物 1 件まで", 1},
        {"nul bytes after the document",
         "<RdEdg " + gml + " gml:id=\"R1\">\n<type>a</type>\n</RdEdg>" + QByteArray("\0\n", 2), 0,
         "文書要素の後", 1},
        {"another encoding", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<Dataset/>\n", 0, "Shift_JIS", 0},
        {"UTF-16", QByteArray("\xFF\xFE<\0D\0/\0>\0", 10), 0, "UTF-16", 0},
        {"declaration not first", "\n<?xml version=\"1.0\"?>\n<Dataset/>\n", 0, "XML宣言", 0},
        {"declared entity", "<!DOCTYPE Dataset [<!ENTITY e \"<RdEdg gml:id='R9'></RdEdg>\">]>\n<Dataset>&e;</Dataset>\n",
         0, "&e;", 0},
        {"byte order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<Dataset " + gml + "><RdEdg gml:id=\"R1\"/></Dataset>\n", 1,
         "", 1},
        {"prefix never declared", "<Dataset><RdEdg gml:id=\"R1\"/></Dataset>\n", 0, "名前空間接頭辞", 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString gml = dir.filePath("file.xml");
        WriteText(gml, row.text);
        const std::string shp = dir.filePath("RdEdg.shp").toStdString();
        GmlFeatureConverter converter;
        ASSERT_EQ(converter.ConvertRdEdg(gml.toStdString(), shp), row.result);
        const std::string error = converter.LastError().toStdString();
        EXPECT_NE(error.find(row.says), std::string::npos) << error;
        if (row.result == 0) {
            EXPECT_NE(error.find("file.xml"), std::string::npos) << error;
        }
        // Zero is right both for a set without shapes and for one that was never made, as
        // ReadShapes gives an empty list for either.
        EXPECT_EQ(ReadShapes(shp).size(), row.written);
    }
}

} // namespace

namespace {

// Run by scripts/bench.sh, not by CTest: a generated AdmArea file of about
// 50 MB in the agency's layout, converted by us and by ogr2ogr.
TEST(GmlFeatureConverterBench, DISABLED_AdmAreaAgainstOgr2ogr)
{
    // The DISABLED_ prefix keeps the test out of ordinary runs; GoogleTest runs it only when told
    // to include disabled tests.
    QTemporaryDir dir;
    const QString gml = dir.filePath("AdmArea.xml");
    {
        // The inner block closes the file before the timing starts, so the converter finds the
        // complete text on disk.
        QFile file(gml);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
                          "xmlns=\"http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema\" gml:id=\"D\">\n";
        // Counts what is already in the file together with what waits in `text`, so the size is
        // met to within one feature.
        for (int f = 0; file.size() + text.size() < 50'000'000; ++f) {
            text += "<AdmArea gml:id=\"K" + QByteArray::number(f) + "\">\n<fid>fgoid:10-" + QByteArray::number(f) +
                    "</fid>\n<orgGILvl>2500</orgGILvl>\n<vis>表示</vis>\n<area>\n<gml:Surface gml:id=\"K" +
                    QByteArray::number(f) + "-g\" srsName=\"fguuid:jgd2011.bl\">\n<gml:patches>\n<gml:PolygonPatch>\n"
                    "<gml:exterior>\n<gml:Ring>\n<gml:curveMember>\n<gml:Curve gml:id=\"K" + QByteArray::number(f) +
                    "-c\">\n<gml:segments>\n<gml:LineStringSegment>\n<gml:posList>\n";
            QByteArray first;
            for (int v = 0; v < 200; ++v) {
                // Spreads the features over a grid, a hundred to a column: number 250 starts at
                // 35.5 and 139.02. Nine decimals keep the numbers as long as those of a real list.
                const QByteArray pair = QByteArray::number(35.0 + (f % 100) * 0.01 + v * 1e-5, 'f', 9) + " " +
                                        QByteArray::number(139.0 + (f / 100) * 0.01 + (v % 7) * 1e-5, 'f', 9) + "\n";
                text += pair;
                if (v == 0)
                    first = pair;
            }
            // Repeats the first pair to close the ring, which makes 201 positions.
            text += first + "</gml:posList>\n</gml:LineStringSegment>\n</gml:segments>\n</gml:Curve>\n"
                    "</gml:curveMember>\n</gml:Ring>\n</gml:exterior>\n</gml:PolygonPatch>\n</gml:patches>\n"
                    "</gml:Surface>\n</area>\n<type>町丁・字等</type>\n<name>中央区一丁目</name>\n"
                    "<admCode>13101</admCode>\n</AdmArea>\n";
            // Writes about a megabyte at a time, so the 50 MB are never held in memory at once.
            if (text.size() > (1 << 20)) {
                file.write(text);
                text.clear();
            }
        }
        text += "</Dataset>\n";
        file.write(text);
    }
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(GmlFeatureConverter().ConvertAdmArea(gml.toStdString(), dir.filePath("ours.shp").toStdString()), 1);
    const double ours = timer.nsecsElapsed() / 1e9;
    const QString copy = dir.filePath("theirs.xml");
    // GDAL gets a copy of its own, as it writes a file beside its source. The copying is done
    // before the timer restarts and does not count as its time.
    QFile::copy(gml, copy);
    timer.restart();
    const ::testing::AssertionResult made =
        platform::testing::ToolSucceeds("ogr2ogr", {"-f", "ESRI Shapefile", dir.filePath("theirs.shp"), copy});
    // The time is read before the result is checked. A failed run stops the test at the check, so
    // its time is never compared.
    const double theirs = timer.nsecsElapsed() / 1e9;
    ASSERT_TRUE(made);
    std::printf("GML AdmArea 50 MB to Shape: ours %.2f s, ogr2ogr %.2f s, ratio %.3f\n", ours, theirs, ours / theirs);
    // The benchmark fails when the converter is slower than ogr2ogr on the same data. It is one
    // run of each, so other load on the machine can decide a close result.
    EXPECT_LE(ours, theirs);
}

} // namespace
