/*
 * Runs the overlay engine on small shapefiles of squares whose field names and values are
 * Japanese, stored as CP932 or UTF-8, and reads the results back as OGR rows. The first test runs
 * four two-layer operations on pairs of encodings and checks the declared encoding as well as the
 * text. The other two run the same work with a Japanese and an ASCII field name and expect
 * matching results. Every run gets its own reporter, whose messages are printed if the operation
 * fails, and its files live in a temporary directory.
 */
#include "tools/common/tests/encoding_fixtures.h"
#include "tools/geometry/tests/overlay_fixtures.h"
// after the fixtures: the Shape header defines TRUE and FALSE as macros
#include "tools/geometry/overlay_engine.h"
#include "tools/geometry/overlay_job.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using encodingfixture::Encoding;
using encodingfixture::OgrRows;
using encodingfixture::TableField;
using encodingfixture::WriteSquares;
using overlayfixture::RecordingReporter;

namespace {

// Two target squares (名称, CODE) under one overlay square covering both.
struct PairCase {
    const char* name;
    Encoding target;
    Encoding overlay;
    // Written as the one overlay record's 区画名. Together with the target's encoding it settles
    // which encoding the result is expected to have.
    const char* overlayValue;
    const char* cpg; // what the result must declare
    int languageByte;
};

// The result is expected to keep the target's encoding, whatever the overlay uses, as long as the
// overlay's value fits it. In the last row 𠮷 and 东 have no CP932 code, so a CP932 target must
// still give a UTF-8 result. 髙 and ① do exist in CP932, though not in plain Shift_JIS, so a
// stricter converter would lose them.
const PairCase kPairs[] = {
    {"cp932_both", Encoding::Cp932, Encoding::Cp932, "東135区33", "CP932", 0x13},
    {"utf8_both", Encoding::Utf8, Encoding::Utf8, "東135区33", "UTF-8", 0},
    {"cp932_target_utf8_overlay", Encoding::Cp932, Encoding::Utf8, "東135区33", "CP932", 0x13},
    {"utf8_target_cp932_overlay", Encoding::Utf8, Encoding::Cp932, "髙橋①", "UTF-8", 0},
    {"value_outside_cp932", Encoding::Cp932, Encoding::Utf8, "𠮷野家东", "UTF-8", 0},
};

} // namespace

TEST(OverlayEncoding, ResultsHoldEveryNameAndValueOfBothSourcesAsOgrinfoReadsThem)
{
    using Run = int (geometry::OverlayEngine::*)(const std::string&, const std::string&, const std::string&);
    // One member pointer type serves all four operations, so each must keep the signature (target,
    // overlay, result).
    static const struct {
        const char* name;
        Run run;
        bool overlayValues; // whether every result record carries the overlay's value
        bool everyTarget;   // whether both target records reach the result (a union dissolves them)
    } operations[] = {
        {"intersect", &geometry::OverlayEngine::IntersectShapes, true, true},
        {"erase", &geometry::OverlayEngine::EraseShapes, true, true},
        {"merge", &geometry::OverlayEngine::MergeShapes, false, true},
        {"union", &geometry::OverlayEngine::UnionShapes, false, false},
    };
    for (const PairCase& pair : kPairs) {
        for (const auto& op : operations) {
            const std::string label = std::string(pair.name) + ", " + op.name;
            // A fresh directory for each combination lets the names a, b and c repeat without one
            // run meeting another's files.
            QTemporaryDir dir;
            const QDir d(dir.path());
            const std::string a = WriteSquares(d, "a", pair.target, {{"名称"}, {"CODE", FTInteger, 5}},
                                               {{"秋田県", "5"}, {"髙知県", "39"}}, 1.0, 2.0);
            // The overlay covers the left half of both squares, so each is cut.
            const std::string b = WriteSquares(d, "b", pair.overlay, {{"区画名"}},
                                               {{pair.overlayValue}}, 1.0, 0.0);
            {
                // The overlay square becomes x 0.5..2.5, over a part of each target square.
                SHPHandle shp = SHPOpen(b.c_str(), "rb+");
                // The ring runs clockwise, as shapefiles want for an outer ring, and repeats its
                // first point to close, hence five vertices for four corners.
                double xs[] = {0.5, 0.5, 2.5, 2.5, 0.5};
                double ys[] = {-1, 2, 2, -1, -1};
                SHPObject* object = SHPCreateSimpleObject(SHPT_POLYGON, 5, xs, ys, nullptr);
                // Index 0 replaces the existing shape instead of appending one, so the attribute
                // row holding the overlay value still belongs to it. The handle must be closed
                // before the engine opens the file.
                SHPWriteObject(shp, 0, object);
                SHPDestroyObject(object);
                SHPClose(shp);
            }
            const std::string c = d.filePath("c.shp").toStdString();
            RecordingReporter reporter;
            geometry::OverlayEngine engine(reporter);
            // A failure here leaves the whole test, skipping the remaining combinations, while the
            // EXPECT checks below let them go on.
            ASSERT_EQ((engine.*op.run)(a, b, c), geometry::kOverlayDone) << label << reporter.AllMessages().toStdString();
            EXPECT_EQ(encodingfixture::CodePageFile(c), pair.cpg) << label;
            EXPECT_EQ(encodingfixture::LanguageByte(c), pair.languageByte) << label;

            std::set<std::string> names;
            std::set<std::string> overlayValues;
            for (const auto& row : OgrRows(c)) {
                // Stops before the at() calls below, which would throw if a field name had been
                // garbled or dropped.
                ASSERT_TRUE(row.count("名称") && row.count("CODE") && row.count("区画名")) << label;
                names.insert(row.at("名称"));
                overlayValues.insert(row.at("区画名"));
            }
            // Records that come from one layer only may have no value for the other layer's
            // fields. Those read as "(null)" and are left out, so the sets hold just the real
            // names and values.
            names.erase("(null)");
            overlayValues.erase("(null)");
            if (op.everyTarget) {
                // The parentheses around the set keep the macro from splitting its arguments at
                // the comma inside the braces.
                EXPECT_EQ(names, (std::set<std::string>{"秋田県", "髙知県"})) << label;
            } else {
                // A union merges the targets into one record, which can hold only one name, so
                // just the first is required.
                EXPECT_TRUE(names.count("秋田県")) << label;
            }
            if (op.overlayValues || op.everyTarget) {
                EXPECT_EQ(overlayValues, std::set<std::string>{pair.overlayValue}) << label;
            }
        }
    }
}

TEST(OverlayEncoding, DissolveByAJapaneseFieldEqualsTheRunOnAnAsciiCopy)
{
    for (const Encoding encoding : {Encoding::Cp932, Encoding::Utf8}) {
        QTemporaryDir dir;
        const QDir d(dir.path());
        // Three touching squares: two of one prefecture, one of another.
        const std::vector<std::vector<std::string>> rows = {{"秋田県"}, {"秋田県"}, {"岩手県"}};
        const std::string japanese = WriteSquares(d, "jp", encoding, {{"名称"}}, rows, 1.0, 1.0);
        const std::string ascii = WriteSquares(d, "en", encoding, {{"NAME"}}, rows, 1.0, 1.0);
        std::map<std::string, int> counts;
        // Both layers have the same squares and values and differ only in field name, so a
        // difference between the runs points to how the name is handled.
        for (const auto& [source, field] : {std::pair{japanese, "名称"}, std::pair{ascii, "NAME"}}) {
            RecordingReporter reporter;
            geometry::OverlayEngine engine(reporter);
            engine.SetDissolveField(true, field);
            // Swaps the four characters of ".shp" for a new ending: "jp.shp" gives "jp_d.shp".
            const std::string c = source.substr(0, source.size() - 4) + "_d.shp";
            ASSERT_EQ(engine.DissolveShapes(source, c), geometry::kOverlayDone)
                << field << ": " << reporter.AllMessages().toStdString();
            // A multiset keeps duplicates, so two 秋田県 squares left unmerged would fail the
            // comparison. A row without the field adds "?" and fails it too, instead of throwing.
            std::multiset<std::string> values;
            for (const auto& row : OgrRows(c))
                values.insert(row.count(field) ? row.at(field) : std::string("?"));
            EXPECT_EQ(values, (std::multiset<std::string>{"秋田県", "岩手県"})) << field;
            counts[field] = static_cast<int>(values.size());
        }
        EXPECT_EQ(counts["名称"], counts["NAME"]);
    }
}

TEST(OverlayEncoding, ClipByMeshWithAJapaneseFieldEqualsTheRunOnAnAsciiCopy)
{
    static const struct {
        const char* name;
        Encoding mesh;
        const char* firstCell;
        // Expected of both cells' outputs. In the last case 大阪2 would fit CP932, yet its file must
        // be UTF-8 as well because the other cell's name does not fit.
        const char* cpg; // of the outputs, whose target is CP932
    } cases[] = {
        {"cp932_mesh", Encoding::Cp932, "東京1", "CP932"},
        {"utf8_mesh", Encoding::Utf8, "東京1", "CP932"},
        {"cell_name_outside_cp932", Encoding::Utf8, "𠮷1", "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QDir d(dir.path());
        // The target gets a folder of its own because the job collects its files from there, and
        // the mesh layers written beside it must not be among them.
        d.mkpath("in");
        WriteSquares(QDir(d.filePath("in")), "t", Encoding::Cp932, {{"名称"}}, {{"秋田県"}}, 4.0, 0.0);
        const std::vector<std::vector<std::string>> cells = {{c.firstCell}, {"大阪2"}};
        std::map<std::string, std::vector<encodingfixture::Row>> results;
        for (const char* field : {"図郭名", "MESHNAME"}) {
            // The comparison yields 0 or 1, so the layers are named mesh_0 for 図郭名 and mesh_1 for
            // MESHNAME.
            const std::string mesh = WriteSquares(d, QString("mesh_%1").arg(field == std::string("MESHNAME")), c.mesh,
                                                  {{field}}, cells, 1.0, 2.0);
            geometry::OverlayJob job;
            job.targetPath = d.filePath("in").toStdString();
            job.overlayPath = mesh;
            // The field name becomes part of the folder name, which keeps the two runs apart and
            // makes one of them write to a Japanese path.
            job.resultPath = d.filePath(QString("out_%1").arg(QString::fromUtf8(field))).toStdString();
            job.targetIsFolder = 1;
            job.overlayKind = 0;
            job.fieldName = field;
            job.targetFiles = geometry::CollectShapeFiles(job.targetPath);
            RecordingReporter reporter;
            ASSERT_EQ(geometry::RunOverlayJob(job, reporter, {}).result, 1) << reporter.AllMessages().toStdString();
            for (const auto& cell : cells) {
                // Each cell's output is named after its value in the chosen field, so 東京1 is
                // looked for as 東京1.shp.
                const std::string output = job.resultPath + "/" + cell[0] + ".shp";
                EXPECT_EQ(encodingfixture::CodePageFile(output), c.cpg) << field << " " << cell[0];
                auto rows = OgrRows(output);
                ASSERT_EQ(rows.size(), 1u) << field << " " << cell[0];
                EXPECT_EQ(rows[0]["名称"], "秋田県");
                EXPECT_EQ(rows[0][field], cell[0]);
                // The mesh field is named differently in the two runs, so it is checked above and
                // then removed to make the remaining columns comparable.
                rows[0].erase(field);
                results[cell[0]].push_back(rows[0]);
            }
        }
        // Index 0 holds the 図郭名 run and index 1 the MESHNAME run. Both exist for each cell, since
        // a failed ASSERT would have ended the test earlier.
        for (const auto& [cell, rows] : results)
            EXPECT_EQ(rows[0], rows[1]) << cell;
    }
}
