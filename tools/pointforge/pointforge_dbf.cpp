#include "tools/pointforge/pointforge_dbf.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/dbf_code_page.h"
#include "platform/formats/dbf_records.h"
#include "platform/formats/shape_index.h"
#include "platform/formats/shape_write_check.h"
#include "platform/system/handles.h"
#include "tools/common/shape_files.h"
#include "tools/common/tool_outputs.h"

#include <shapefil.h>

#include <filesystem>

namespace pointforge {

namespace {

constexpr char kUnopenedTableText[] = "はDBFファイルとして開けません。ファイルが壊れているか、DBFではありません。";
constexpr char kDamagedTableText[] = "のDBFファイルが壊れています。レコード数がファイルの大きさと合いません。";

// Decoded as every reader decodes the table, so the page's list and the lookup agree.
std::string FieldName(DBFHandle dbf, int field)
{
    return platform::DbfFieldName(dbf, field);
}

// The last field of that exact name, -1 for none.
int FindField(DBFHandle dbf, const std::string& name)
{
    int found = -1;
    for (int f = 0; f < DBFGetFieldCount(dbf); ++f) {
        if (FieldName(dbf, f) == name)
            found = f;
    }
    return found;
}

} // namespace

std::string ShapePathOfTable(const std::string& tablePath)
{
    if (tablePath.size() < 3)
        return {};
    return tablePath.substr(0, tablePath.size() - 3) + "shp";
}

bool ReadDbfFieldNames(const std::string& tablePath, std::vector<std::string>& names)
{
    names.clear();
    platform::DbfKeeper dbf(DBFOpen(tablePath.c_str(), "rb"));
    if (!dbf)
        return false;
    for (int f = 0; f < DBFGetFieldCount(dbf.get()); ++f)
        names.push_back(FieldName(dbf.get(), f));
    return true;
}

bool ConvertDbfToShape(const DbfToShapeRequest& request, toolcommon::JobReporter& reporter)
{
    if (request.kind != ShapeKind::Point) {
        Inform(reporter, "出力ファイルがポイントタイプしか作成できません");
        return false;
    }
    if (request.inputPath.empty() || request.outputPath.empty()) {
        Inform(reporter, kNoPathsText);
        return false;
    }
    std::error_code error;
    if (!std::filesystem::exists(request.inputPath, error)) {
        Inform(reporter, "入力ファイル名設定ください");
        return false;
    }
    platform::DbfKeeper dbf(DBFOpen(request.inputPath.c_str(), "rb"));
    if (!dbf) {
        const std::string text = "「" + request.inputPath + "」" + kUnopenedTableText;
        Inform(reporter, text.c_str());
        return false;
    }
    const int xField = FindField(dbf.get(), request.xField);
    const int yField = FindField(dbf.get(), request.yField);
    // Without both fields no record can be placed; the old output stays.
    if (xField < 0 || yField < 0) {
        Inform(reporter, "X/Yフィールドがテーブルにありません。フィールドを指定し直してください");
        return false;
    }
    // Feature n belongs to record n: a table cut short would give points at
    // (0, 0) for what it lacks, and a header that claims records the file
    // does not hold points without rows, so either is refused before the old
    // output goes.
    const int claimed = DBFGetRecordCount(dbf.get());
    if (const int held = platform::DbfRecordsInFile(dbf.get()); held != claimed) {
        const std::string text = claimed > held && held >= 0
            ? "「" + request.inputPath + "」はレコード " + std::to_string(claimed) + " 件のうち "
                  + std::to_string(claimed - held) + " 件が読めないため、Shapeファイルを作成しませんでした。"
            : "「" + request.inputPath + "」" + kDamagedTableText;
        Inform(reporter, text.c_str());
        return false;
    }
    // The table beside the output may be the source itself (the new shapes
    // take it as their table); the geometry files never may.
    const std::string same = toolcommon::OutputThatIsSource(
        {request.outputPath, platform::ReplaceShapeExtension(request.outputPath, "shx"),
         platform::ReplaceShapeExtension(request.outputPath, "qix")},
        {request.inputPath});
    if (!same.empty()) {
        reporter.Message(toolcommon::OutputIsSourceMessage(same), QString(), MB_OK);
        return false;
    }
    if (!ConfirmReplace(reporter, request.outputPath))
        return false;
    toolcommon::DeleteShapeGeometryFiles(request.outputPath);

    platform::ShapeWriteCheck check;
    platform::ShpKeeper shp(SHPCreateLL(request.outputPath.c_str(), SHPT_POINT, check.Hooks()));
    if (!shp) {
        reporter.Message(QStringLiteral("Shpファイルは作成できません\n") + QString::fromStdString(request.outputPath),
                         QString(), MB_OK);
        return false;
    }
    ForwardProgress progress(reporter);
    progress.Reset();
    for (int i = 0; i < claimed; ++i) {
        if (reporter.CancelRequested())
            return false;
        double x = DBFReadDoubleAttribute(dbf.get(), i, xField);
        double y = DBFReadDoubleAttribute(dbf.get(), i, yField);
        if (request.form == CoordForm::Dms) {
            x = DmsToDegrees(x);
            y = DmsToDegrees(y);
        }
        SHPObject* point = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        SHPWriteObject(shp.get(), -1, point);
        SHPDestroyObject(point);
        progress.Set(i + 1, claimed);
    }
    shp.reset();
    dbf.reset();
    if (check.Failed()) {
        toolcommon::DeleteShapeGeometryFiles(request.outputPath);
        reporter.Message(toolcommon::OutputNotWrittenMessage(request.outputPath), QString(), MB_OK);
        return false;
    }
    toolcommon::BuildQixIndex(request.outputPath);
    Inform(reporter, kCompletedText);
    return true;
}

} // namespace pointforge
