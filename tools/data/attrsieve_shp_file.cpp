/*
 * Opens a Shape file together with its attribute table and its .qix spatial index, building the
 * index when none can be opened. Open first closes what was held, so one object can serve several
 * files in turn, and Close also runs from the destructor. The index is optional: Open's result
 * depends only on the .shp and .dbf.
 */
#include "tools/data/attrsieve_shp_file.h"

#include <filesystem>

namespace attrsieve {

std::string SiblingOf(const std::string& shapePath, const char* extension)
{
    if (shapePath.size() < 3)
        return extension;
    // Swaps the last three characters, so "roads.shp" gives "roads.qix"; the path must end in a
    // three-letter extension.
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
    // Each handle is nulled once closed, which makes a second Close harmless.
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
    qix = SHPOpenDiskTree(index.c_str(), nullptr);
    return qix != nullptr;
}

bool CShpFile::Open(const std::string& shapePath)
{
    Close();
    shp = SHPOpen(shapePath.c_str(), "rb");
    if (!shp)
        return false;
    SHPGetInfo(shp, &shapeCount, &shapeType, minBound, maxBound);
    path = shapePath;
    if (!OpenQixTree(shapePath)) {
        if (SHPTree* tree = SHPCreateTree(shp, indexDimensions, indexDepth, minBound, maxBound)) {
            SHPTreeTrimExtraNodes(tree);
            // Written beside under another name first, so a failed write
            // never leaves half an index that later opens.
            const std::string index = SiblingOf(shapePath, "qix");
            // For roads.shp this is roads.qix.part, in the same folder, so the rename stays within
            // one file system.
            const std::string partial = index + ".part";
            const bool written = SHPWriteTree(tree, partial.c_str()) != 0;
            SHPDestroyTree(tree);
            std::error_code error;
            if (written)
                std::filesystem::rename(partial, index, error);
            if (!written || error)
                std::filesystem::remove(partial, error);
            // Opens the index just written; if that failed, qix stays null and Open goes on
            // without it.
            OpenQixTree(shapePath);
        }
    }
    dbf = DBFOpen(SiblingOf(shapePath, "dbf").c_str(), "rb");
    // The .shp handle stays open after this failure until Close, the next Open or the destructor.
    if (!dbf)
        return false;
    fieldCount = DBFGetFieldCount(dbf);
    recordCount = DBFGetRecordCount(dbf);
    return true;
}

} // namespace attrsieve
