/*
 * Runs an SQL statement over the attributes of a shapefile and writes the rows it gives as a new
 * shapefile or as a plain table. First a work copy is made whose table holds each record's number
 * in a gsID field; a statement that returns this key lets every row be traced back to its shape.
 * If the first row has a usable key the shapes are written with their rows, otherwise only a table
 * is written and its rows are shown in a message. Paths are handled as strings ending in a
 * three-letter extension, which is cut off to name the other files of a set. Outputs are closed
 * before their success is judged, and a result that failed is removed.
 */
#include "tools/attrsieve/attrsieve_job.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/ado_database.h"
#include "platform/formats/ado_recordset.h"
#include "platform/formats/dbf_code_page.h"
#include "platform/formats/shape_index.h"
#include "platform/formats/shape_open.h"
#include "platform/formats/shape_write_check.h" // before the handles: the BOOL constants first
#include "platform/system/folders.h"
#include "platform/system/handles.h"
#include "platform/system/text_codec.h"
#include "tools/common/checked_shape_set.h"
#include "tools/common/job_reporter.h"
#include "tools/common/overlay_table.h"
#include "tools/common/shape_files.h"
#include "tools/common/source_records.h"
#include "tools/common/table_text.h"
#include "tools/common/tool_files.h"
#include "tools/common/tool_outputs.h"

#include <QDir>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace attrsieve {

namespace {

const QString kErrorCaption = QStringLiteral("エラーメセージ");
void Tell(toolcommon::JobReporter& reporter, const QString& text)
{
    reporter.Message(text, {}, MB_OK);
}

void Tell(toolcommon::JobReporter& reporter, const char* text)
{
    Tell(reporter, QString::fromUtf8(text));
}

fs::path PathOf(const std::string& text)
{
    return fs::path(text);
}

// The error_code form does not throw: a path that cannot be examined counts as absent.
bool Exists(const std::string& path)
{
    std::error_code error;
    return fs::exists(PathOf(path), error);
}

// What matters is that the file is gone afterwards, so one that was never there is a success.
bool RemoveIfPresent(const std::string& path)
{
    std::error_code error;
    if (!fs::exists(PathOf(path), error))
        return true;
    return fs::remove(PathOf(path), error) && !error;
}

// Keeps the dot: "a/roads.shp" gives "a/roads.", to which callers add "dbf" or "prj". The
// extension must have three letters; a path shorter than that gives an empty string.
std::string BaseOf(const std::string& path)
{
    return path.size() < 3 ? std::string() : path.substr(0, path.size() - 3);
}

// Compares all the files of both sets and not just the two names, because writing one member of a
// set would already damage the other. An empty path matches nothing.
bool SameSet(const std::string& a, const std::string& b)
{
    return !a.empty() && !b.empty()
        && !toolcommon::OutputThatIsSource(toolcommon::ShapeSetFiles(BaseOf(a) + "shp"),
                                           toolcommon::ShapeSetFiles(BaseOf(b) + "shp"))
                .empty();
}

// A result that cannot be made or written, named with the cause; what was
// written of it is removed after the cause is known (the space it takes
// is what tells a full disk).
void TellUnwritten(toolcommon::JobReporter& reporter, const char* text, const std::string& path)
{
    Tell(reporter, QString::fromUtf8(text) + "\n" + QString::fromStdString(path) + "\n"
                       + toolcommon::WriteFailureCause(path));
    std::error_code error;
    // A table result owns only its .dbf and .cpg, so the other files of that name are left alone;
    // a shape result goes as a whole set.
    if (path.size() > 3 && path.compare(path.size() - 3, 3, "dbf") == 0)
        fs::remove(PathOf(path), error);
    else
        toolcommon::DeleteShapeFileSet(path);
    fs::remove(PathOf(BaseOf(path) + "cpg"), error);
}

std::string FieldNameText(const std::string& name, platform::DbfEncoding encoding)
{
    return toolcommon::TableText(encoding, name, XBASE_FLDNAME_LEN_WRITE);
}

// The field a result column gets: the kinds a table can hold as written.
struct ColumnField {
    platform::AdoFieldInfo info;
    DBFFieldType type = FTInvalid; // FTInvalid: the column gets no field
    int width = 0;
    int decimals = 0;
    int field = -1;        // index in the output table
    int copiedFrom = -1;   // the work table's field it copies (Shape output)
    int column = -1;       // its index in the rows, resolved once
};

// Character columns become text fields, integer and real columns number
// fields; the rest (dates, logicals, values of no type) get none.
void ChooseField(ColumnField& column, bool shapeOutput)
{
    const platform::AdoFieldInfo& info = column.info;
    switch (info.Type) {
    case platform::AdoFieldType::Character:
        column.type = FTString;
        column.width = std::clamp(info.Size, 1, 254);
        break;
    case platform::AdoFieldType::Integer:
        column.type = FTInteger;
        column.width = std::clamp(info.Size, 1, 20);
        break;
    case platform::AdoFieldType::Real:
        // A real column without decimals becomes a whole-number field.
        if (info.Decimals <= 0) {
            column.type = FTInteger;
            column.width = std::clamp(info.Size, 1, 20);
            break;
        }
        column.type = FTDouble;
        // Shape output always gets 9 decimals, table output at most 9. A column of size 12 with 3
        // decimals becomes 18 wide with 9 decimals for shapes (12 - 3 + 9) and stays 12 wide with
        // 3 for a table. The lower bound of decimals + 2 leaves room for the point and one digit.
        column.decimals = shapeOutput ? 9 : std::min(info.Decimals, 9);
        // The integer digits of the widest value keep their room.
        column.width = std::clamp(info.Size - info.Decimals + column.decimals, column.decimals + 2, 40);
        break;
    default:
        break;
    }
}

// Gives a value as text for the report. With trailingBlank the blank that parts values follows
// each one, as a line of many columns needs; without it a number gets a leading blank to stand
// after "name:".
std::string CellText(platform::CADORecordset& rows, const ColumnField& column, bool trailingBlank)
{
    const int name = column.column;
    // snprintf cuts what does not fit, so a huge real shows only its first 63 characters in the
    // report; the table itself is written by WriteCell.
    char text[64];
    switch (column.type) {
    case FTString: {
        std::string value;
        rows.GetFieldValue(name, value);
        return trailingBlank ? value + " " : value;
    }
    case FTInteger: {
        int value = 0;
        rows.GetFieldValue(name, value);
        std::snprintf(text, sizeof text, trailingBlank ? "%d " : " %d", value);
        return text;
    }
    case FTDouble: {
        double value = 0;
        rows.GetFieldValue(name, value);
        std::snprintf(text, sizeof text, trailingBlank ? "%f " : " %f", value);
        return text;
    }
    default:
        return {};
    }
}

// A null goes into the table as a DBF null and not as 0 or an empty text. A column that gets no
// field counts as written, so it cannot make the output fail.
bool WriteCell(platform::CADORecordset& rows, const ColumnField& column, DBFHandle table, int record,
               platform::DbfEncoding encoding)
{
    const int name = column.column;
    if (rows.IsFieldNull(name))
        return DBFWriteNULLAttribute(table, record, column.field);
    switch (column.type) {
    case FTString: {
        std::string value;
        rows.GetFieldValue(name, value);
        return DBFWriteStringAttribute(
            table, record, column.field,
            toolcommon::TableText(encoding, value, static_cast<std::size_t>(column.width)).c_str());
    }
    case FTInteger: {
        int value = 0;
        rows.GetFieldValue(name, value);
        return DBFWriteIntegerAttribute(table, record, column.field, value);
    }
    case FTDouble: {
        double value = 0;
        rows.GetFieldValue(name, value);
        return DBFWriteDoubleAttribute(table, record, column.field, value);
    }
    default:
        return true;
    }
}

// The position in the vector equals the column's index in the rows. Columns that get no field keep
// their place with type FTInvalid, and later steps pass over them.
std::vector<ColumnField> DescribeColumns(platform::CADORecordset& rows, bool shapeOutput)
{
    std::vector<ColumnField> columns(static_cast<std::size_t>(rows.GetFieldCount()));
    for (int c = 0; c < rows.GetFieldCount(); ++c) {
        rows.GetFieldInfo(c, &columns[c].info);
        columns[c].column = c;
        ChooseField(columns[c], shapeOutput);
    }
    return columns;
}

// The source's encoding, or UTF-8 where a column name or a text of the
// rows has no place in it (a statement can make texts the source lacks).
platform::DbfEncoding ResultEncoding(platform::CADORecordset& rows, const std::vector<ColumnField>& columns,
                                     DBFHandle source)
{
    const platform::DbfEncoding preferred = platform::DbfTextEncoding(source);
    if (preferred == platform::DbfEncoding::Utf8)
        return preferred;
    std::string out;
    // The names are tried before the rows, as they are few and may settle the matter without a
    // pass over the data.
    for (const ColumnField& column : columns)
        if (column.type != FTInvalid && !platform::TextFromUtf8(preferred, column.info.Name, out))
            return platform::DbfEncoding::Utf8;
    std::string value;
    // This pass leaves the rows at their end or at the first text that does not fit, so the
    // callers must go back with MoveFirst before they write.
    for (rows.MoveFirst(); !rows.IsEOF(); rows.MoveNext())
        for (const ColumnField& column : columns) {
            if (column.type == FTString && !rows.IsFieldNull(column.column) &&
                rows.GetFieldValue(column.column, value) && !platform::TextFromUtf8(preferred, value, out))
                return platform::DbfEncoding::Utf8;
        }
    return preferred;
}

// Up to one row is listed downwards, one column per line: a count of 5 in a column Cnt reads "Cnt:
// 5". More rows become a line of names followed by one line per row. No row at all gives just the
// heading.
std::string Report(platform::CADORecordset& rows, const std::vector<ColumnField>& columns)
{
    rows.MoveFirst();
    std::string report;
    if (rows.GetRecordCount() <= 1) {
        report = "計算処理結果:\r\n";
        if (rows.IsEOF())
            return report;
        for (const ColumnField& column : columns)
            report += column.info.Name + ":" + CellText(rows, column, false) + "\r\n";
        return report;
    }
    for (const ColumnField& column : columns)
        report += column.info.Name + " ";
    report += "\r\n";
    for (; !rows.IsEOF(); rows.MoveNext()) {
        for (const ColumnField& column : columns)
            report += CellText(rows, column, true);
        report += "\r\n";
    }
    return report;
}

// Writes the rows as a .dbf beside the result's name and then shows them. The old table must go
// first, and the encoding must be known before the new one is created, because its language driver
// is part of the header.
SqlExtractOutcome TableOutput(platform::CADORecordset& rows, const std::string& resultPath, DBFHandle source,
                              toolcommon::JobReporter& reporter)
{
    toolcommon::MakeOutputFolder(resultPath);
    const std::string tablePath = BaseOf(resultPath) + "dbf";
    if (!RemoveIfPresent(tablePath)) {
        Tell(reporter, "既存結果ファイル削除できません。ファイル書き込みできません。");
        return SqlExtractOutcome::Refused;
    }
    std::vector<ColumnField> columns = DescribeColumns(rows, false);
    const platform::DbfEncoding encoding = ResultEncoding(rows, columns, source);
    // Declared before the table so that it is destroyed after it: on an early return the table is
    // still closed through these hooks.
    platform::ShapeWriteCheck check;
    platform::DbfKeeper table(DBFCreateLL(tablePath.c_str(), toolcommon::LanguageDriverOf(encoding), check.Hooks()));
    if (!table) {
        TellUnwritten(reporter, "結果ファイル作成できません。ファイル書き込みできません。", tablePath);
        return SqlExtractOutcome::Refused;
    }
    for (ColumnField& column : columns) {
        if (column.type == FTInvalid)
            continue;
        // All fields are added before the first record, while there are no records to be rewritten
        // for a wider layout.
        column.field = DBFAddField(table.get(), FieldNameText(column.info.Name, encoding).c_str(), column.type,
                                   column.width, column.decimals);
    }
    int record = 0;
    bool written = true;
    // WriteCell stands before `&& written`, so a failed value is remembered but the remaining ones
    // are still written.
    for (rows.MoveFirst(); !rows.IsEOF(); rows.MoveNext(), ++record)
        for (const ColumnField& column : columns)
            if (column.field >= 0)
                written = WriteCell(rows, column, table.get(), record, encoding) && written;
    // Shapelib holds back the last record and the final header until the table is closed, so the
    // check can be asked only afterwards.
    table.reset();
    if (!written || check.Failed() || !toolcommon::WriteCodePageFile(tablePath, toolcommon::CodePageOf(encoding))) {
        TellUnwritten(reporter, "結果ファイル作成できません。ファイル書き込みできません。", tablePath);
        return SqlExtractOutcome::Refused;
    }
    QString report = QString::fromStdString(Report(rows, columns));
    report.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Tell(reporter, report);
    return SqlExtractOutcome::TableOutput;
}

// Returns -1 for a null or unreadable key. Callers take any negative number as no key, so a stored
// -5 counts the same.
int KeyValue(platform::CADORecordset& rows, int keyColumn)
{
    int key = -1;
    if (rows.IsFieldNull(keyColumn) || !rows.GetFieldValue(keyColumn, key))
        return -1;
    return key;
}

// Writes one shape and one table record for each row whose key names a readable shape. The caller
// must have made sure that the work copy and its open shapes exist. Columns that exist in the work
// table are copied from it by key; only the others take their values from the rows.
SqlExtractOutcome ShapeOutput(platform::CADORecordset& rows, int keyColumn, const SqlExtractRequest& request,
                              toolcommon::JobReporter& reporter)
{
    const std::string& resultPath = request.resultPath;
    toolcommon::MakeOutputFolder(resultPath);
    // Declining the question and failing to remove an old file both end here, before anything new
    // is written.
    if (!ConfirmReplaceResult(resultPath, request.sourcePath, request.work->path, reporter)) {
        Tell(reporter, "既存結果ファイル削除できません。ファイル書き込みできません。");
        return SqlExtractOutcome::Refused;
    }
    const std::string base = BaseOf(resultPath);
    DBFHandle work = request.work->dbf;
    std::vector<ColumnField> columns = DescribeColumns(rows, true);
    const platform::DbfEncoding encoding = ResultEncoding(rows, columns, work);
    toolcommon::CheckedShapeSet output;
    if (!output.Create(base + "shp", request.work->shapeType, nullptr, toolcommon::LanguageDriverOf(encoding))) {
        // The set is closed before its files are removed, also when it was only partly created.
        output.Close();
        TellUnwritten(reporter, "新規Shapeファイル作成できません。", base + "shp");
        return SqlExtractOutcome::Refused;
    }
    SHPHandle shapes = output.Shape();
    DBFHandle table = output.Table();
    const platform::DbfEncoding workEncoding = platform::DbfTextEncoding(work);
    for (ColumnField& column : columns) {
        // A column is matched to a work field by name without regard to case, and the first match
        // wins. The new field takes the native type, width and decimals of the work field in place
        // of what ChooseField found, so a date column, which would get no field there, is kept
        // here. Without a work table every column is treated as computed.
        for (int f = 0; work && f < DBFGetFieldCount(work); ++f) {
            char name[XBASE_FLDNAME_LEN_READ + 1] = {};
            int width = 0;
            int decimals = 0;
            DBFGetFieldInfo(work, f, name, &width, &decimals);
            if (QString::fromStdString(platform::DbfDisplayText(workEncoding, name))
                    .compare(QString::fromStdString(column.info.Name), Qt::CaseInsensitive)
                != 0)
                continue;
            column.copiedFrom = f;
            // The same text can need more bytes in the output's encoding, as when CP932 becomes
            // UTF-8, so the width of text fields is adapted.
            if (DBFGetFieldInfo(work, f, nullptr, nullptr, nullptr) == FTString)
                width = toolcommon::ConvertedTextWidth(workEncoding, encoding, width);
            column.field = DBFAddNativeFieldType(table,
                                                 toolcommon::TableFieldName(workEncoding, encoding, name).c_str(),
                                                 DBFGetNativeFieldType(work, f), width, decimals);
            break;
        }
        // No work field has this name, so the statement computed or renamed the column.
        if (column.copiedFrom < 0 && column.type != FTInvalid)
            column.field = DBFAddField(table, FieldNameText(column.info.Name, encoding).c_str(), column.type,
                                       column.width, column.decimals);
    }

    // Fields copied from a work table of the output's encoding go over as
    // their bytes, one record read per row instead of a parse and a
    // formatted write per value.
    const bool rawCopy = work && workEncoding == encoding;
    std::vector<char> value;
    int record = 0;
    int skipped = 0;
    bool written = true;
    // Shapes that do not read, or are of another type than the file (which
    // the Shape writer would abort on), are left out and named at the end.
    toolcommon::SourceRecords sourceShapes(request.sourcePath, request.work->shp, nullptr);
    for (rows.MoveFirst(); !rows.IsEOF(); rows.MoveNext()) {
        const int key = KeyValue(rows, keyColumn);
        // A key that names no shape would shift every later record against
        // its shape; such a row is left out and counted.
        if (key < 0 || key >= request.work->shapeCount) {
            ++skipped;
            continue;
        }
        platform::ShpObjectKeeper shape = sourceShapes.Read(key);
        if (!shape)
            continue;
        written = SHPWriteObject(shapes, -1, shape.get()) >= 0 && written;
        // The tuple lies in shapelib's own buffer for the current record and holds only until
        // another record of the work table is read. When it is null, the fields are copied one by
        // one below.
        const char* tuple = rawCopy ? DBFReadTuple(work, key) : nullptr;
        for (const ColumnField& column : columns) {
            if (column.field < 0)
                continue;
            if (column.copiedFrom >= 0 && tuple) {
                const int width = work->panFieldSize[column.copiedFrom];
                // The whole width is taken, padding included: a 5-byte field holding "AB" and
                // three blanks goes over as those 5 bytes. DBFWriteAttributeDirectly measures its
                // value as a C string, hence the zero added at the end.
                value.assign(tuple + work->panFieldOffset[column.copiedFrom], tuple + work->panFieldOffset[column.copiedFrom] + width);
                value.push_back('\0');
                written = DBFWriteAttributeDirectly(table, record, column.field, value.data()) && written;
            } else if (column.copiedFrom >= 0) {
                toolcommon::CopyFieldValue(work, key, column.copiedFrom, table, record, column.field);
            } else {
                written = WriteCell(rows, column, table, record, encoding) && written;
            }
        }
        // Reached only when a shape was written, so shape n and table record n stay a pair. With
        // keys 4, 999 and 7 in a file of 100 shapes, rows 4 and 7 become records 0 and 1.
        ++record;
        // After a failed write, on a full disk for example, the remaining rows would be read for
        // nothing.
        if (output.Failed())
            break;
    }
    // Close stands first so that it runs even when a write has already failed.
    written = output.Close() && written;
    // The selection lies where its source lies.
    std::error_code error;
    // The projection is taken from the source, since the work copy is made without a .prj. A
    // source that has none is no error, but a failed copy fails the whole result.
    const std::string sourcePrj = BaseOf(request.sourcePath) + "prj";
    if (written && fs::exists(PathOf(sourcePrj), error))
        written = fs::copy_file(PathOf(sourcePrj), PathOf(base + "prj"), fs::copy_options::overwrite_existing, error)
            && !error;
    if (!written || !toolcommon::WriteCodePageFile(base + "shp", toolcommon::CodePageOf(encoding))) {
        TellUnwritten(reporter, "新規Shapeファイル作成できません。", base + "shp");
        return SqlExtractOutcome::Refused;
    }
    QString done = sourceShapes.Skipped() > 0
        ? QStringLiteral("抽出処理を終えましたが、次の問題がありました。\n") + QString::fromStdString(sourceShapes.Problem())
        : QStringLiteral("抽出処理が終わり、ファイルへ書き込みました。");
    if (skipped > 0)
        done += QStringLiteral("\ngsidの値が図形を指さない%1行は書き込みませんでした。").arg(skipped);
    Tell(reporter, done);
    return SqlExtractOutcome::ShapeOutput;
}

// The work copy's table written in one pass: the source's header with the
// key field added (unless it has one spelled exactly "gsID"), then each
// record as it is with its number in the key, through one buffer. Adding
// the field through the table library would rewrite the table and then
// seek once per record.
bool WriteKeyedTable(const std::string& source, const std::string& target)
{
    // Twenty digits hold any record number, as the 32-bit count in the header needs ten at most.
    constexpr int kKeyWidth = 20;
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(source.c_str(), "rb"));
    if (!in)
        return false;
    unsigned char head[32];
    if (std::fread(head, 1, 32, in.get()) != 32)
        return false;
    // DBF headers store numbers with the low byte first; putting them together byte by byte works
    // on any host order and alignment.
    const auto u16 = [](const unsigned char* p) { return static_cast<std::size_t>(p[0] | (p[1] << 8)); };
    const std::uint32_t records = static_cast<std::uint32_t>(head[4]) | (static_cast<std::uint32_t>(head[5]) << 8)
        | (static_cast<std::uint32_t>(head[6]) << 16) | (static_cast<std::uint32_t>(head[7]) << 24);
    const std::size_t headerLength = u16(head + 8);
    const std::size_t recordLength = u16(head + 10);
    // The least a header can be is its 32 fixed bytes and the end mark.
    if (headerLength < 33 || recordLength < 1)
        return false;
    std::vector<unsigned char> header(headerLength);
    std::memcpy(header.data(), head, 32);
    if (std::fread(header.data() + 32, 1, headerLength - 32, in.get()) != headerLength - 32)
        return false;

    // The field descriptors up to their end mark, with where each field lies.
    std::size_t end = 32;
    // Byte 0 of each record is the deletion flag, so the first field starts at 1.
    std::size_t offset = 1;
    std::size_t keyOffset = 0;
    std::size_t keyWidth = 0;
    bool hasKey = false;
    // Stops at the end mark, or where a full descriptor of 32 bytes no longer fits into the
    // header.
    for (; end + 32 <= headerLength && header[end] != 0x0D; end += 32) {
        const unsigned char* field = header.data() + end;
        const bool number = field[11] == 'N' || field[11] == 'F';
        // In number fields byte 17 holds the decimals; in other fields it is taken as the high
        // byte of the width. A text field with 44 and 1 in these bytes is 44 + 256 = 300 wide.
        const std::size_t width = number ? field[16] : field[16] + static_cast<std::size_t>(field[17]) * 256;
        // The name has 11 bytes and may fill them without a closing zero.
        const std::string name(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), 11));
        // The first field of this exact spelling is used as the key, and its values are replaced
        // in the copy by the record numbers. A field spelled "GSID" does not count, so a gsID is
        // added beside it.
        if (!hasKey && name == "gsID") {
            if (width < 1)
                return false;
            hasKey = true;
            keyOffset = offset;
            keyWidth = width;
        }
        offset += width;
    }
    // The flag and the field widths must add up to the record length of the header: fields of 10
    // and 5 need 16. Otherwise the key would be written over other data.
    if (end >= headerLength || header[end] != 0x0D || offset != recordLength)
        return false;
    std::size_t outRecord = recordLength;
    if (!hasKey) {
        outRecord += kKeyWidth;
        // Both lengths are 16-bit numbers in the header, so a table that would outgrow 65535 bytes
        // in either is refused.
        if (outRecord > 0xFFFF || headerLength + 32 > 0xFFFF)
            return false;
        unsigned char field[32] = {};
        std::memcpy(field, "gsID", 4);
        field[11] = 'N';
        field[16] = kKeyWidth;
        // The descriptor goes in just before the end mark, and whatever follows the mark moves
        // back with it. With two fields a header of 97 bytes grows to 129.
        header.insert(header.begin() + static_cast<std::ptrdiff_t>(end), field, field + 32);
        header[8] = static_cast<unsigned char>(header.size() & 0xFF);
        header[9] = static_cast<unsigned char>(header.size() >> 8);
        header[10] = static_cast<unsigned char>(outRecord & 0xFF);
        header[11] = static_cast<unsigned char>(outRecord >> 8);
        // The new field is the last one, so it starts where the old record ended and no other
        // field moves.
        keyOffset = recordLength;
        keyWidth = kKeyWidth;
    }

    // The buffer outlives the file, whose close flushes it.
    std::vector<char> buffer(std::size_t(1) << 20);
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(target.c_str(), "wb"));
    if (!out)
        return false;
    std::setvbuf(out.get(), buffer.data(), _IOFBF, buffer.size());
    bool ok = std::fwrite(header.data(), 1, header.size(), out.get()) == header.size();
    // Records are read about 1 MiB at a time: 5242 of them at 200 bytes each. A record longer than
    // the batch size still gives a batch of one.
    const std::size_t batch = std::max<std::size_t>(1, (std::size_t(1) << 20) / recordLength);
    std::vector<char> rows(batch * recordLength);
    std::vector<char> row(outRecord);
    char number[32];
    // `done` is both the progress and the key. It counts from 0, as shapelib numbers shapes, so a
    // key can be used directly to read its shape.
    for (std::uint32_t done = 0; ok && done < records;) {
        const std::size_t want = std::min<std::size_t>(batch, records - done);
        // The file holds fewer records than its header names. The half-written target is removed
        // by the caller.
        if (std::fread(rows.data(), recordLength, want, in.get()) != want)
            return false;
        for (std::size_t r = 0; ok && r < want; ++r, ++done) {
            std::memcpy(row.data(), rows.data() + r * recordLength, recordLength);
            // The number is set to the right: with a width of 20, record 7 becomes 19 blanks and a
            // 7.
            std::snprintf(number, sizeof number, "%*u", static_cast<int>(keyWidth), done);
            // Matters for a key field the source brought along: one of width 3 holds records up to
            // 999, and record 1000 makes the copy fail instead of storing a cut number.
            if (std::strlen(number) > keyWidth)
                return false;
            std::memcpy(row.data() + keyOffset, number, keyWidth);
            ok = std::fwrite(row.data(), 1, outRecord, out.get()) == outRecord;
        }
    }
    // The byte 0x1A marks the end of a DBF file.
    ok = ok && std::fputc(0x1A, out.get()) != EOF;
    // Closing writes out the rest of the buffer, and a failure there counts. release() keeps the
    // pointer's deleter from closing the file a second time.
    ok = std::fclose(out.release()) == 0 && ok;
    return ok;
}

} // namespace

// Builds the starting statement for each kind of query. Field and table go in through
// QuoteIdentifier, the same form ReplaceField searches for, so the field of a template can be
// exchanged later.
std::string BuildSqlTemplate(SqlTemplate kind, const std::string& field, const std::string& table)
{
    const std::string f = platform::QuoteIdentifier(field);
    const std::string t = platform::QuoteIdentifier(table);
    switch (kind) {
    case SqlTemplate::CountSum:
        return "SELECT COUNT(" + f + ") As Cnt, SUM(" + f + ") As Sum FROM " + t + " ";
    case SqlTemplate::MaxMin:
        return "SELECT MAX(" + f + ") As Max, MIN(" + f + ") As Min FROM " + t + " ";
    case SqlTemplate::Group:
        return "SELECT " + f + ", COUNT(*) AS RecNo FROM " + t + " GROUP BY " + f + " ORDER BY " + f + " ";
    case SqlTemplate::Like:
        return "SELECT * FROM " + t + " WHERE " + f + " LIKE  '%東京%' ";
    case SqlTemplate::Between:
        return "SELECT * FROM " + t + " WHERE " + f + " BETWEEN 100 AND 200 ";
    // Groups values into classes of 1000 named by their lower end: 1234 falls into 1000, and -1500
    // into -2000, as FLOOR(-1.5) is -2.
    case SqlTemplate::Floor:
        // 1000.0: SQLite divides integers as integers (-1500 / 1000 is -1).
        return "SELECT FLOOR( " + f + " / 1000.0 ) * 1000 AS FloorFD, COUNT(*) AS RecNo FROM " + t
               + " GROUP BY FloorFD  ORDER BY FloorFD ";
    // Divides the range from the minimum to the rounded-up maximum by six for the class width
    // u_val. With values from 0 to 11.5 the maximum becomes 12 and the width 2; a 5 gives cx = 2
    // and is counted from 4 to 6. Classes lie on multiples of the width and do not start at the
    // minimum. The added 0.0001 lifts a whole maximum to the next number, so that the largest
    // value stays below the upper end.
    case SqlTemplate::Histogram:
        return "Select s3.x_from, s3.x_to, Count(*) As RecNo "
               "From (Select Ceil((s2.cx) * s2.u_val) As x_from, Ceil((s2.cx+1) * s2.u_val) As x_to "
               "From (Select s1.u_val, Floor("
               + f
               + " / s1.u_val) As cx "
                 "From (Select ((s0.max_val - s0.min_val) / s0.breaks ) As u_val "
                 "From (Select Ceil(Max("
               + f + ") + 0.0001)  As max_val, Min(" + f + ") As min_val, 6 As breaks From " + t + ") s0 ) s1, " + t
               + ") s2 ) s3 Group By s3.x_from, s3.x_to Order By s3.x_from ";
    case SqlTemplate::User:
        return "SELECT *  FROM " + t + " ";
    }
    return {};
}

// Changes the field in a statement the user may have edited. Only the quoted form of the old name
// is replaced; the bare name in other text stays as it is.
std::string ReplaceField(const std::string& sql, const std::string& previousField, const std::string& field)
{
    const std::string from = platform::QuoteIdentifier(previousField);
    const std::string to = platform::QuoteIdentifier(field);
    std::string result;
    std::size_t at = 0;
    // The search goes on behind each match in the old text, so a new name that contains the old
    // one is not replaced again.
    for (std::size_t found; (found = sql.find(from, at)) != std::string::npos; at = found + from.size())
        result += sql.substr(at, found - at) + to;
    return result + sql.substr(at);
}

// Returns the path of a new folder, or an empty string when none can be made. The temporary folder
// takes over when the user's data folder is unknown or cannot be created.
std::string MakePrivateWorkFolder()
{
    QString parent = platform::UserDataFolder();
    if (parent.isEmpty() || !QDir().mkpath(parent))
        parent = QDir::tempPath();
    std::string pattern = (fs::path(parent.toStdString()) / "Attrsieve-XXXXXX").string();
    // mkdtemp puts the unique name in place of the X's in this very string and creates the folder
    // for its owner alone, so two running copies of the program do not share work files.
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

// Returns the path of the copy's .shp, or an empty string when there is no copy to work with. The
// source is only read; the key goes into the copy's table.
std::string PrepareWorkCopy(const std::string& source, const std::string& workFolder,
                            toolcommon::JobReporter& reporter)
{
    if (source.empty() || !Exists(source))
        return {};
    const fs::path folder(workFolder);
    std::error_code error;
    // Compares the folders themselves and not their spelling, so links and relative paths are seen
    // through. A source in the work folder would have the same path as its copy and be overwritten
    // by it. A bare file name has no parent path and stands for the current folder.
    if (fs::equivalent(PathOf(source).parent_path().empty() ? fs::path(".") : PathOf(source).parent_path(),
                       folder, error)) {
        Tell(reporter, "作業フォルダーの中のファイルは元Shapeファイルにできません。別のファイルを選んでください。");
        return {};
    }
    // The key field added to the copy rewrites every record the header
    // names, so a table cut short would come back looking whole: it is
    // checked here, before there is a copy.
    {
        SAHooks hooks = platform::QuietShapeHooks();
        platform::ShpKeeper shapes(platform::OpenShape(source, "rb", &hooks));
        platform::DbfKeeper table(Exists(BaseOf(source) + "dbf") ? DBFOpenLL((BaseOf(source) + "dbf").c_str(), "rb", &hooks)
                                                                 : nullptr);
        if (!table) {
            Tell(reporter, QStringLiteral("「%1」の属性ファイル(.dbf)がないか開けないため、抽出できません。")
                               .arg(QString::fromStdString(BaseOf(source) + "dbf")));
            return {};
        }
        toolcommon::SourceRecords records(source, shapes.get(), table.get());
        // The answers are not used one by one: the pass is made for the count that Unreadable
        // gives afterwards.
        for (int record = 0; record < records.Count(); ++record)
            records.TableHolds(record);
        if (records.Unreadable() > 0) {
            Tell(reporter,
                QStringLiteral("「%1」の属性ファイル(.dbf)は %2 件のレコードのうち %3 件が欠けているため、抽出できません。")
                    .arg(QString::fromStdString(BaseOf(source) + "dbf"))
                    .arg(records.Count())
                    .arg(records.Unreadable()));
            return {};
        }
    }
    const std::string workPath = (folder / (PathOf(source).stem().string() + ".shp")).string();
    // The table first: a header that does not add up leaves no copy at all.
    if (!WriteKeyedTable(BaseOf(source) + "dbf", BaseOf(workPath) + "dbf")) {
        reporter.Message(QStringLiteral("変換元のファイルが準備できません"), kErrorCaption, MB_OK);
        // A table that failed halfway must not be taken for a finished copy.
        RemoveIfPresent(BaseOf(workPath) + "dbf");
        return {};
    }
    for (const char* extension : {"shp", "shx"}) {
        fs::copy_file(PathOf(BaseOf(source) + extension), PathOf(BaseOf(workPath) + extension),
                      fs::copy_options::overwrite_existing, error);
        if (error)
            reporter.Message(QStringLiteral("変換元のファイルが準備できません"), kErrorCaption, MB_OK);
    }
    // Without its encoding note the copy's texts would read in another code page.
    if (const std::string cpg = BaseOf(source) + "cpg"; Exists(cpg))
        fs::copy_file(PathOf(cpg), PathOf(BaseOf(workPath) + "cpg"), fs::copy_options::overwrite_existing, error);
    return workPath;
}

// An empty path means that no copy was made. Only a .shp that stays behind is reported; the other
// files may be missing anyway, the .cpg for one when the source had none.
void DeleteWorkFiles(const std::string& workPath, toolcommon::JobReporter& reporter)
{
    if (workPath.empty())
        return;
    if (!RemoveIfPresent(workPath))
        reporter.Message(QStringLiteral("ワークファイルが削除きません"), kErrorCaption, MB_OK);
    for (const char* extension : {"dbf", "shx", "qix", "cpg"})
        RemoveIfPresent(BaseOf(workPath) + extension);
}

// "a/roads.shp" proposes "a/roadsEx.shp", in the same folder as the source.
std::string ProposedResultPath(const std::string& source)
{
    const fs::path path(source);
    return (path.parent_path() / (path.stem().string() + "Ex.shp")).string();
}

// Clears the way for a new result; true means that writing may begin. An empty path has nothing to
// clear.
bool ConfirmReplaceResult(const std::string& resultPath, const std::string& sourcePath, const std::string& workPath,
                          toolcommon::JobReporter& reporter)
{
    if (resultPath.empty())
        return true;
    // Must come before any removal: if the result were the source or the work copy, the files
    // below would be the user's data or the rows' own source.
    if (SameSet(resultPath, sourcePath) || SameSet(resultPath, workPath)) {
        Tell(reporter, "結果保存ファイルが元Shapeファイルと同じです。別のファイル名を指定してください。");
        return false;
    }
    const std::string base = BaseOf(resultPath);
    // The .shp stands for the whole set, so the user is asked once and not for each file.
    if (Exists(base + "shp")) {
        if (reporter.Message(QStringLiteral("既存結果ファイルがあります、削除しますか"),
                             QStringLiteral("問い合わせメセージ"), MB_OKCANCEL)
            != IDOK)
            return false;
        if (!RemoveIfPresent(base + "shp")) {
            reporter.Message(QStringLiteral("抽出結果ファイルが削除きません"), kErrorCaption, MB_OK);
            return false;
        }
    }
    if (!RemoveIfPresent(base + "dbf")) {
        reporter.Message(QStringLiteral("抽出結果ファイルが削除きません"), kErrorCaption, MB_OK);
        return false;
    }
    // Leftovers of the old result would describe shapes that no longer exist. The .prj matters
    // most, because a new one is copied only when the source has one. A failure here does not stop
    // the output.
    for (const char* extension : {"shx", "qix", "prj"})
        RemoveIfPresent(base + extension);
    return true;
}

void ShowDatabaseErrors(platform::CADODatabase& database, toolcommon::JobReporter& reporter)
{
    for (const std::string& report : database.TakeErrorReports())
        reporter.Message(QString::fromStdString(report), {}, MB_OK | MB_ICONERROR);
}

// Checks the request from the cheapest test to the dearest, runs the statement, and lets the first
// row decide the kind of output. Every refusal is told to the user before it is returned, so the
// caller need not add a message.
SqlExtractOutcome RunSqlExtract(const SqlExtractRequest& request, toolcommon::JobReporter& reporter)
{
    if (request.sourcePath.empty()) {
        Tell(reporter, "ファイルが選択されません、継続処理できません。");
        return SqlExtractOutcome::Refused;
    }
    // A database that never opened was reported when it failed; its
    // statement would only add a second, technical report.
    if (!request.database || !request.database->IsOpen()) {
        Tell(reporter, "ADODBが空になります、継続処理できません。");
        return SqlExtractOutcome::Refused;
    }
    // Counted in UTF-16 units and not in bytes, so a Japanese character does not count three times
    // towards the ten.
    if (QString::fromStdString(request.sql).size() < 10) {
        Tell(reporter, "SQL文字列が正しくありません、継続処理できません。");
        return SqlExtractOutcome::Refused;
    }
    // The table output replaces the .dbf of the result's name: the source's
    // own table must never be that one.
    if (SameSet(request.resultPath, request.sourcePath)
        || (request.work && SameSet(request.resultPath, request.work->path))) {
        Tell(reporter, "結果保存ファイルが元Shapeファイルと同じです。別のファイル名を指定してください。");
        return SqlExtractOutcome::Refused;
    }
    platform::CADORecordset rows(request.database);
    // The query can end early because the watch asks for it or the memory limit is passed. Both
    // come back as a failure, and nothing has been written by then.
    if (!rows.OpenReadOnlyQuery(request.sql, request.watch, request.memoryLimit)) {
        ShowDatabaseErrors(*request.database, reporter);
        // The database's own reports come first; this adds the plain reason, so that a stop the
        // user asked for does not read as an error in the statement.
        switch (rows.GetStopReason()) {
        case platform::CADORecordset::StopReason::Requested:
            Tell(reporter, "SQL式の実行を中止しました。結果は保存していません。");
            break;
        case platform::CADORecordset::StopReason::MemoryLimit:
            Tell(reporter, "SQL式の実行に必要なメモリが上限を超えたため中止しました。結果は保存していません。");
            break;
        case platform::CADORecordset::StopReason::None:
            Tell(reporter, "SQL式或いはDBFファイルエラーがあります、継続処理できません。");
            break;
        }
        return SqlExtractOutcome::Refused;
    }
    if (!rows.IsEOF())
        rows.MoveFirst();
    // A column named gsid in any case is the key if the first row holds a number of 0 or more in
    // it; of several such columns the last one wins. Without rows the loop does not run, so an
    // empty selection ends as a table even if it names the key.
    int keyColumn = -1;
    for (int c = 0; c < rows.GetFieldCount() && !rows.IsEOF(); ++c) {
        platform::AdoFieldInfo info;
        rows.GetFieldInfo(c, &info);
        if (QString::fromStdString(info.Name).compare(QLatin1String("gsid"), Qt::CaseInsensitive) != 0)
            continue;
        if (KeyValue(rows, c) >= 0)
            keyColumn = c;
    }
    // A statement such as a COUNT returns no key, and its rows belong to no single shape: they go
    // to a table. The same happens without a work copy or without its open shapes.
    const SqlExtractOutcome outcome
        = keyColumn < 0 || !request.work || !request.work->shp
              ? TableOutput(rows, request.resultPath, request.work ? request.work->dbf : nullptr, reporter)
              : ShapeOutput(rows, keyColumn, request, reporter);
    // A value the rows could not give was written as empty: its report is not dropped.
    ShowDatabaseErrors(*request.database, reporter);
    return outcome;
}

} // namespace attrsieve
