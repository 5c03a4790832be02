/*
 * Turns CSV text into a Shape file with its dBASE table. Text is cut into records, in which a
 * quoted field may span lines, and records into items. ConvertCsvToShape checks the request and
 * clears the old output, then hands points to ConvertPoints, which makes one output per source,
 * and lines or polygons to ConvertGroups, which gathers vertex lines under header lines. Both open
 * the source before creating the output, because the table takes the source's encoding, and add
 * the fields before any record, because WriteAttributes needs the field indexes. Split and
 * QuoteScan apply the same quote rules and must change together.
 */
#include "tools/pointforge/pointforge_csv.h"

#include "platform/desktop/message_box.h"
#include "platform/system/handles.h"
#include "platform/system/number_text.h"
#include "tools/common/shape_files.h"
#include "tools/common/table_text.h"
#include "tools/common/tool_files.h"
#include "tools/pointforge/pointforge_shape_output.h"

#include <shapefil.h>

#include <QString>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace pointforge {

namespace {

bool IsPadding(char c)
{
    return c == ' ' || c == '\t';
}

// Blanks and tabs that are separators pad the others; the rest delimit
// fields one by one. A separator that is a quote turns quoting off.
std::vector<std::string> Split(std::string_view line, std::string_view separators)
{
    const auto isSeparator = [&](char c) { return separators.find(c) != std::string_view::npos; };
    // A blank or tab missing from the separator set is weak no longer: inside a field it is plain
    // data.
    const auto isWeak = [&](char c) { return IsPadding(c) && isSeparator(c); };
    const bool quoting = !isSeparator('"');
    std::vector<std::string> items;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n && isWeak(line[i]))
        ++i;
    // An empty line, or one of weak separators alone, gives no items at all, which
    // ConvertPointFile uses to skip it. Past this point i < n holds at the start of every round,
    // so line[i] can be read.
    if (i == n)
        return items;
    for (;;) {
        std::string field;
        if (quoting && line[i] == '"') {
            ++i;
            while (i < n) {
                if (line[i] == '"') {
                    // A doubled quote stands for one quote character: "a""b" in quotes yields a"b.
                    // A single one ends the quoted part.
                    if (i + 1 < n && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            // Text between the closing quote and the next separator is kept, so "ab"cd becomes
            // abcd.
            while (i < n && !isSeparator(line[i]))
                field += line[i++];
        } else {
            while (i < n && !isSeparator(line[i]))
                field += line[i++];
            // Padding is trimmed from unquoted fields alone; blanks inside quotes survive. With a
            // comma as the sole separator, " 12 " without quotes becomes "12".
            while (!field.empty() && IsPadding(field.back()))
                field.pop_back();
            std::size_t lead = 0;
            while (lead < field.size() && IsPadding(field[lead]))
                ++lead;
            field.erase(0, lead);
        }
        items.push_back(std::move(field));
        while (i < n && isWeak(line[i]))
            ++i;
        if (i == n)
            break;
        // At most one strong separator is consumed between two fields, together with the weak ones
        // around it. With comma and blank as separators, "a , b" gives two items, while "a,,b"
        // gives three, the middle one empty.
        if (!isWeak(line[i]) && isSeparator(line[i])) {
            ++i;
            while (i < n && isWeak(line[i]))
                ++i;
            // A strong separator at the end of the line still opens a last, empty field: "a,"
            // gives "a" and "".
            if (i == n) {
                items.emplace_back();
                break;
            }
        }
    }
    return items;
}

// Whether a quoted field is still open after `text`, scanned on from
// `state` by the rules Split follows, so a long quoted field costs one pass.
struct QuoteScan {
    bool inQuote = false;
    bool closing = false; // a quote inside a quoted field, maybe the first of ""
    // True at the start of a record and after a separator, the places where a quote can open a
    // quoted field. A quote further inside a field is ordinary text.
    bool atFieldStart = true;

    // Can be called piece by piece: the three flags carry over, so the caller feeds just the new
    // text and never the whole record again.
    void Feed(std::string_view text, std::string_view separators)
    {
        const auto isSeparator = [&](char c) { return separators.find(c) != std::string_view::npos; };
        const bool quoting = !isSeparator('"');
        for (const char c : text) {
            if (inQuote) {
                if (closing) {
                    closing = false;
                    // A second quote right after the first is an escaped quote, and the field
                    // stays open.
                    if (c == '"')
                        continue;
                    // The earlier quote really closed the field. This character lies outside it
                    // and falls through to the checks below, where a separator starts the next
                    // field.
                    inQuote = false;
                } else {
                    if (c == '"')
                        closing = true;
                    continue;
                }
            }
            if (atFieldStart && IsPadding(c) && isSeparator(c))
                continue;
            if (atFieldStart && quoting && c == '"') {
                inQuote = true;
                atFieldStart = false;
            } else {
                atFieldStart = isSeparator(c);
            }
        }
    }
    // A pending closing quote counts as closed, because the text ended before a second quote could
    // follow it.
    bool Open() const { return inQuote && !closing; }
};

// The leading number of an item; nullopt when it has none.
std::optional<double> ItemNumber(const std::string& item)
{
    const char* begin = item.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // strtod stops at the first character it cannot use, so "12abc" gives 12 and "abc" gives
    // nothing. Overflow returns infinity, and the words "inf" and "nan" parse too; the finite test
    // turns these away, since they are no position.
    if (end == begin || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double Coordinate(double value, CoordForm form)
{
    return form == CoordForm::Dms ? DmsToDegrees(value) : value;
}

enum class FieldType { Text, Double, Integer };

// Ignores case and surrounding blanks. An unknown type gives nullopt, which makes AddFields and
// DbfLimitProblem leave the row out.
std::optional<FieldType> TypeOf(const std::string& text)
{
    QString type = QString::fromStdString(text).trimmed();
    if (type.compare("Text", Qt::CaseInsensitive) == 0)
        return FieldType::Text;
    if (type.compare("Double", Qt::CaseInsensitive) == 0)
        return FieldType::Double;
    if (type.compare("Integer", Qt::CaseInsensitive) == 0)
        return FieldType::Integer;
    return std::nullopt;
}

// A grid row that became a field.
struct WrittenRow {
    int item = 0;  // 0-based item position
    int field = 0; // DBF field index
    FieldType type = FieldType::Text;
    int width = 30;
};

// Creates the table's columns and returns the link from item positions to DBF field indexes that
// WriteAttributes follows for each record.
std::vector<WrittenRow> AddFields(DBFHandle dbf, const std::vector<CsvFieldRow>& rows, platform::TextEncoding encoding)
{
    std::vector<WrittenRow> written;
    // Must be added first: WriteAttributes writes the record number to field 0.
    DBFAddField(dbf, "ID", FTInteger, 10, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CsvFieldRow& row = rows[i];
        const std::optional<FieldType> type = TypeOf(row.type);
        if (!row.checked || !type)
            continue;
        const std::string name = toolcommon::TableText(encoding, row.name, XBASE_FLDNAME_LEN_WRITE);
        WrittenRow w;
        // The position in the grid is the position in the CSV line, so a row left out still uses
        // up its place. With rows 0 and 2 checked and row 1 not, the fields take items 0 and 2.
        w.item = static_cast<int>(i);
        w.type = *type;
        int field = -1;
        switch (*type) {
        case FieldType::Text:
            // Any width is forced into 1 to 254: a typed 300 becomes 254. DbfLimitProblem repeats
            // this clamp and the fixed widths 20 and 10 below, so a change here has to be made
            // there as well.
            w.width = std::clamp(platform::LeadingInteger(row.width), 1, 254);
            field = DBFAddField(dbf, name.c_str(), FTString, w.width, 0);
            break;
        case FieldType::Double:
            field = DBFAddField(dbf, name.c_str(), FTDouble, 20, 11);
            break;
        case FieldType::Integer:
            field = DBFAddField(dbf, name.c_str(), FTInteger, 10, 0);
            break;
        }
        // DBFAddField returns -1 when it cannot add the field. The row is then dropped, so no
        // record writes to an invalid index.
        if (field < 0)
            continue;
        w.field = field;
        written.push_back(w);
    }
    return written;
}

void WriteAttributes(DBFHandle dbf, int record, const std::vector<WrittenRow>& written,
                     const std::vector<std::string>& items, platform::TextEncoding encoding)
{
    // The ID counts from 1 while records count from 0, so record 0 gets ID 1.
    DBFWriteIntegerAttribute(dbf, record, 0, record + 1);
    for (const WrittenRow& w : written) {
        // A line shorter than the header leaves its missing fields NULL instead of reading past
        // the items.
        if (w.item >= static_cast<int>(items.size())) {
            DBFWriteNULLAttribute(dbf, record, w.field);
            continue;
        }
        const std::string& item = items[w.item];
        switch (w.type) {
        case FieldType::Text:
            DBFWriteStringAttribute(dbf, record, w.field,
                                    platform::CutText(encoding, item, static_cast<std::size_t>(w.width)).c_str());
            break;
        case FieldType::Double:
            DBFWriteDoubleAttribute(dbf, record, w.field, platform::LeadingDecimal(item));
            break;
        case FieldType::Integer:
            DBFWriteIntegerAttribute(dbf, record, w.field, platform::LeadingInteger(item));
            break;
        }
    }
}

void WriteShape(SHPHandle shp, int type, const std::vector<double>& xs, const std::vector<double>& ys)
{
    // Without vertices a null shape is written, so the shape still takes up an index and the
    // following shapes keep the same numbers as their table records.
    SHPObject* object = xs.empty()
        ? SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)
        : SHPCreateSimpleObject(type, static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr);
    // Puts the ring's vertices into the direction the Shape format expects, whichever way the CSV
    // listed them.
    if (type == SHPT_POLYGON && !xs.empty())
        SHPRewindObject(shp, object);
    // Index -1 appends the shape, so calls must come in record order.
    SHPWriteObject(shp, -1, object);
    SHPDestroyObject(object);
}

// Unreadable means that the source failed and the user has been told. Stopped covers a cancelled
// run and an output that could not be created or finished.
enum class FileResult { Done, Unreadable, Stopped };

void TellUnreadable(toolcommon::JobReporter& reporter, const CsvFile& file)
{
    reporter.Message(file.UnreadableMessage(), QString(), MB_OK);
}

// Converts one source to one target. nullShapes is added to, not reset, so the caller gets the
// total over all its files.
FileResult ConvertPointFile(const CsvToShapeRequest& request, const std::string& itemSeparators,
                            const std::string& source, const std::string& target,
                            toolcommon::JobReporter& reporter, int& nullShapes)
{
    ForwardProgress progress(reporter);
    progress.Reset();
    CsvFile file(source, itemSeparators);
    std::string line;
    // The first record is the header.
    if (!file.Open() || (!file.Next(line) && file.Failed())) {
        // Reached when the file does not open or reading its header fails. A file that is merely
        // empty passes and produces a table without records.
        TellUnreadable(reporter, file);
        return FileResult::Unreadable;
    }
    // The table is written in the encoding the file was read in.
    ShapePairOutput output;
    if (!output.Create(reporter, target, SHPT_POINT, file.Encoding()))
        return FileResult::Stopped;
    const std::vector<WrittenRow> written = AddFields(output.Dbf(), request.fields, file.Encoding());
    int record = 0;
    while (file.Next(line)) {
        if (reporter.CancelRequested())
            return FileResult::Stopped;
        const std::vector<std::string> items = Split(line, itemSeparators);
        // A blank line writes neither shape nor record and does not advance the record number.
        if (!items.empty()) {
            std::optional<double> x;
            std::optional<double> y;
            // The index is tested against this line's own item count, since lines may be shorter
            // than the header. A missing or unreadable number leaves the value unset.
            if (request.xIndex >= 0 && request.xIndex < static_cast<int>(items.size()))
                x = ItemNumber(items[request.xIndex]);
            if (request.yIndex >= 0 && request.yIndex < static_cast<int>(items.size()))
                y = ItemNumber(items[request.yIndex]);
            std::vector<double> xs;
            std::vector<double> ys;
            // Half a position is no position: unless both numbers were read, the row gets a null
            // shape but keeps its attributes, and it is counted for the closing message.
            if (x && y) {
                xs.push_back(Coordinate(*x, request.form));
                ys.push_back(Coordinate(*y, request.form));
            } else {
                ++nullShapes;
            }
            // Shape and record are written in the same round under one number; skipping either
            // would shift all later rows against each other.
            WriteShape(output.Shp(), SHPT_POINT, xs, ys);
            WriteAttributes(output.Dbf(), record, written, items, file.Encoding());
            ++record;
        }
        progress.Set(file.Fraction(), 1.0);
    }
    // The loop also ends on a read error. Finish comes first, then the partial set is deleted, so
    // a cut-off conversion is not left behind looking complete.
    if (file.Failed()) {
        output.Finish(reporter);
        toolcommon::DeleteShapeFileSet(target);
        TellUnreadable(reporter, file);
        return FileResult::Unreadable;
    }
    if (!output.Finish(reporter))
        return FileResult::Stopped;
    return FileResult::Done;
}

// The target of a source found below the input folder: the same place below
// the output folder, with the extension "shp".
std::string MirroredTarget(const std::string& inputFolder, const std::string& outputFolder, const std::string& source)
{
    // With input folder "in/", output folder "out" and source "in/a/b.csv", the relative part is
    // "a/b.csv" and the result "out/a/b.shp".
    std::string relative = source.substr(std::min(source.size(), inputFolder.size()));
    while (!relative.empty() && (relative.front() == '/' || relative.front() == '\\'))
        relative.erase(0, 1);
    std::string target = outputFolder;
    if (!target.empty() && target.back() != '/' && target.back() != '\\')
        target += '/';
    target += relative;
    // Replaces exactly the last three characters, so the source name must end in a three-letter
    // extension, as the "csv" search ensures.
    return target.substr(0, target.size() - 3) + "shp";
}

// Builds a list of source and target pairs first, one pair for a single file or one per CSV found
// below a folder, and then converts them in turn. The first failure ends the run; targets finished
// before it stay.
bool ConvertPoints(const CsvToShapeRequest& request, const std::string& itemSeparators,
                   toolcommon::JobReporter& reporter)
{
    std::error_code error;
    const bool folderMode = std::filesystem::is_directory(request.inputPath, error);
    std::vector<std::pair<std::string, std::string>> jobs; // source, target
    if (folderMode) {
        std::string folder = request.inputPath;
        // back() needs a non-empty path, which ConvertCsvToShape has checked.
        if (folder.back() != '/' && folder.back() != '\\')
            folder += '/';
        std::vector<FilePathEntry> files;
        CollectFilesByExtension(folder + "*.*", "csv", files);
        for (const FilePathEntry& file : files)
            jobs.emplace_back(file.path, MirroredTarget(folder, request.outputPath, file.path));
    } else {
        if (!std::filesystem::exists(request.inputPath, error)) {
            reporter.Message(QStringLiteral("元ファイルが設定されません!"), QStringLiteral("エラーメセージ"), MB_OK);
            return false;
        }
        jobs.emplace_back(request.inputPath, request.outputPath);
    }
    const int n = static_cast<int>(jobs.size());
    if (n == 0) {
        // Nothing written is no success.
        reporter.Message(QStringLiteral("フォルダーにcsvファイルがありません。\n") + QString::fromStdString(request.inputPath),
                         QString(), MB_OK);
        return false;
    }
    int nullShapes = 0;
    for (int k = 0; k < n; ++k) {
        const auto& [source, target] = jobs[k];
        reporter.SetText(IDC_STATUS, QString("%1/%2").arg(k + 1).arg(n));
        // For a single file the caller has already done these steps. The order matters: nothing of
        // the old set is deleted before the source check has passed and the user has agreed.
        if (folderMode) {
            if (RefuseSourceAsOutput(reporter, target, {source}) || !ConfirmReplace(reporter, target))
                return false;
            toolcommon::DeleteShapeFileSet(target);
            toolcommon::MakeOutputFolder(target);
        }
        const FileResult result = ConvertPointFile(request, itemSeparators, source, target, reporter, nullShapes);
        if (result == FileResult::Unreadable)
            return false;
        if (result == FileResult::Stopped)
            return false;
    }
    // The files are kept, but the run counts as failed, so a caller that looks at the result alone
    // notices the unread positions.
    if (nullShapes > 0) {
        Inform(reporter, NullShapeProblem(nullShapes).c_str());
        return false;
    }
    Inform(reporter, kCompletedText);
    return true;
}

// Reads one file in which a header line opens a group and the lines after it are vertices. A
// feature can be written only when its group ends, at the next header or the end of the file, so
// vertices collect in xs and ys until flush writes and clears them.
bool ConvertGroups(const CsvToShapeRequest& request, const std::string& itemSeparators,
                   toolcommon::JobReporter& reporter)
{
    ForwardProgress progress(reporter);
    progress.Reset();
    CsvFile file(request.inputPath, itemSeparators);
    if (!file.Open()) {
        TellUnreadable(reporter, file);
        return false;
    }
    const int type = request.kind == ShapeKind::Polygon ? SHPT_POLYGON : SHPT_ARC;
    ShapePairOutput output;
    if (!output.Create(reporter, request.outputPath, type, file.Encoding()))
        return false;
    const std::vector<WrittenRow> written = AddFields(output.Dbf(), request.fields, file.Encoding());
    // Vertex lines hold the coordinates in their first two items, so of the two indexes only their
    // order matters here. With xIndex 1 and yIndex 0, the line "35.5,139.7" gives x 139.7 and y
    // 35.5.
    const bool swap = request.xIndex > request.yIndex;
    std::vector<double> xs;
    std::vector<double> ys;
    std::optional<std::vector<std::string>> group; // the open group's items
    int features = 0;
    // A feature and its record are written together, so the two files never
    // disagree; a group without vertices still gets its (null) shape.
    const auto flush = [&](bool trailing) {
        // Neither a header nor a vertex has been read, as in an empty file, so there is no feature
        // to write.
        if (!group && xs.empty())
            return;
        // A header that ends the file without vertices makes no feature if others were written
        // before it. As the sole header it still gets a null shape.
        if (trailing && group && xs.empty() && features > 0)
            return;
        // A polygon ring has to end on its first vertex, so an open one is closed here: three
        // distinct corners become four points.
        if (type == SHPT_POLYGON && !xs.empty() && (xs.front() != xs.back() || ys.front() != ys.back())) {
            xs.push_back(xs.front());
            ys.push_back(ys.front());
        }
        WriteShape(output.Shp(), type, xs, ys);
        // Vertices in a file without any header have no attributes; the empty list sets every
        // field but the ID to NULL.
        WriteAttributes(output.Dbf(), features, written, group ? *group : std::vector<std::string>(),
                        file.Encoding());
        ++features;
        xs.clear();
        ys.clear();
    };
    std::string line;
    while (file.Next(line)) {
        if (reporter.CancelRequested())
            return false;
        progress.Set(file.Fraction(), 1.0);
        if (!line.empty() && request.groupSeparators.find(line.front()) != std::string::npos) {
            if (group)
                flush(false);
            // The header's items are kept until the group ends and become the attributes of its
            // feature.
            group = Split(line, itemSeparators);
            continue;
        }
        const std::vector<std::string> items = Split(line, itemSeparators);
        // A line with fewer than two items cannot be a vertex and is passed over without ending
        // the group.
        if (items.size() < 2)
            continue;
        const double a = Coordinate(platform::LeadingDecimal(items[0]), request.form);
        const double b = Coordinate(platform::LeadingDecimal(items[1]), request.form);
        xs.push_back(swap ? b : a);
        ys.push_back(swap ? a : b);
    }
    // The last group has no header after it to trigger its writing.
    flush(true);
    if (file.Failed()) {
        output.Finish(reporter);
        toolcommon::DeleteShapeFileSet(request.outputPath);
        TellUnreadable(reporter, file);
        return false;
    }
    if (!output.Finish(reporter))
        return false;
    Inform(reporter, kCompletedText);
    return true;
}

} // namespace

// Turns escapes typed as two characters, a backslash and a letter or quote, into the single
// character they name. Other backslashes stay as they are.
std::string ReplaceSeparatorEscapes(std::string text)
{
    static const std::pair<const char*, char> escapes[] = {
        {"\\t", '\t'}, {"\\r", '\r'}, {"\\n", '\n'}, {"\\\"", '"'}, {"\\'", '\''},
    };
    for (const auto& [sequence, character] : escapes) {
        std::size_t at = 0;
        while ((at = text.find(sequence, at)) != std::string::npos) {
            text.replace(at, 2, 1, character);
            ++at;
        }
    }
    return text;
}

std::vector<std::string> SplitCsvItems(std::string_view line, std::string_view separators)
{
    return Split(line, separators);
}

// Keeps a reference to the stream, which must outlive the reader; the separators are its own copy.
CsvRecordReader::CsvRecordReader(std::istream& in, std::string separators)
    : in_(in), separators_(std::move(separators))
{
}

bool CsvRecordReader::NextLine(std::string& line)
{
    if (!std::getline(in_, line))
        return false;
    // Counted before the mark and the carriage return are removed, so the sum follows bytes in the
    // file. The 1 is the line feed getline dropped; a last line without one makes the sum too
    // large by 1, which CsvFile::Fraction caps.
    consumed_ += line.size() + 1;
    if (first_) {
        first_ = false;
        if (line.starts_with(platform::kUtf8Mark))
            line.erase(0, platform::kUtf8Mark.size());
    }
    // The file is opened in binary mode, so CRLF line ends arrive with their carriage return;
    // without this it would stick to the last item.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

bool CsvRecordReader::Next(std::string& record)
{
    std::string line;
    if (!NextLine(line))
        return false;
    QuoteScan scan;
    record = std::move(line);
    scan.Feed(record, separators_);
    // A quote left open at the end closes there.
    while (scan.Open() && NextLine(line)) {
        record += '\n';
        scan.Feed("\n", separators_);
        record += line;
        scan.Feed(line, separators_);
    }
    return true;
}

std::vector<std::string> SplitCsvRecords(std::string_view text, std::string_view separators)
{
    std::istringstream in{std::string(text)};
    CsvRecordReader reader(in, std::string(separators));
    std::vector<std::string> records;
    std::string record;
    while (reader.Next(record))
        records.push_back(std::move(record));
    return records;
}

CsvFile::CsvFile(const std::string& path, std::string separators)
    : file_(path, std::ios::binary), reader_(file_, std::move(separators)), path_(path)
{
    // errno has to be saved here, before the detection and size calls below can overwrite it.
    openError_ = file_.is_open() ? 0 : errno;
    const platform::DetectedTextEncoding detected = platform::DetectFileTextEncoding(path);
    encoding_ = detected.encoding;
    std::error_code error;
    size_ = std::filesystem::file_size(path, error);
    // All three must succeed; otherwise Next returns false from the start, even if the stream
    // itself opened.
    open_ = file_.is_open() && detected.readable && !error;
}

QString CsvFile::UnreadableMessage() const
{
    QString text = QString::fromUtf8(kCsvUnreadableText) + '\n' + QString::fromStdString(path_);
    std::error_code error;
    // Tested before the error codes, because opening a folder for reading can succeed on some
    // systems and would leave openError_ at 0.
    if (std::filesystem::is_directory(path_, error))
        return text + QStringLiteral("\n原因: ファイルではなくフォルダーです。");
    if (openError_ == ENOENT || openError_ == ENOTDIR)
        return text + QStringLiteral("\n原因: ファイルがありません。");
    if (openError_ == EACCES || openError_ == EPERM)
        return text + QStringLiteral("\n原因: 読み取りが許可されていないファイルです。");
    if (openError_ != 0)
        return text + QStringLiteral("\n原因: ファイルを開けません。");
    // The file opened, so the fault came later, in detecting the encoding, taking the size or
    // reading.
    if (!open_ || file_.bad())
        return text + QStringLiteral("\n原因: 読み込み中にエラーが発生しました。");
    return text;
}

bool CsvFile::Next(std::string& record)
{
    return open_ && reader_.Next(record);
}

double CsvFile::Fraction() const
{
    // An empty file counts as fully read, which also avoids dividing by zero.
    return size_ > 0 ? std::min(1.0, static_cast<double>(reader_.Consumed()) / static_cast<double>(size_)) : 1.0;
}

bool ReadCsvFirstLine(const std::string& path, const std::string& groupSeparators,
                      const std::string& itemSeparators, CsvFirstLine& first)
{
    const std::string separators = ReplaceSeparatorEscapes(itemSeparators);
    CsvFile file(path, separators);
    if (!file.Open())
        return false;
    // Cleared only once the file is open, so a file that cannot be opened leaves the caller's data
    // untouched.
    first = {};
    first.encoding = file.Encoding();
    std::string line;
    // An empty file is a success without items; just a read error returns false.
    if (!file.Next(line))
        return !file.Failed();
    first.groupForm = !groupSeparators.empty() && !line.empty() && line.front() == groupSeparators.front();
    for (const std::string& item : Split(line, separators))
        first.items.push_back(platform::DisplayText(first.encoding, item));
    return true;
}

// Adds up the table AddFields would create and returns an empty string when it fits, otherwise the
// message to show.
std::string DbfLimitProblem(const std::vector<CsvFieldRow>& rows)
{
    // The ID field comes first; the header's length and the record's are 16-bit.
    std::size_t fields = 1;
    // One byte for the deletion flag before every dBASE record and ten for the ID. A Text field of
    // width 30 and a Double make it 1 + 10 + 30 + 20 = 61 bytes in 3 fields.
    std::size_t recordLength = 1 + 10;
    for (const CsvFieldRow& row : rows) {
        const std::optional<FieldType> type = TypeOf(row.type);
        if (!row.checked || !type)
            continue;
        ++fields;
        if (*type == FieldType::Text)
            recordLength += static_cast<std::size_t>(std::clamp(platform::LeadingInteger(row.width), 1, 254));
        else
            recordLength += *type == FieldType::Double ? 20 : 10;
    }
    if (fields <= kDbfMaxFields && recordLength <= kDbfMaxRecordLength)
        return {};
    return "DBFファイルに書けるフィールドは" + std::to_string(kDbfMaxFields) + "個(IDを含む)、レコード長は" +
           std::to_string(kDbfMaxRecordLength) + "バイトまでです。この設定ではフィールドが" + std::to_string(fields) +
           "個、レコード長が" + std::to_string(recordLength) + "バイトになります。";
}

std::string NullShapeProblem(int rows)
{
    return "Shapeファイルを作成しましたが、位置が読めない" + std::to_string(rows) + "行は空の図形になりました。";
}

// Every check that can turn the request down runs before the old output is deleted, so a refused
// job or a No leaves existing files alone.
bool ConvertCsvToShape(const CsvToShapeRequest& request, toolcommon::JobReporter& reporter)
{
    if (request.inputPath.empty() || request.outputPath.empty()) {
        Inform(reporter, kNoPathsText);
        return false;
    }
    if (const std::string problem = DbfLimitProblem(request.fields); !problem.empty()) {
        Inform(reporter, problem.c_str());
        return false;
    }
    std::error_code error;
    // Folders are accepted for points alone; for lines and polygons the input path is always taken
    // as a file.
    const bool folderMode = request.kind == ShapeKind::Point && std::filesystem::is_directory(request.inputPath, error);
    // In folder mode each target is asked about on its own: the output
    // folder is not a Shape set and nothing named after it is deleted.
    if (!folderMode) {
        if (RefuseSourceAsOutput(reporter, request.outputPath, {request.inputPath}))
            return false;
        if (!ConfirmReplace(reporter, request.outputPath))
            return false;
        toolcommon::DeleteShapeFileSet(request.outputPath);
    }
    const std::string itemSeparators = ReplaceSeparatorEscapes(request.itemSeparators);
    if (request.kind == ShapeKind::Point)
        return ConvertPoints(request, itemSeparators, reporter);
    return ConvertGroups(request, itemSeparators, reporter);
}

} // namespace pointforge
