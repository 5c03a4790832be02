/*
 * Writes squares to a Shape set in a temporary directory, checks it and renames it to the target.
 * Begin must succeed before Add is called, and Commit comes last. m_count ties the steps together:
 * it is the record number Add expects next and the total Commit looks for.
 */
#include "viewer/tiles/mesh_shape_set.h"

#include <QString>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

MeshShapeSet::MeshShapeSet(const std::string& target)
{
    const std::filesystem::path path(target);
    // The target without its extension, to which Commit adds each file's own.
    m_targetBase = (path.parent_path() / path.stem()).string();
    // Beside the target, so that the renames stay within one file system. The directory is removed
    // with this object, after the handles, which are declared later and so closed first.
    m_temporary = std::make_unique<QTemporaryDir>(QString::fromStdString(path.parent_path().string())
                                                  + QStringLiteral("/.tiles-XXXXXX"));
}

bool MeshShapeSet::Begin()
{
    if (!m_temporary->isValid())
        return false;
    m_base = m_temporary->filePath(QStringLiteral("mesh")).toStdString();
    m_shp.reset(SHPCreate((m_base + ".shp").c_str(), SHPT_POLYGON));
    m_dbf.reset(DBFCreate((m_base + ".dbf").c_str()));
    if (!m_shp || !m_dbf)
        return false;
    // DBFAddField returns the new field's position; Add relies on 0 and 1.
    return DBFAddField(m_dbf.get(), "MeshCode", FTString, 255, 0) == 0
        && DBFAddField(m_dbf.get(), "MeshNo", FTInteger, 10, 0) == 1;
}

int MeshShapeSet::Add(double left, double top, double right, double bottom, const std::string& code)
{
    // Clockwise from the top left, as an outer ring must run, with the first corner repeated to
    // close it.
    double xs[5] = {left, right, right, left, left};
    double ys[5] = {top, top, bottom, bottom, top};
    SHPObject* shape = SHPCreateSimpleObject(SHPT_POLYGON, 5, xs, ys, nullptr);
    if (!shape)
        return -1;
    // -1 appends. If the attributes then fail, m_count stays behind the file, and Commit refuses
    // the set.
    const int record = SHPWriteObject(m_shp.get(), -1, shape);
    SHPDestroyObject(shape);
    if (record != m_count)
        return -1;
    if (!DBFWriteStringAttribute(m_dbf.get(), record, 0, code.c_str())
        || !DBFWriteIntegerAttribute(m_dbf.get(), record, 1, record))
        return -1;
    ++m_count;
    return record;
}

bool MeshShapeSet::Commit()
{
    // Closing writes out the headers, so it must precede reopening.
    m_shp.reset();
    m_dbf.reset();
    {
        platform::ShpKeeper shp(SHPOpen((m_base + ".shp").c_str(), "rb"));
        platform::DbfKeeper dbf(DBFOpen((m_base + ".dbf").c_str(), "rb"));
        if (!shp || !dbf)
            return false;
        int entities = -1, type = 0;
        SHPGetInfo(shp.get(), &entities, &type, nullptr, nullptr);
        if (entities != m_count || type != SHPT_POLYGON || DBFGetRecordCount(dbf.get()) != m_count)
            return false;
    }
    std::vector<std::string> moved;
    for (const char* extension : {".shp", ".shx", ".dbf", ".cpg"}) {
        const std::string from = m_base + extension;
        // Not every part need exist, such as the .cpg file.
        if (!std::filesystem::exists(from))
            continue;
        const std::string to = m_targetBase + extension;
        std::error_code error;
        std::filesystem::rename(from, to, error);
        if (error) {
            for (const std::string& done : moved)
                std::remove(done.c_str());
            return false;
        }
        moved.push_back(to);
    }
    return true;
}
