/*
 * Prepares a run that handles one mesh cell after another: it opens the cell set, derives a naming
 * text and an output path for each cell through the caller's callbacks, and deletes an earlier
 * run's outputs once the user agrees. The start function fills the MeshCells that the caller then
 * walks, and the progress function reads the same struct.
 */
#include "tools/geometry/mesh_cells.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/shape_open.h"
#include "tools/common/job_reporter.h"
#include "tools/common/shape_files.h"
#include "tools/common/table_text.h"
#include "tools/geometry/overlay_job.h"

#include <QString>

#include <algorithm>

namespace geometry {

namespace {

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

void Fail(toolcommon::JobReporter& reporter, const QString& text)
{
    reporter.Message(text, QStringLiteral("エラーメセージ"), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

MeshCellsStart StartMeshCells(const std::string& path, const std::string& fieldName, toolcommon::JobReporter& reporter,
                              const std::function<std::string(const MeshCells&, int)>& valueOf,
                              const std::function<std::string(const std::string&)>& outputOf, MeshCells* cells)
{
    // The table is tried only behind an open .shp, so one test and one message cover either
    // failure.
    cells->mesh.reset(platform::OpenShape(path, "rb"));
    cells->table.reset(cells->mesh ? DBFOpen(path.c_str(), "rb") : nullptr);
    if (!cells->mesh || !cells->table) {
        Fail(reporter, QString("%1 を開けません。").arg(Q(path)));
        return MeshCellsStart::Failed;
    }
    if (!fieldName.empty()) {
        // The name is UTF-8 as the dialog lists it, whatever the table's encoding.
        cells->field = platform::DbfFieldIndex(cells->table.get(), fieldName);
        if (cells->field < 0) {
            Fail(reporter, QString("フィールド %1 が %2 にありません。実行中止になります。").arg(Q(fieldName), Q(path)));
            return MeshCellsStart::Failed;
        }
        cells->fieldType = DBFGetFieldInfo(cells->table.get(), cells->field, nullptr, nullptr, nullptr);
    }
    SHPGetInfo(cells->mesh.get(), &cells->count, nullptr, nullptr, nullptr);
    // valueOf sees field, type and count already set, but only the values of the cells before i.
    // Both lists are appended to, so the struct has to arrive with them empty for index i to mean
    // cell i.
    for (int i = 0; i < cells->count; ++i) {
        cells->values.push_back(valueOf(*cells, i));
        cells->outputs.push_back(outputOf(cells->values.back()));
    }
    // The field name counts as well as the cell values when the encoding is picked.
    std::vector<std::string> texts = cells->values;
    texts.push_back(fieldName);
    cells->textEncoding = toolcommon::OutputTextEncoding(platform::DbfEncoding::Cp932, texts);
    // Appending to an earlier run's outputs would double them: ask once,
    // then start every output of this run afresh.
    if (std::any_of(cells->outputs.begin(), cells->outputs.end(), toolcommon::AnyShapeSetFileExists)) {
        if (reporter.Message(QStringLiteral("既存の出力ファイルがあります。削除しますか。"),
                             QStringLiteral("ファイル削除の問い合わせ"), MB_OKCANCEL) != IDOK) {
            reporter.RunState().store(toolcommon::kRunStateCancel);
            return MeshCellsStart::Declined;
        }
        for (const std::string& output : cells->outputs)
            DeleteResultFiles(output);
    }
    return MeshCellsStart::Ready;
}

void ShowMeshCellProgress(toolcommon::JobReporter& reporter, const MeshCells& cells, int cell, int lineId, int barId)
{
    // Cells count from 0 but show from 1: cell 0 of 4 reads 1/4. The index must lie below the size
    // of values.
    reporter.SetText(lineId, QString("計算状況: %1/%2 %3 計算中...")
                                 .arg(cell + 1)
                                 .arg(cells.count)
                                 .arg(Q(cells.values[static_cast<std::size_t>(cell)])));
    reporter.SetPos(barId, toolcommon::ProgressPercent(cell + 1, cells.count));
}

} // namespace geometry
