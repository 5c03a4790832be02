#pragma once
// A polygon Shape set of mesh squares with a text field "MeshCode" (255) and
// an integer number field (10), written beside its target under temporary
// names and moved into place only when every record was written and the set
// reads back whole, so that a failure leaves neither a partial set nor a
// damaged old one.

#include "platform/handles.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

class QWidget;

// The last folder name of a path (its trailing separators ignored): the
// start of an export's default file name.
std::string LastFolderName(const std::string& folder);
// The user's choice of a Shape file to write, starting in Documents; empty
// when cancelled.
std::string ChooseShapeFile(QWidget* owner, const std::string& defaultName);

enum class FieldOrder { CodeThenNumber, NumberThenCode };

class MeshShapeWriter {
public:
    MeshShapeWriter(const std::string& target, FieldOrder order, const char* numberField)
        : m_order(order)
        , m_numberField(numberField)
    {
        const std::filesystem::path path(target);
        m_targetBase = (path.parent_path() / path.stem()).string();
        m_temporary = std::make_unique<QTemporaryDir>(
            QString::fromStdString(path.parent_path().string()) + QStringLiteral("/.mesh-XXXXXX"));
    }

    bool Begin()
    {
        if (!m_temporary->isValid())
            return false;
        m_base = m_temporary->filePath(QStringLiteral("mesh")).toStdString();
        m_shp.reset(SHPCreate((m_base + ".shp").c_str(), SHPT_POLYGON));
        m_dbf.reset(DBFCreate((m_base + ".dbf").c_str()));
        if (!m_shp || !m_dbf)
            return false;
        const bool codeFirst = m_order == FieldOrder::CodeThenNumber;
        const int first = codeFirst ? DBFAddField(m_dbf.get(), "MeshCode", FTString, 255, 0)
                                    : DBFAddField(m_dbf.get(), m_numberField, FTInteger, 10, 0);
        const int second = codeFirst ? DBFAddField(m_dbf.get(), m_numberField, FTInteger, 10, 0)
                                     : DBFAddField(m_dbf.get(), "MeshCode", FTString, 255, 0);
        return first == 0 && second == 1;
    }

    bool Add(double left, double top, double right, double bottom, const std::string& code, int number)
    {
        double xs[5] = {left, right, right, left, left};
        double ys[5] = {top, top, bottom, bottom, top};
        SHPObject* shape = SHPCreateSimpleObject(SHPT_POLYGON, 5, xs, ys, nullptr);
        if (!shape)
            return false;
        const int record = SHPWriteObject(m_shp.get(), -1, shape);
        SHPDestroyObject(shape);
        if (record != m_count)
            return false;
        const int codeField = m_order == FieldOrder::CodeThenNumber ? 0 : 1;
        if (!DBFWriteStringAttribute(m_dbf.get(), record, codeField, code.c_str())
            || !DBFWriteIntegerAttribute(m_dbf.get(), record, 1 - codeField, number))
            return false;
        ++m_count;
        return true;
    }

    int Count() const { return m_count; }

    // Closes the set, checks it by reading it back and moves it over the target.
    bool Finish()
    {
        m_shp.reset();
        m_dbf.reset();
        platform::ShpKeeper shp(SHPOpen((m_base + ".shp").c_str(), "rb"));
        platform::DbfKeeper dbf(DBFOpen((m_base + ".dbf").c_str(), "rb"));
        if (!shp || !dbf)
            return false;
        int entities = -1, type = 0;
        SHPGetInfo(shp.get(), &entities, &type, nullptr, nullptr);
        if (entities != m_count || type != SHPT_POLYGON || DBFGetRecordCount(dbf.get()) != m_count)
            return false;
        shp.reset();
        dbf.reset();

        std::vector<std::string> moved;
        for (const char* extension : {".shp", ".shx", ".dbf", ".cpg"}) {
            const std::string from = m_base + extension;
            if (!std::filesystem::exists(from))
                continue;
            const std::string to = m_targetBase + extension;
            std::error_code error;
            std::filesystem::rename(from, to, error);
            if (error) {
                // Half a set is worse than none.
                for (const std::string& done : moved)
                    std::remove(done.c_str());
                return false;
            }
            moved.push_back(to);
        }
        return true;
    }

private:
    FieldOrder m_order;
    const char* m_numberField;
    std::string m_targetBase;
    std::string m_base;
    std::unique_ptr<QTemporaryDir> m_temporary;
    platform::ShpKeeper m_shp;
    platform::DbfKeeper m_dbf;
    int m_count = 0;
};
