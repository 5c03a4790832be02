#pragma once
// A polygon Shape set of mesh squares with a text field "MeshCode" (255) and
// an integer number field (10), or a field list of the caller's, written
// beside its target under temporary names and put in the place of the old
// set as a whole only when every record was written and the set reads back
// whole, so that a failure leaves neither a partial set nor a damaged or
// mixed old one.

#include "platform/formats/shape_open.h"
#include "platform/formats/shape_set_replace.h"
#include "platform/system/handles.h"

#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

class QWidget;

// The last folder name of a path (its trailing separators ignored): the
// start of an export's default file name.
std::string LastFolderName(const std::string& folder);
// The user's choice of a Shape file to write, starting in Documents; empty
// when cancelled.
std::string ChooseShapeFile(QWidget* owner, const std::string& defaultName);

enum class FieldOrder { CodeThenNumber, NumberThenCode };

struct MeshShapeField {
    const char* name;
    DBFFieldType type; // FTString or FTInteger
    int width;
};
using MeshShapeValue = std::variant<int, std::string>;

class MeshShapeWriter {
public:
    MeshShapeWriter(const std::string& target, FieldOrder order, const char* numberField)
        : MeshShapeWriter(target, order == FieldOrder::CodeThenNumber
                                      ? std::vector<MeshShapeField> {{"MeshCode", FTString, 255}, {numberField, FTInteger, 10}}
                                      : std::vector<MeshShapeField> {{numberField, FTInteger, 10}, {"MeshCode", FTString, 255}})
    {
        m_codeField = order == FieldOrder::CodeThenNumber ? 0 : 1;
    }

    MeshShapeWriter(const std::string& target, std::vector<MeshShapeField> fields)
        : m_fields(std::move(fields))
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
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            const MeshShapeField& field = m_fields[i];
            if (DBFAddField(m_dbf.get(), field.name, field.type, field.width, 0) != static_cast<int>(i))
                return false;
        }
        return true;
    }

    bool Add(double left, double top, double right, double bottom, const std::string& code, int number)
    {
        if (m_codeField == 0)
            return Add(left, top, right, bottom, {code, number});
        return Add(left, top, right, bottom, {number, code});
    }

    // One value per field, in the order of the field list.
    bool Add(double left, double top, double right, double bottom, const std::vector<MeshShapeValue>& values)
    {
        if (values.size() != m_fields.size())
            return false;
        double xs[5] = {left, right, right, left, left};
        double ys[5] = {top, top, bottom, bottom, top};
        SHPObject* shape = SHPCreateSimpleObject(SHPT_POLYGON, 5, xs, ys, nullptr);
        if (!shape)
            return false;
        const int record = SHPWriteObject(m_shp.get(), -1, shape);
        SHPDestroyObject(shape);
        if (record != m_count)
            return false;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const int field = static_cast<int>(i);
            const bool ok = std::holds_alternative<int>(values[i])
                ? DBFWriteIntegerAttribute(m_dbf.get(), record, field, std::get<int>(values[i]))
                : DBFWriteStringAttribute(m_dbf.get(), record, field, std::get<std::string>(values[i]).c_str());
            if (!ok)
                return false;
        }
        ++m_count;
        return true;
    }

    int Count() const { return m_count; }

    // Closes the set, checks it by reading it back and puts it in the place
    // of the target's set; false leaves the old set as it was.
    bool Finish()
    {
        m_shp.reset();
        m_dbf.reset();
        platform::ShpKeeper shp(platform::OpenShape(m_base + ".shp", "rb"));
        platform::DbfKeeper dbf(DBFOpen((m_base + ".dbf").c_str(), "rb"));
        if (!shp || !dbf)
            return false;
        int entities = -1, type = 0;
        SHPGetInfo(shp.get(), &entities, &type, nullptr, nullptr);
        if (entities != m_count || type != SHPT_POLYGON || DBFGetRecordCount(dbf.get()) != m_count)
            return false;
        shp.reset();
        dbf.reset();

        return platform::ReplaceShapeSet(m_base, m_targetBase, *m_temporary);
    }

private:
    std::vector<MeshShapeField> m_fields;
    int m_codeField = 0;
    std::string m_targetBase;
    std::string m_base;
    std::unique_ptr<QTemporaryDir> m_temporary;
    platform::ShpKeeper m_shp;
    platform::DbfKeeper m_dbf;
    int m_count = 0;
};
