#include "tools/gmlharvest/gml_feature_converter.h"

#include "platform/formats/dbf_code_page.h"
#include "platform/formats/shape_index.h"
#include "platform/formats/shape_open.h"
#include "platform/formats/shape_write_check.h"
#include "platform/system/handles.h"
#include "platform/system/text_codec.h"
#include "tools/common/shape_files.h"
#include "tools/common/table_text.h"
#include "tools/common/tool_outputs.h"
#include "tools/gmlharvest/gml_xml_reader.h"

#include <shapefil.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace gmlharvest {
namespace {

constexpr std::string_view kPos = "pos";
constexpr std::string_view kPosList = "posList";
constexpr std::string_view kFid = "fid";
// Values are cut to their fields' widths; a longer text is kept only this far.
constexpr std::size_t kMaxValueText = 1 << 16;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view SkipBlanks(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    return text.substr(at);
}

// The decimal integer the text begins with, whatever the locale; no digits
// give 0, and values beyond 32 bits stop at its bounds.
int ReadInteger(std::string_view text)
{
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

// Reads a floating-point number at the start of *text (blanks skipped), in
// the C locale, and moves *text past it. False when none stands there.
bool ReadNumber(std::string_view* text, double* value)
{
    std::string_view rest = SkipBlanks(*text);
    if (!rest.empty() && rest.front() == '+')
        rest.remove_prefix(1);
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), *value);
    if (error != std::errc())
        return false;
    text->remove_prefix(end - text->data());
    return true;
}

double ReadDecimal(std::string_view text)
{
    double value = 0.0;
    return ReadNumber(&text, &value) ? value : 0.0;
}

// A coordinate line: latitude, then longitude.
bool ReadPair(std::string_view text, double* latitude, double* longitude)
{
    return ReadNumber(&text, latitude) && ReadNumber(&text, longitude);
}

struct FieldValue {
    std::string text;
    double number = 0.0;
};

struct Feature {
    std::string id;
    std::string fid;
    std::vector<FieldValue> values; // one per schema field
    std::vector<double> latitudes;
    std::vector<double> longitudes;
    std::vector<int> ringStarts;
    bool hasPosition = false;
    double latitude = 0.0;
    double longitude = 0.0;

    void Reset(const std::vector<GmlField>& schema)
    {
        id.clear();
        fid.clear();
        values.resize(schema.size());
        for (std::size_t i = 0; i < schema.size(); ++i) {
            values[i].text.clear();
            values[i].number = schema[i].reset;
        }
        latitudes.clear();
        longitudes.clear();
        ringStarts.clear();
        hasPosition = false;
        latitude = longitude = 0.0;
    }
};

int SlotOf(const GmlMemberInfo& info, GmlValue value)
{
    for (std::size_t i = 0; i < info.schema.size(); ++i)
        if (info.schema[i].value == value)
            return static_cast<int>(i);
    return -1;
}

// A marker's element name: "<lfSpanFr gml:id=\"" gives "lfSpanFr".
std::string ElementOf(std::string_view tag)
{
    tag.remove_prefix(1);
    return std::string(tag.substr(0, tag.find_first_of(" >")));
}

class Scanner {
public:
    explicit Scanner(const GmlMemberInfo& info) : m_info(info)
    {
        for (const GmlMarker& marker : info.markers) {
            const int slot = SlotOf(info, marker.value);
            if (slot < 0)
                throw std::logic_error("GML marker without a field");
            m_markerSlots.push_back(slot);
            m_elements.push_back(ElementOf(marker.test));
            // A date's text stands in a GML element inside its marker's.
            std::string inner = std::string_view(marker.from) != marker.test ? ElementOf(marker.from) : std::string();
            if (inner.rfind("gml:", 0) == 0)
                inner.erase(0, 4);
            m_inner.push_back(std::move(inner));
        }
        m_vis = SlotOf(info, GmlValue::Vis);
        m_type = SlotOf(info, GmlValue::Type);
        m_alti = SlotOf(info, GmlValue::Alti);
    }

    const GmlMemberInfo& m_info;
    std::vector<int> m_markerSlots;
    std::vector<std::string> m_elements;
    std::vector<std::string> m_inner;
    int m_vis = -1;
    int m_type = -1;
    int m_alti = -1;

    // The first marker of the element; -1 for none.
    int MarkerOf(std::string_view element) const
    {
        for (std::size_t m = 0; m < m_elements.size(); ++m)
            if (m_elements[m] == element)
                return static_cast<int>(m);
        return -1;
    }

    bool Passes(const Feature& feature) const
    {
        static const std::string hidden = "非表示";
        static const std::string shown = "表示";
        static const std::string ropeway = "索道";
        const std::string empty;
        const std::string& vis = m_vis >= 0 ? feature.values[m_vis].text : empty;
        const bool isRopeway = m_type >= 0 && feature.values[m_type].text == ropeway;
        switch (m_info.filter) {
        case GmlFilter::Always:
            return true;
        case GmlFilter::NotHidden:
            return vis != hidden;
        case GmlFilter::Hidden:
            return vis == hidden;
        case GmlFilter::ShownNotRopeway:
            return vis != hidden && !isRopeway;
        case GmlFilter::HiddenNotRopeway:
            return vis == hidden && !isRopeway;
        case GmlFilter::ShownRopeway:
            return vis == shown && isRopeway;
        case GmlFilter::Hundreds: {
            const int alti = m_alti >= 0 ? static_cast<int>(feature.values[m_alti].number) : 0;
            return alti != 0 && alti % 100 == 0;
        }
        }
        return false;
    }

    void SetValue(std::size_t markerIndex, std::string text, Feature* feature) const
    {
        const int slot = m_markerSlots[markerIndex];
        FieldValue& value = feature->values[slot];
        switch (m_info.schema[slot].reading) {
        case GmlReading::Copied:
        case GmlReading::Converted:
            value.text = std::move(text);
            break;
        case GmlReading::Integer:
            value.number = ReadInteger(text);
            break;
        case GmlReading::Decimal:
            value.number = ReadDecimal(text);
            break;
        }
    }
};

// The bytes of a file that an append changes in place: its header, and its
// last bytes (the table's end mark, which the first new record overwrites).
// Everything else an append adds lies past the recorded size.
struct FileBefore {
    std::string path;
    std::uintmax_t size = 0;
    std::string head;
    std::string tail;

    bool Record(const std::string& file, std::size_t headBytes)
    {
        path = file;
        std::ifstream in(file, std::ios::binary);
        std::error_code error;
        size = std::filesystem::file_size(file, error);
        if (!in || error)
            return false;
        head.assign(static_cast<std::size_t>(std::min<std::uintmax_t>(headBytes, size)), '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        tail.assign(static_cast<std::size_t>(std::min<std::uintmax_t>(16, size)), '\0');
        in.seekg(static_cast<std::streamoff>(size - tail.size()));
        in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
        return static_cast<bool>(in);
    }

    // Cutting and overwriting in place need no new room on a full disk.
    bool Restore() const
    {
        std::error_code error;
        std::filesystem::resize_file(path, size, error);
        if (error)
            return false;
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.write(head.data(), static_cast<std::streamsize>(head.size()));
        file.seekp(static_cast<std::streamoff>(size - tail.size()));
        file.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        file.close();
        return !file.fail();
    }
};

// A file's whole bytes, or that it was not there.
struct FileCopy {
    bool existed = false;
    std::string bytes;

    bool Read(const std::string& file)
    {
        std::error_code error;
        existed = std::filesystem::exists(file, error);
        if (!existed)
            return !error;
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return false;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !in.bad();
    }

    bool Restore(const std::string& file) const
    {
        std::error_code error;
        if (!existed)
            return std::filesystem::remove(file, error) || !error;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        return !out.fail();
    }
};

struct Output {
    // Declared first, so that it outlives the handles it watches.
    platform::ShapeWriteCheck check;
    platform::ShpKeeper shp;
    platform::DbfKeeper dbf;
    std::string tablePath;
    platform::DbfEncoding encoding = platform::DbfEncoding::Cp932;
    std::vector<int> fields; // DBF field index of each schema field
    std::vector<int> widths; // and its width in the table
    bool appending = false;
    std::vector<FileBefore> before; // of the set appended to
    // The table and .cpg of the set appended to, kept aside once the table
    // was re-encoded: a failed append then puts these back.
    std::string tableKept;
    FileCopy codePageBefore;
    toolcommon::TextCuts* cuts = nullptr;

    void ReadWidths()
    {
        widths.clear();
        for (const int field : fields) {
            int width = 0;
            DBFGetFieldInfo(dbf.get(), field, nullptr, &width, nullptr);
            widths.push_back(width);
        }
    }

    // Rewrites the table in UTF-8 for a text the CP932 one cannot hold, and
    // goes on appending to it. False when that could not be done; Close
    // then undoes the run as for a failed write.
    bool BecomeUtf8(const std::string& shapePath)
    {
        dbf.reset();
        if (check.Failed())
            return false;
        const std::string codePage = platform::ShapeSiblingPath(tablePath, "cpg", platform::SiblingCase::Lower);
        if (appending) {
            // The table as it was before this run: the copy less what this
            // run added, its header and end mark put back.
            const std::string kept = tablePath + ".kept";
            std::error_code error;
            FileBefore original = before[2];
            original.path = kept;
            if (!codePageBefore.Read(codePage) ||
                !std::filesystem::copy_file(tablePath, kept, std::filesystem::copy_options::overwrite_existing,
                                            error) ||
                !original.Restore()) {
                std::filesystem::remove(kept, error);
                return false;
            }
            tableKept = kept;
        }
        if (!toolcommon::ReencodeTable(shapePath, platform::DbfEncoding::Utf8, cuts))
            return false;
        dbf.reset(DBFOpenLL(tablePath.c_str(), "rb+", check.Hooks()));
        if (!dbf)
            return false;
        encoding = platform::DbfEncoding::Utf8;
        ReadWidths();
        return true;
    }

    // Closes the set; false when any of its writes failed, with why in
    // `cause`. A failed append puts the set back as it was, a failed new
    // set is removed.
    bool Close(const std::string& shapePath, bool failed, QString* cause)
    {
        shp.reset();
        dbf.reset();
        std::error_code error;
        if (!failed && !check.Failed()) {
            if (!tableKept.empty())
                std::filesystem::remove(tableKept, error);
            return true;
        }
        // Asked first: removing the set frees the space that shows a full disk.
        *cause = toolcommon::WriteFailureCause(shapePath);
        if (appending) {
            for (std::size_t f = 0; f < before.size(); ++f)
                if (f != 2 || tableKept.empty())
                    before[f].Restore();
            if (!tableKept.empty()) {
                std::filesystem::rename(tableKept, tablePath, error);
                codePageBefore.Restore(platform::ShapeSiblingPath(tablePath, "cpg", platform::SiblingCase::Lower));
            }
        } else {
            toolcommon::DeleteShapeFileSet(shapePath);
        }
        return false;
    }
};

// The name a schema field has in a table of `encoding` (cut to ten bytes
// there), as UTF-8.
std::string StoredFieldName(const GmlField& field, platform::DbfEncoding encoding)
{
    std::string name;
    platform::DbfTextToUtf8(encoding, toolcommon::TableFieldName(platform::DbfEncoding::Utf8, encoding, field.name),
                            name);
    return name;
}

QString Native(const std::string& path)
{
    return QString::fromStdString(path);
}

bool OpenOutput(const GmlMemberInfo& info, const std::string& shapePath, Output* out, QString* error)
{
    SAHooks& hooks = *out->check.Hooks();
    std::error_code ec;
    if (std::filesystem::exists(shapePath, ec)) {
        out->appending = true;
        out->shp.reset(platform::OpenShape(shapePath, "rb+", &hooks));
        if (!out->shp) {
            *error = QStringLiteral("シェープファイル %1 を開けません。").arg(Native(shapePath));
            return false;
        }
        const std::vector<std::string> tables = platform::FindShapeSiblings(shapePath, "dbf");
        if (tables.empty()) {
            *error = QStringLiteral("シェープファイル %1 の属性ファイル(.dbf)がありません。").arg(Native(shapePath));
            return false;
        }
        out->tablePath = tables.front();
        out->dbf.reset(DBFOpenLL(out->tablePath.c_str(), "rb+", &hooks));
        if (!out->dbf) {
            *error = QStringLiteral("属性ファイル %1 を開けません。").arg(Native(tables.front()));
            return false;
        }
        // Records of another kind would all be refused, and tables out of
        // step with their shapes would have their records overwritten.
        int shapes = 0;
        int kind = 0;
        SHPGetInfo(out->shp.get(), &shapes, &kind, nullptr, nullptr);
        if (kind != static_cast<int>(info.kind)) {
            *error = QStringLiteral("シェープファイル %1 のシェープの種類が %2 と異なります。")
                         .arg(Native(shapePath), QString::fromUtf8(info.name));
            return false;
        }
        if (DBFGetRecordCount(out->dbf.get()) != shapes) {
            *error = QStringLiteral("属性ファイル %1 のレコード数がシェープ数と一致しません。").arg(Native(tables.front()));
            return false;
        }
        out->encoding = platform::DbfTextEncoding(out->dbf.get());
        for (const GmlField& field : info.schema) {
            const int index = platform::DbfFieldIndex(out->dbf.get(), StoredFieldName(field, out->encoding));
            if (index < 0) {
                *error = QStringLiteral("属性ファイル %1 にフィールド「%2」がありません。")
                             .arg(Native(tables.front()), QString::fromUtf8(field.name));
                return false;
            }
            out->fields.push_back(index);
        }
        const std::vector<std::string> indexes = platform::FindShapeSiblings(shapePath, "shx");
        FileBefore shpBefore, shxBefore, dbfBefore;
        if (indexes.empty() || !shpBefore.Record(shapePath, 100) || !shxBefore.Record(indexes.front(), 100) ||
            !dbfBefore.Record(tables.front(), 32)) {
            *error = QStringLiteral("シェープファイル %1 を開けません。").arg(Native(shapePath));
            return false;
        }
        out->before = {shpBefore, shxBefore, dbfBefore};
        out->ReadWidths();
        return true;
    }
    out->shp.reset(SHPCreateLL(shapePath.c_str(), static_cast<int>(info.kind), &hooks));
    out->tablePath = platform::ShapeSiblingPath(shapePath, "dbf", platform::SiblingCase::Lower);
    // CP932 until a text comes that it cannot hold.
    if (out->shp)
        out->dbf.reset(DBFCreateLL(out->tablePath.c_str(), toolcommon::kCp932LanguageDriver, &hooks));
    bool made = out->shp && out->dbf;
    for (const GmlField& field : info.schema) {
        if (!made)
            break;
        const DBFFieldType type = field.type == 'C' ? FTString : field.decimals > 0 ? FTDouble : FTInteger;
        const int index =
            DBFAddField(out->dbf.get(), platform::Utf8ToCp932Lenient(field.name).c_str(), type, field.width,
                        field.decimals);
        made = index >= 0;
        out->fields.push_back(index);
        out->widths.push_back(field.width);
    }
    made = made && toolcommon::WriteCodePageFile(shapePath, toolcommon::kCp932CodePage);
    if (!made) {
        // A half-made set would be refused by every later conversion.
        out->dbf.reset();
        out->shp.reset();
        const QString cause = toolcommon::WriteFailureCause(shapePath);
        toolcommon::DeleteShapeFileSet(shapePath);
        *error = QStringLiteral("シェープファイル %1 を作成できません。%2").arg(Native(shapePath), cause);
        return false;
    }
    return true;
}

const std::string& TextOf(const GmlField& field, std::size_t slot, const Feature& feature)
{
    return field.value == GmlValue::Id ? feature.id : field.value == GmlValue::Fid ? feature.fid : feature.values[slot].text;
}

// Whether the set's table can hold every text of the feature.
bool TextsFit(const GmlMemberInfo& info, const Feature& feature, platform::DbfEncoding encoding)
{
    if (encoding == platform::DbfEncoding::Utf8)
        return true;
    std::string converted;
    for (std::size_t i = 0; i < info.schema.size(); ++i) {
        if (info.schema[i].type != 'C' || info.schema[i].value == GmlValue::No)
            continue;
        const std::string& text = TextOf(info.schema[i], i, feature);
        // Ids and codes are mostly ASCII, which every table holds.
        if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            continue;
        if (!platform::TextFromUtf8(encoding, text, converted))
            return false;
    }
    return true;
}

// Whether the field keeps less than the text: blanks past the width are no
// loss, as the table pads its texts with them.
bool CutShort(const std::string& whole, const std::string& kept)
{
    if (kept.size() == whole.size())
        return false;
    const std::size_t end = whole.find_last_not_of(' ');
    return end != std::string::npos && end >= kept.size();
}

// Writes the feature's shape and record, counting its texts cut to their
// fields under `shapePath`. False when the shape cannot be had for lack of
// memory.
bool WriteFeature(const GmlMemberInfo& info, Feature& feature, Output& out, const std::string& shapePath)
{
    const int n = static_cast<int>(feature.latitudes.size());
    SHPObject* made = nullptr;
    switch (info.kind) {
    case GmlShapeKind::Point:
        made = feature.hasPosition
                   ? SHPCreateSimpleObject(SHPT_POINT, 1, &feature.longitude, &feature.latitude, nullptr)
                   : SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr);
        break;
    case GmlShapeKind::Arc:
        made = SHPCreateSimpleObject(SHPT_ARC, n, feature.longitudes.data(), feature.latitudes.data(), nullptr);
        break;
    case GmlShapeKind::Polygon:
        if (feature.ringStarts.size() == 1) {
            made = SHPCreateSimpleObject(SHPT_POLYGON, n, feature.longitudes.data(), feature.latitudes.data(),
                                         nullptr);
        } else {
            const int parts = static_cast<int>(feature.ringStarts.size());
            const std::vector<int> types(feature.ringStarts.size(), SHPP_RING);
            made = SHPCreateObject(SHPT_POLYGON, -1, parts, feature.ringStarts.data(), types.data(), n,
                                   feature.longitudes.data(), feature.latitudes.data(), nullptr, nullptr);
            if (made)
                SHPRewindObject(nullptr, made);
        }
        break;
    }
    platform::ShpObjectKeeper shape(made);
    if (!shape)
        return false;
    SHPComputeExtents(shape.get());
    const int record = SHPWriteObject(out.shp.get(), -1, shape.get());
    if (record < 0)
        return true; // refused: no record either, the scan goes on
    DBFHandle dbf = out.dbf.get();
    for (std::size_t i = 0; i < info.schema.size(); ++i) {
        const GmlField& field = info.schema[i];
        const int index = out.fields[i];
        if (field.value == GmlValue::No) {
            DBFWriteIntegerAttribute(dbf, record, index, record + 1);
            continue;
        }
        if (field.type == 'C') {
            const std::string whole = toolcommon::TableText(out.encoding, TextOf(field, i, feature), std::string::npos);
            const std::string text = platform::CutText(out.encoding, whole, static_cast<std::size_t>(out.widths[i]));
            // Under the schema's name: a CP932 table's own, which a
            // re-encoding counts under too, and whole where UTF-8 cuts it.
            if (out.cuts && CutShort(whole, text))
                out.cuts->Count(shapePath, field.name);
            DBFWriteStringAttribute(dbf, record, index, text.c_str());
        } else if (field.decimals == 0) {
            DBFWriteIntegerAttribute(dbf, record, index, static_cast<int>(feature.values[i].number));
        } else {
            DBFWriteDoubleAttribute(dbf, record, index, feature.values[i].number);
        }
    }
    return true;
}

} // namespace

// Appends to *text what fits under kMaxValueText, not cutting a UTF-8
// character.
void AppendCapped(std::string_view piece, std::string* text)
{
    if (text->size() >= kMaxValueText)
        return;
    if (text->size() + piece.size() > kMaxValueText) {
        std::size_t keep = kMaxValueText - text->size();
        while (keep > 0 && (static_cast<unsigned char>(piece[keep]) & 0xC0) == 0x80)
            --keep;
        piece = piece.substr(0, keep);
    }
    text->append(piece);
}

int GmlFeatureConverter::Convert(GmlMember member, const std::string& gmlPath, const std::string& shapePath)
{
    m_lastError.clear();
    m_cuts = toolcommon::TextCuts();
    const GmlMemberInfo& info = GmlMemberDefinition(member);
    const long long total = std::max(1LL, GmlXmlReader::CountReads(gmlPath));
    std::error_code sizeError;
    const long long bytes = std::max<long long>(
        1, static_cast<long long>(std::filesystem::file_size(gmlPath, sizeError)) * (sizeError ? 0 : 1));
    int lastPercent = 0;
    // The percentage follows the bytes read, so that a file of few lines
    // shows its progress too; the text counts lines as the count pass did.
    auto report = [&](long long offset, const GmlXmlReader* reader) {
        if (!m_reporter)
            return;
        const int percent = static_cast<int>(std::min(100LL, offset * 100 / bytes));
        if (percent <= lastPercent)
            return;
        const long long lines = reader ? reader->Line() : total;
        m_reporter->SetText(kGmlStatusTextId, QStringLiteral("変換状況: %1/%2 %3 変換中...")
                                                  .arg(std::min(lines, total))
                                                  .arg(total)
                                                  .arg(Native(shapePath)));
        m_reporter->SetPos(kGmlProgressBarId, percent);
        lastPercent = percent;
    };

    int written = 0;
    try {
        GmlXmlReader reader;
        if (!reader.Open(gmlPath)) {
            m_lastError = QStringLiteral("GMLファイル %1 を開けません。").arg(Native(gmlPath));
            return 0;
        }
        Output out;
        out.cuts = &m_cuts;
        if (!OpenOutput(info, shapePath, &out, &m_lastError))
            return 0;
        const Scanner scanner(info);
        Feature feature;
        feature.Reset(info.schema);
        const bool point = info.kind == GmlShapeKind::Point;
        const std::string_view coordinates = point ? kPos : kPosList;
        // Depths of the open elements that matter: the feature, the element
        // whose text is being gathered, a date element awaiting its time.
        int featureDepth = 0;
        int captureDepth = 0;
        int datePending = -1;
        int dateDepth = 0;
        enum class Capture { None, Fid, Marker, Position, List } capture = Capture::None;
        int captureMarker = -1;
        std::string text;
        bool pendingLatitude = false;
        double latitude = 0.0;
        QString damage;
        auto addNumbers = [&](std::string_view piece) {
            for (;;) {
                piece = SkipBlanks(piece);
                if (piece.empty())
                    return true;
                double value = 0.0;
                if (!ReadNumber(&piece, &value))
                    return false;
                if (!pendingLatitude) {
                    latitude = value;
                    pendingLatitude = true;
                    continue;
                }
                if (feature.latitudes.size() >= static_cast<std::size_t>(INT_MAX))
                    throw std::bad_alloc();
                feature.latitudes.push_back(latitude);
                feature.longitudes.push_back(value);
                pendingLatitude = false;
            }
        };
        bool reading = true;
        bool reencodeFailed = false;
        while (reading && !reencodeFailed && damage.isEmpty()) {
            switch (reader.Next()) {
            case GmlXmlReader::Token::Start: {
                // Matched by namespace and local name, whatever the prefix.
                const std::string_view name = reader.LocalName();
                const bool own = reader.IsFgd(name);
                const int depth = reader.Depth();
                if (featureDepth == 0) {
                    if (own && name == info.element) {
                        featureDepth = depth;
                        reader.GmlAttribute("id", &feature.id);
                    }
                    break;
                }
                if (capture != Capture::None)
                    break;
                text.clear();
                const int marker = own ? scanner.MarkerOf(name) : -1;
                if (own && name == kFid) {
                    capture = Capture::Fid;
                } else if (marker >= 0) {
                    if (scanner.m_inner[marker].empty()) {
                        capture = Capture::Marker;
                        captureMarker = marker;
                    } else {
                        datePending = marker;
                        dateDepth = depth;
                    }
                } else if (datePending >= 0 && reader.IsGml(scanner.m_inner[datePending])) {
                    capture = Capture::Marker;
                    captureMarker = datePending;
                } else if (reader.IsGml(coordinates)) {
                    capture = point ? Capture::Position : Capture::List;
                    if (!point)
                        feature.ringStarts.push_back(static_cast<int>(feature.latitudes.size()));
                    pendingLatitude = false;
                }
                if (capture != Capture::None)
                    captureDepth = depth;
                break;
            }
            case GmlXmlReader::Token::Text:
                if (capture == Capture::List) {
                    if (!addNumbers(reader.Text()))
                        damage = QStringLiteral("座標の並びに数でない値があります。");
                } else if (capture != Capture::None) {
                    AppendCapped(reader.Text(), &text);
                }
                break;
            case GmlXmlReader::Token::End: {
                const int depth = reader.Depth();
                if (capture != Capture::None && depth == captureDepth) {
                    switch (capture) {
                    case Capture::Fid:
                        feature.fid = text;
                        break;
                    case Capture::Marker:
                        scanner.SetValue(static_cast<std::size_t>(captureMarker), text, &feature);
                        break;
                    case Capture::Position:
                        feature.hasPosition = ReadPair(text, &feature.latitude, &feature.longitude);
                        break;
                    case Capture::List:
                        if (pendingLatitude)
                            damage = QStringLiteral("座標の数が奇数です。");
                        break;
                    case Capture::None:
                        break;
                    }
                    capture = Capture::None;
                }
                if (datePending >= 0 && depth == dateDepth)
                    datePending = -1;
                if (featureDepth != 0 && depth == featureDepth) {
                    if (scanner.Passes(feature)) {
                        if (!TextsFit(info, feature, out.encoding) && !out.BecomeUtf8(shapePath)) {
                            reencodeFailed = true;
                            break;
                        }
                        if (!WriteFeature(info, feature, out, shapePath))
                            throw std::bad_alloc();
                        ++written;
                    }
                    feature.Reset(info.schema);
                    featureDepth = 0;
                    report(reader.Offset(), &reader);
                }
                break;
            }
            case GmlXmlReader::Token::Done:
                reading = false;
                break;
            case GmlXmlReader::Token::Error:
                damage = QString::fromStdString(reader.ErrorText());
                break;
            }
            // A disk that filled ends the scan: nothing later could be kept.
            if (out.check.Failed())
                break;
        }
        QString cause;
        if (!out.Close(shapePath, reencodeFailed, &cause)) {
            // The set is back as it was, or gone: nothing of these cuts is in it.
            m_cuts = toolcommon::TextCuts();
            m_lastError = out.appending
                              ? QStringLiteral("シェープファイル %1 に書き込めません。追記する前の状態に戻しました。%2")
                                    .arg(Native(shapePath), cause)
                              : QStringLiteral("シェープファイル %1 に書き込めません。書きかけのファイルは削除しました。%2")
                                    .arg(Native(shapePath), cause);
            return 0;
        }
        if (!damage.isEmpty() && reader.Cut()) {
            m_lastError = QStringLiteral("GMLファイル %1 は途中で切れているため、地物 %2 件までしか変換できませんでした。")
                              .arg(Native(gmlPath))
                              .arg(written);
            return 0;
        }
        if (!damage.isEmpty()) {
            m_lastError = QStringLiteral("GMLファイル %1 の %2 行目が読めないため、地物 %3 件までしか変換できませんでした: %4")
                              .arg(Native(gmlPath))
                              .arg(reader.Line())
                              .arg(written)
                              .arg(damage);
            return 0;
        }
    } catch (const std::bad_alloc&) {
        m_lastError = QStringLiteral("メモリが不足したため %1 の変換を中止しました。").arg(Native(gmlPath));
        return 0;
    }
    report(bytes, nullptr);
    return 1;
}

} // namespace gmlharvest
