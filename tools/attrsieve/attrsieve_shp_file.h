#pragma once
// The Shape set Attrsieve keeps open on its work copy: read-only handles of
// the .shp, its table and its quad-tree index, with the header facts. Opening
// builds a .qix of depth 10 beside the file when there is none or the one
// there does not fit the file's records (platform::IndexFitsRecords);
// nothing else is ever written. Not the map layer of
// Chartwise, which has a class of the same name in its own namespace.
//
// Open fails (false) on a missing or unreadable .shp, leaving the object
// closed, and on a missing or unreadable .dbf, leaving the Shape and index
// handles open. Without a tree the object stays open without an index.

#include <shapefil.h>

#include <string>

namespace attrsieve {

class CShpFile {
public:
    CShpFile() = default;
    virtual ~CShpFile();
    CShpFile(const CShpFile&) = delete;
    CShpFile& operator=(const CShpFile&) = delete;

    virtual int Reserved() { return 0; }

    bool Open(const std::string& path);
    bool OpenQixTree(const std::string& path);
    void Close();

    int shapeType = 0;
    int shapeCount = 0;
    double maxBound[4] = {};
    double minBound[4] = {};
    std::string path;
    SHPHandle shp = nullptr;
    int indexDimensions = 2;
    int indexDepth = 10;
    int recordCount = 0;
    std::string tablePath;
    std::string tableName;
    DBFHandle dbf = nullptr;
    int fieldCount = 0;
    SHPTreeDiskHandle qix = nullptr;
};

// The path less its last three characters followed by `extension`
// ("a.shp" + "qix" gives "a.qix").
std::string SiblingOf(const std::string& shapePath, const char* extension);

} // namespace attrsieve
