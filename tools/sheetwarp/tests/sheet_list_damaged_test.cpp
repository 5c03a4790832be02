// Damaged sheet lists: whole jobs over lists that are cut short, hold
// bytes that are not text, absurd numbers or frames without extent. Each
// ends without a crash and writes nothing outside the output folder; these
// tests also run under AddressSanitizer.
#include "tools/sheetwarp/gsi_rast_grid_maps.h"
#include "tools/sheetwarp/gsi_rast_ll_map.h"
#include "tools/sheetwarp/sheet_texts.h"

#include "tools/sheetwarp/tests/sheet_fixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace sheetwarp {
namespace {

using conversion_test::RecordingReporter;
using namespace sheetwarp_test;

// Lets a record carry a chosen number of fields: 60 copies of one number after "533946,x" make 62
// fields.
std::string Repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// A sound record to start from: the sheet spans 15 minutes of longitude from 139°45' and 10
// minutes of latitude from 35°40'. The tests change copies of it.
SheetRecord Frame()
{
    return {"533946", "東京", 139.75, 35 + 50 / 60.0, 140.0, 35 + 40 / 60.0, {}, {1, 1, 1, 1, 1, 1, 1, 1}};
}

TEST(SheetListDamaged, JobsEndCleanly)
{
    const std::string good = RecordLine(Frame());
    SheetRecord flat = Frame();
    flat.layout.right = flat.layout.left; // no extent in pixels
    flat.layout.bottom = flat.layout.top;
    const std::string zeroFrame = RecordLine(flat);
    // The nul_bytes case needs its explicit length, as a string built from a plain literal would
    // end at the NUL. The literal is split there because "\046" would be read as one octal escape.
    // The 16 bytes are 7 for the header line, 4 digits, the NUL, "46" and two commas. The 20-digit
    // numbers of huge_numbers are beyond the range of a 64-bit integer.
    const std::vector<std::pair<const char*, std::string>> lists = {
        {"cut_in_a_record", "header\r\n" + good.substr(0, good.size() / 2)},
        {"header_only", "header\r\n"},
        {"no_line_end", "header"},
        {"not_cp932", "header\n533946,\xff\xfe\x80,1,2\n" + good + "\n"},
        {"nul_bytes", std::string("header\n5339\0" "46,,,", 16) + "\n" + good},
        {"huge_numbers", "header\n533946,x" + Repeat(",99999999999999999999", 60) + "\n"},
        {"nan_and_inf", "header\n533946,x" + Repeat(",nan,inf,-inf", 26) + "\n"},
        {"frame_without_extent", "header\n" + zeroFrame + "\n"},
        {"many_fields", "header\n" + good + Repeat(",1", 500) + "\n"},
        {"blank_lines", "header\n\n\r\n,\n" + good + "\n"},
    };
    for (const auto& [name, bytes] : lists) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        // The image lies in a subfolder named by the first four digits of its sheet number. It is
        // a sound one, so the list is the only damaged input here.
        QDir(dir.path()).mkpath("src/5339");
        WriteQuadrantSheet(dir.filePath("src/5339/533946.tif").toStdString());
        const std::string list = dir.filePath("KANRI2K.CSV").toStdString();
        {
            // The block closes the stream, so that all bytes are on disk before a job opens the
            // list.
            std::ofstream out(list, std::ios::binary);
            out << bytes;
        }
        // Each list goes through all three grids, which share one output folder. The geographic
        // grid takes no zone; UTM zone 54 covers 138 to 144 degrees east and so holds the sheet.
        for (int grid = 0; grid < 3; ++grid) {
            std::unique_ptr<CBaseMap> map;
            SheetJobOptions o;
            o.sheetListFile = list;
            o.sourceFolder = dir.filePath("src").toStdString();
            o.outputFolder = dir.filePath("out").toStdString();
            o.outputWidth = o.outputHeight = 150;
            o.scale = 50;
            if (grid == 0) {
                map = std::make_unique<GsiRastLLMap>();
            } else if (grid == 1) {
                map = std::make_unique<GsiRastUTMMap>();
                o.zone = 54;
            } else {
                map = std::make_unique<GsiRastS19Map>();
                o.zone = 9;
            }
            RecordingReporter reporter;
            map->SetReporter(&reporter);
            map->SetBatchMode(true);
            // The result is left unchecked, since the lists differ in whether they hold a usable
            // record. What counts is that the call returns and, in batch mode, shows no message.
            map->ConvertSheet(o);
            EXPECT_TRUE(reporter.messages.isEmpty());
        }
        // The test itself made the list and "src"; "out" comes from the job and is expected even
        // for a list that is only a header. entryList sorts by name without regard to case, which
        // fixes the order compared below.
        const QStringList top = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        EXPECT_EQ(top, (QStringList{"KANRI2K.CSV", "out", "src"})) << top.join(' ').toStdString();
    }
}

TEST(SheetListDamaged, SourceImagesThatAreNotTiff)
{
    // A sheet image cut short, and one that is text: each is logged and the job goes on.
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("src/5339");
    // The western neighbour of the first sheet, so the list holds two different sheets.
    SheetRecord second = Frame();
    second.number = "533944";
    second.west = 139.5;
    second.east = 139.75;
    WriteList(dir.filePath("KANRI2K.CSV").toStdString(), {RecordLine(Frame()), RecordLine(second)});
    WriteQuadrantSheet(dir.filePath("src/5339/533946.tif").toStdString());
    // Read in full before the same path is opened with trunc, which empties it.
    std::string bytes = ReadAll(dir.filePath("src/5339/533946.tif").toStdString());
    {
        std::ofstream out(dir.filePath("src/5339/533946.tif").toStdString(), std::ios::binary | std::ios::trunc);
        out << bytes.substr(0, bytes.size() / 3);
        std::ofstream text(dir.filePath("src/5339/533944.tif").toStdString(), std::ios::binary);
        text << "II*\0not a tiff at all";
    }
    SetSheetwarpLanguage(kLanguageEnglish);
    SheetJobOptions o;
    o.sheetListFile = dir.filePath("KANRI2K.CSV").toStdString();
    o.sourceFolder = dir.filePath("src").toStdString();
    o.outputFolder = dir.filePath("out").toStdString();
    o.outputWidth = o.outputHeight = 150;
    o.scale = 50;
    GsiRastLLMap map;
    RecordingReporter reporter;
    map.SetReporter(&reporter);
    map.SetBatchMode(true);
    // An image that can't be read is no failure of the job as a whole.
    EXPECT_TRUE(map.ConvertSheet(o));
    const std::string log = ReadAll(dir.filePath("out/5339/Sheetwarp.log").toStdString());
    // The second sheet's name in the log shows that the job went on past the cut image of the
    // first.
    EXPECT_NE(log.find("533944.tif"), std::string::npos) << log;
}

} // namespace
} // namespace sheetwarp
