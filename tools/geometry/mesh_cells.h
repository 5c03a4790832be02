#pragma once
// Clip by mesh, the part Geofilter's query and Intersector's overlay share:
// the mesh Shape set is opened and each of its cells named by a field (its
// text names the cell's output), an earlier run's outputs are deleted once
// the user agrees, and the cells are walked with the job's progress line.
// What is done inside a cell stays the caller's.
//
// How it fails: a mesh set that does not open or lacks the field is told
// through the reporter (one message) and nothing is written; declining the
// deletion sets the run state to cancelled.

#include "platform/formats/dbf_code_page.h"
#include "platform/system/handles.h"

#include <functional>
#include <string>
#include <vector>

namespace toolcommon {
class JobReporter;
}

namespace geometry {

struct MeshCells {
    platform::ShpKeeper mesh;
    platform::DbfKeeper table;
    int field = -1; // the naming field; -1 without one
    DBFFieldType fieldType = FTInvalid;
    int count = 0;
    std::vector<std::string> values;  // each cell's naming text
    std::vector<std::string> outputs; // each cell's output
    // Of the outputs' tables: CP932 unless a cell's name cannot be written so.
    platform::DbfEncoding textEncoding = platform::DbfEncoding::Cp932;
};

enum class MeshCellsStart { Ready, Failed, Declined };

// Opens the mesh set at `path`, names cell i by `valueOf(cells, i)` and its
// output by `outputOf(value)`, and asks before deleting earlier outputs.
MeshCellsStart StartMeshCells(const std::string& path, const std::string& fieldName, toolcommon::JobReporter& reporter,
                              const std::function<std::string(const MeshCells&, int)>& valueOf,
                              const std::function<std::string(const std::string&)>& outputOf, MeshCells* cells);

// Progress line and bar of a cell: "計算状況: i/n <name> 計算中...".
void ShowMeshCellProgress(toolcommon::JobReporter& reporter, const MeshCells& cells, int cell, int lineId, int barId);

} // namespace geometry
