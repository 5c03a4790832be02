#include "tools/attrsieve/attrsieve_shp_file.h"

#include "platform/formats/shape_index.h"
#include "platform/formats/shape_open.h"

#include <filesystem>

namespace attrsieve {

std::string SiblingOf(const std::string& shapePath, const char* extension)
{
    if (shapePath.size() < 3)
        return extension;
    return shapePath.substr(0, shapePath.size() - 3) + extension;
}

CShpFile::~CShpFile()
{
    Close();
}

void CShpFile::Close()
{
    if (qix)
        SHPCloseDiskTree(qix);
    qix = nullptr;
    if (shp)
        SHPClose(shp);
    shp = nullptr;
    if (dbf)
        DBFClose(dbf);
    dbf = nullptr;
}

bool CShpFile::OpenQixTree(const std::string& shapePath)
{
    if (qix)
        return true;
    const std::string index = SiblingOf(shapePath, "qix");
    std::error_code error;
    if (!std::filesystem::is_regular_file(index, error))
        return false;
    // A hostile index is not used; Open writes a new one over it.
    qix = platform::OpenCheckedShapeIndex(index, shapeCount);
    return qix != nullptr;
}

bool CShpFile::Open(const std::string& shapePath)
{
    Close();
    shp = platform::OpenShape(shapePath, "rb");
    if (!shp)
        return false;
    SHPGetInfo(shp, &shapeCount, &shapeType, minBound, maxBound);
    path = shapePath;
    // The index just written leaves out records that do not read, so it is
    // opened without the check that would take it for a hostile one.
    if (!OpenQixTree(shapePath) && platform::WriteShapeIndex(shp, SiblingOf(shapePath, "qix"), indexDepth))
        qix = SHPOpenDiskTree(SiblingOf(shapePath, "qix").c_str(), nullptr);
    dbf = DBFOpen(SiblingOf(shapePath, "dbf").c_str(), "rb");
    if (!dbf)
        return false;
    fieldCount = DBFGetFieldCount(dbf);
    recordCount = DBFGetRecordCount(dbf);
    return true;
}

} // namespace attrsieve
