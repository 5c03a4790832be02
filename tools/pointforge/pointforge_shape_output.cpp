/*
 * Guards, creates and completes the .shp and .dbf pair. A converter first calls
 * RefuseSourceAsOutput, then Create, writes through the two handles and ends with Finish. Both
 * files are opened with the hooks of one write check, so a failure in either shows up when Finish
 * asks it. Create and Finish both remove the set when they fail after a file was made.
 */
#include "tools/pointforge/pointforge_shape_output.h"

#include "platform/desktop/message_box.h"
#include "tools/common/shape_files.h"
#include "tools/common/table_text.h"
#include "tools/common/tool_outputs.h"
#include "tools/pointforge/pointforge_common.h"

#include <shapefil.h>

namespace pointforge {

std::string DbfPathOf(const std::string& shapePath)
{
    // Works on letters, not on the extension: "a/b.shp" keeps "a/b." and gains "dbf". A path
    // shorter than three letters comes back unchanged.
    return shapePath.size() < 3 ? shapePath : shapePath.substr(0, shapePath.size() - 3) + "dbf";
}

bool RefuseSourceAsOutput(toolcommon::JobReporter& reporter, const std::string& shapePath,
                          const std::vector<std::string>& sources)
{
    std::vector<std::string> outputs = toolcommon::ShapeSetFiles(shapePath);
    // Added by the same rule Create uses for the table, so the path compared is the path written.
    outputs.push_back(DbfPathOf(shapePath));
    const std::string same = toolcommon::OutputThatIsSource(outputs, sources);
    if (same.empty())
        return false;
    reporter.Message(toolcommon::OutputIsSourceMessage(same), QString(), MB_OK);
    return true;
}

bool ShapePairOutput::Create(toolcommon::JobReporter& reporter, const std::string& shapePath, int shpType,
                             platform::TextEncoding encoding)
{
    path_ = shapePath;
    encoding_ = encoding;
    // The open file works through check_, which is declared before the keepers and is therefore
    // destroyed after them.
    shp_.reset(SHPCreateLL(shapePath.c_str(), shpType, check_.Hooks()));
    if (!shp_) {
        reporter.Message(QStringLiteral("Shpファイルは作成できません\n") + QString::fromStdString(shapePath) + '\n'
                             + toolcommon::WriteFailureCause(shapePath),
                         QString(), MB_OK);
        return false;
    }
    const std::string table = DbfPathOf(shapePath);
    dbf_.reset(DBFCreateLL(table.c_str(), toolcommon::LanguageDriverOf(encoding), check_.Hooks()));
    if (!dbf_) {
        // The Shape file is closed before its set is deleted, and the cause is asked for before
        // the deletion can change what the disk shows.
        shp_.reset();
        const QString cause = toolcommon::WriteFailureCause(table);
        toolcommon::DeleteShapeFileSet(shapePath);
        reporter.Message(QStringLiteral("DBFファイルは作成できません\n") + QString::fromStdString(table) + '\n' + cause,
                         QString(), MB_OK);
        return false;
    }
    return true;
}

bool ShapePairOutput::Finish(toolcommon::JobReporter& reporter, const std::string& projectionWkt)
{
    // shapelib still writes headers while closing, so the check below is complete only once both
    // files are closed.
    shp_.reset();
    dbf_.reset();
    if (check_.Failed() || !toolcommon::WriteCodePageFile(path_, toolcommon::CodePageOf(encoding_)) ||
        (!projectionWkt.empty() && !toolcommon::WriteProjectionFile(path_, projectionWkt))) {
        // A cut pair would read as a shorter one; better none at all. The
        // message is made first: the removal frees the space that shows a full disk.
        const QString message = toolcommon::OutputNotWrittenMessage(path_);
        toolcommon::DeleteShapeFileSet(path_);
        reporter.Message(message, QString(), MB_OK);
        return false;
    }
    // Reached only for a complete pair; nothing the index step does changes the result.
    toolcommon::BuildQixIndex(path_);
    return true;
}

} // namespace pointforge
