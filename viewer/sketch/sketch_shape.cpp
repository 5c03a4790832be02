// Sketch objects as Shape sets, one set per kind.
#include "viewer/sketch/sketch_files.h"

#include "platform/formats/dbf_code_page.h"
#include "platform/formats/dbf_records.h"
#include "platform/formats/shape_open.h"
#include "platform/formats/shape_set_replace.h"
#include "platform/formats/shape_side_files.h"
#include "platform/formats/shape_write_check.h"
#include "platform/formats/table_text.h"
#include "platform/system/handles.h"
#include "viewer/sketch/sketch_list.h"
#include "viewer/sketch/sketch_objects.h"

#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Width in bytes of the CP932 table: 30 single-byte characters or 15 double-byte ones.
constexpr int kTextWidth = 30;

// Ties an object's type code to the suffix of its set's file name and to the shapelib type of the
// set. Points and texts both become SHPT_POINT, so when reading only the table's fields tell them
// apart.
struct SetKind {
    int type;
    const char* suffix;
    int shapeType;
};
constexpr SetKind kSets[] = {
    {1, "Pt", SHPT_POINT},
    {3, "Pl", SHPT_ARC},
    {5, "Pg", SHPT_POLYGON},
    {7, "Px", SHPT_POINT},
};

// The text set is CP932 unless a text holds a character CP932 lacks; then
// it is UTF-8, so that no text loses a character to the table.
platform::DbfEncoding TextSetEncoding(const SketchList& list)
{
    std::vector<std::string> texts;
    for (const auto& object : list.Objects())
        if (const auto* text = dynamic_cast<const TextRect*>(object.get()))
            texts.push_back(text->Text);
    return platform::OutputTextEncoding(platform::DbfEncoding::Cp932, texts);
}

// A UTF-8 text field holds as many characters as the CP932 one.
int TextFieldWidth(platform::DbfEncoding encoding)
{
    return platform::ConvertedTextWidth(platform::DbfEncoding::Cp932, encoding, kTextWidth);
}

// Writes one single-part shape at the end of the set. SHPWriteObject takes -1 as "append" and
// returns the new index, or a negative number on failure.
bool AppendShape(SHPHandle shp, int shapeType, int n, const double* x, const double* y, bool rewind)
{
    platform::ShpObjectKeeper shape(SHPCreateSimpleObject(shapeType, n, x, y, nullptr));
    if (!shape)
        return false;
    // Puts the rings into the vertex order the Shape format expects of polygons; the user may have
    // drawn them either way round.
    if (rewind)
        SHPRewindObject(shp, shape.get());
    return SHPWriteObject(shp, -1, shape.get()) >= 0;
}

// One set written under a temporary name in the target's folder and moved
// over the target when complete, so a failure leaves the old set as it was.
class SketchSetWriter {
public:
    // Creates only the temporary folder; whether that worked is checked in Begin. The order of
    // calls is Begin, the records, then Finish; a writer destroyed without Finish leaves the
    // target untouched.
    explicit SketchSetWriter(const std::string& targetBase)
        : m_targetBase(targetBase)
    {
        const std::filesystem::path target(targetBase);
        const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
        // A folder beside the target is normally on the same file system, so the finished files
        // can be moved without being copied across volumes.
        m_temporary = std::make_unique<QTemporaryDir>(QString::fromStdString((folder / ".sketch-XXXXXX").string()));
    }

    // The handles close before the temporary folder goes.
    ~SketchSetWriter()
    {
        // Needed because m_temporary is declared last and would be destroyed first, removing the
        // folder while the files in it are still open.
        shp.reset();
        dbf.reset();
    }
    SketchSetWriter(const SketchSetWriter&) = delete;
    SketchSetWriter& operator=(const SketchSetWriter&) = delete;

    // The table declares its encoding by its language byte and its .cpg.
    bool Begin(int shapeType, bool withElevation, bool withText, platform::DbfEncoding encoding)
    {
        if (!m_temporary->isValid())
            return false;
        m_base = m_temporary->filePath(QStringLiteral("set")).toStdString();
        // Both files are created with the hooks of m_check, which is how Finish learns of write
        // errors shapelib doesn't return.
        shp.reset(SHPCreateLL((m_base + ".shp").c_str(), shapeType, m_check.Hooks()));
        dbf.reset(DBFCreateLL((m_base + ".dbf").c_str(), platform::LanguageDriverOf(encoding), m_check.Hooks()));
        if (!shp || !dbf || !platform::WriteCodePageFile(m_base + ".dbf", platform::CodePageOf(encoding)))
            return false;
        // DBFAddField returns the index of the new field, so a text set gets zqNo 0, Ele 1 and
        // zqString 2. Fields not asked for keep -1.
        numberField = DBFAddField(dbf.get(), "zqNo", FTInteger, 10, 0);
        // Eight characters with two decimals just hold the "no elevation" value: -9999.00.
        if (withElevation)
            elevationField = DBFAddField(dbf.get(), "Ele", FTDouble, 8, 2);
        if (withText)
            textField = DBFAddField(dbf.get(), "zqString", FTString, TextFieldWidth(encoding), 0);
        return numberField >= 0 && (!withElevation || elevationField >= 0) && (!withText || textField >= 0);
    }

    bool Finish()
    {
        // Closing comes before the check and the move, as the last writes happen here. Both
        // handles are null afterwards, so no record can follow.
        shp.reset();
        dbf.reset();
        // shapelib writes the headers, the index and the last record while
        // closing and says nothing when that fails: a cut set never moves in.
        if (m_check.Failed())
            return false;
        return platform::ReplaceShapeSet(m_base, m_targetBase, *m_temporary);
    }

private:
    platform::ShapeWriteCheck m_check; // outlives the handles below

public:
    platform::ShpKeeper shp;
    platform::DbfKeeper dbf;
    int numberField = -1;
    int elevationField = -1;
    int textField = -1;

private:
    std::string m_targetBase;
    std::string m_base;
    std::unique_ptr<QTemporaryDir> m_temporary;
};

} // namespace

// --- The objects ---------------------------------------------------------------------------

bool PointRect::WriteShapeRecord(SHPHandle shp, DBFHandle dbf, int record, int numberField, int elevationField, int)
{
    // May ask the elevation service, so the view must be attached before. The result is kept in
    // the object and not only written to the table.
    EnsureElevation();
    // The shape goes first and the first failure ends the chain with false. Shape and table row
    // share the index record, while zqNo counts from 1: record 0 gets number 1.
    return AppendShape(shp, SHPT_POINT, 1, &MinX, &MinY, false)
        && DBFWriteIntegerAttribute(dbf, record, numberField, record + 1)
        && DBFWriteDoubleAttribute(dbf, record, elevationField, Elevation);
}

bool TextRect::WriteShapeRecord(SHPHandle shp, DBFHandle dbf, int record, int numberField, int elevationField,
                                int textField)
{
    EnsureElevation();
    // Taken from the open table and not from the text, so that all rows match the encoding the set
    // was created with.
    const platform::DbfEncoding encoding = platform::DbfTextEncoding(dbf);
    const std::string text = platform::TableText(encoding, Text, static_cast<std::size_t>(TextFieldWidth(encoding)));
    return AppendShape(shp, SHPT_POINT, 1, &MinX, &MinY, false)
        && DBFWriteIntegerAttribute(dbf, record, numberField, record + 1)
        && DBFWriteDoubleAttribute(dbf, record, elevationField, Elevation)
        && DBFWriteStringAttribute(dbf, record, textField, text.c_str());
}

bool VertexShape::WriteVertexRecord(SHPHandle shp, DBFHandle dbf, int record, int numberField, int shapeType,
                                    bool rewind)
{
    // shapelib takes the coordinates as two separate arrays, while Vertices holds pairs.
    std::vector<double> xs;
    std::vector<double> ys;
    for (const SketchVertex& v : Vertices) {
        xs.push_back(v.x);
        ys.push_back(v.y);
    }
    return AppendShape(shp, shapeType, VertexCount(), xs.data(), ys.data(), rewind)
        && DBFWriteIntegerAttribute(dbf, record, numberField, record + 1);
}

bool PolyLineRect::WriteShapeRecord(SHPHandle shp, DBFHandle dbf, int record, int numberField, int, int)
{
    // The elevation and text field numbers are ignored; line and polygon sets are created without
    // those fields.
    return WriteVertexRecord(shp, dbf, record, numberField, SHPT_ARC, false);
}

bool PolyGonRect::WriteShapeRecord(SHPHandle shp, DBFHandle dbf, int record, int numberField, int, int)
{
    return WriteVertexRecord(shp, dbf, record, numberField, SHPT_POLYGON, true);
}

void PointRect::ReadShapeRecord(const SHPObject& record, double value, const std::string&)
{
    // A record without vertices leaves the position as it was, which is (0, 0) for a new object.
    if (record.nVertices > 0) {
        MinX = record.padfX[0];
        MinY = record.padfY[0];
    }
    Elevation = value;
}

void TextRect::ReadShapeRecord(const SHPObject& record, double value, const std::string& text)
{
    if (record.nVertices > 0) {
        MinX = record.padfX[0];
        MinY = record.padfY[0];
    }
    Elevation = value;
    Text = text;
}

void VertexShape::ReadShapeRecord(const SHPObject& record, double, const std::string&)
{
    Vertices.clear();
    for (int i = 0; i < record.nVertices; ++i)
        Vertices.push_back({record.padfX[i], record.padfY[i]});
}

// --- The list ------------------------------------------------------------------------------

SketchShapeReport WriteSketchShapes(const SketchList& list, const std::string& path, SketchCanvas* view)
{
    SketchShapeReport report;
    // Settled over the whole list beforehand, because the table's encoding is fixed when it is
    // created, before the first text is written.
    const platform::DbfEncoding textEncoding = TextSetEncoding(list);
    // Drops the four characters of the extension: "map.shp" gives "map", and the sets become
    // "mapPt.shp", "mapPl.shp", "mapPg.shp" and "mapPx.shp".
    const std::string base = path.size() >= 4 ? path.substr(0, path.size() - 4) : std::string();
    for (const SetKind& kind : kSets) {
        bool present = false;
        for (const auto& object : list.Objects())
            present = present || object->GetShapeType() == kind.type;
        // A kind with no objects gets no set at all, not an empty one.
        if (!present)
            continue;
        const std::string setBase = base + kind.suffix;
        SketchSetWriter writer(setBase);
        bool written = writer.Begin(kind.shapeType, kind.type == 1 || kind.type == 7, kind.type == 7,
                                    kind.type == 7 ? textEncoding : platform::DbfEncoding::Cp932);
        int record = 0;
        for (const auto& object : list.Objects()) {
            // One failed record gives up this set only; the loop over the kinds goes on with the
            // next.
            if (!written)
                break;
            if (object->GetShapeType() != kind.type)
                continue;
            // Gives the object the view its elevation lookup converts positions with. The list is
            // const but the objects it points to are not, so writing can change their view and
            // elevation.
            object->AttachView(view);
            written = object->WriteShapeRecord(writer.shp.get(), writer.dbf.get(), record, writer.numberField,
                                               writer.elevationField, writer.textField);
            // Counts only objects of this kind, so every set numbers its records from 0 without
            // gaps.
            ++record;
        }
        // Finish is not called after a failed record, so an incomplete set is never moved over the
        // target.
        if (!written || !writer.Finish())
            report.failedSets.push_back(setBase + ".shp");
    }
    return report;
}

namespace {

// The field of exactly that name; -1 when there is none.
int FieldNamed(DBFHandle dbf, const char* wanted)
{
    const int count = DBFGetFieldCount(dbf);
    for (int i = 0; i < count; ++i) {
        // Zeroed and one byte longer than the longest name, so the name always ends. The
        // comparison is case-sensitive.
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        DBFGetFieldInfo(dbf, i, name, nullptr, nullptr);
        if (std::string(name) == wanted)
            return i;
    }
    return -1;
}

} // namespace

// Appends one object per readable shape, in file order. Without both the shapes and the table, the
// list stays as it is.
void ReadSketchShapes(SketchList& list, const std::string& path)
{
    platform::ShpKeeper shp(platform::OpenShape(path, "rb"));
    // shapelib replaces the extension itself, so the path of the .shp opens the .dbf beside it.
    platform::DbfKeeper dbf(DBFOpen(path.c_str(), "rb"));
    if (!shp || !dbf)
        return;
    const int elevationField = FieldNamed(dbf.get(), "Ele");
    const int textField = FieldNamed(dbf.get(), "zqString");
    int entities = 0;
    int shapeType = 0;
    SHPGetInfo(shp.get(), &entities, &shapeType, nullptr, nullptr);
    const int records = platform::DbfRecordsInFile(dbf.get());
    for (int i = 0; i < entities; ++i) {
        platform::ShpObjectKeeper record(SHPReadObject(shp.get(), i));
        // A shape that cannot be read is skipped; those after it still use their own table row,
        // since rows go by i.
        if (!record)
            continue;
        // The table may have fewer rows than there are shapes. With 5 shapes and 3 rows, shapes 3
        // and 4 get the value 0 and an empty text.
        const bool inTable = i < records;
        const double value = inTable && elevationField >= 0 ? DBFReadDoubleAttribute(dbf.get(), i, elevationField) : 0;
        const char* stored = inTable && textField >= 0 ? DBFReadStringAttribute(dbf.get(), i, textField) : nullptr;
        // Copied at once: shapelib returns a pointer into its own buffer, which the next read from
        // the table may overwrite.
        const std::string text =
            stored ? platform::DbfDisplayText(platform::DbfTextEncoding(dbf.get()), stored) : std::string();
        std::unique_ptr<ShapeBase> object;
        if (shapeType == SHPT_POINT) {
            // A point set is read as texts only when it has both fields. The point sets written
            // above have "Ele" alone and so come back as points.
            if (elevationField >= 0 && textField >= 0)
                object = std::make_unique<TextRect>();
            else
                object = std::make_unique<PointRect>();
        } else if (shapeType == SHPT_ARC) {
            object = std::make_unique<PolyLineRect>();
        } else if (shapeType == SHPT_POLYGON) {
            object = std::make_unique<PolyGonRect>();
        } else {
            // The type belongs to the whole set, so this happens at the first readable shape,
            // before anything was added to the list.
            return;
        }
        object->ReadShapeRecord(*record, value, text);
        list.Add(std::move(object));
    }
}
