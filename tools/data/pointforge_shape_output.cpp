/*
 * Opens and closes the shape and table files of a conversion as a pair. CreateShapePair hands the
 * caller both handles, and CloseAndIndex takes them back once the records are written.
 */
#include "tools/data/pointforge_shape_output.h"

#include "tools/common/shape_files.h"
#include "tools/data/pointforge_common.h"

#include <shapefil.h>

namespace pointforge {

std::string DbfPathOf(const std::string& shapePath)
{
    // "roads.shp" gives "roads.dbf"; a path shorter than three characters comes back unchanged, as
    // substr would otherwise get a wrapped-around length.
    return shapePath.size() < 3 ? shapePath : shapePath.substr(0, shapePath.size() - 3) + "dbf";
}

bool CreateShapePair(toolcommon::JobReporter& reporter, const std::string& shapePath, int shpType,
                     platform::ShpKeeper& shp, platform::DbfKeeper& dbf)
{
    shp.reset(SHPCreate(shapePath.c_str(), shpType));
    if (!shp) {
        Inform(reporter, "Shpファイルは作成できません");
        return false;
    }
    dbf.reset(DBFCreate(DbfPathOf(shapePath).c_str()));
    if (!dbf) {
        // Leaves the caller with both handles or none.
        shp.reset();
        Inform(reporter, "DBFファイルは作成できません");
        return false;
    }
    return true;
}

void CloseAndIndex(const std::string& shapePath, platform::ShpKeeper& shp, platform::DbfKeeper& dbf)
{
    shp.reset();
    dbf.reset();
    toolcommon::BuildQixIndex(shapePath);
}

} // namespace pointforge
