/*
 * Reads a GML file line by line and adds a shape and a table record to a shapefile set for each
 * feature that passes its kind's filter. Convert drives it: OpenOutput readies the set, then each
 * line is held against the feature's tags and the schema's markers, and what it yields gathers in
 * one reused Feature. The feature's end tag filters that Feature, has WriteFeature store it, and
 * resets it. The schema position ties the parts together: values[i], fields[i] and schema[i] speak
 * of the same column. Records written before a later failure stay in the set.
 */
#include "tools/data/gml_feature_converter.h"

#include "platform/extract_between.h"
#include "platform/handles.h"
#include "platform/shape_index.h"
#include "platform/text_codec.h"
#include "tools/common/shape_files.h"
#include "tools/common/tool_outputs.h"
#include "tools/data/gml_line_reader.h"

#include <shapefil.h>

#include <charconv>
#include <climits>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace gmlharvest {
namespace {

// The texts are CP932; the header says so, so that other readers do not take
// them for Latin-1.
constexpr std::string_view kPosListStart = "<gml:posList>";
constexpr std::string_view kPosListEnd = "</gml:posList>";
// The closing bracket keeps this from matching a posList tag.
constexpr std::string_view kPosStart = "<gml:pos>";
constexpr std::string_view kPosEnd = "</gml:pos>";
constexpr std::string_view kFidStart = "<fid>";
// Left without its closing bracket, so a start tag that carries attributes matches too.
constexpr std::string_view kDocumentStart = "<Dataset";
constexpr std::string_view kDocumentEnd = "</Dataset>";
constexpr std::string_view kFidEnd = "</fid>";

bool Contains(std::string_view line, std::string_view marker)
{
    return line.find(marker) != std::string_view::npos;
}

// A fixed set of characters rather than std::isspace, whose answer depends on the locale and which
// must not be given a negative char, as CP932 or UTF-8 bytes can be.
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
        // Capped on every digit, so that value * 10 cannot overflow however long the number is.
        // The cap is one above INT_MAX so that "-2147483648" still comes out exactly.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    // Only a positive number can still be too large here: "99999999999" was capped at 2147483648
    // and becomes 2147483647.
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

// Reads a floating-point number at the start of *text (blanks skipped), in
// the C locale, and moves *text past it. False when none stands there.
bool ReadNumber(std::string_view* text, double* value)
{
    std::string_view rest = SkipBlanks(*text);
    // std::from_chars takes a minus sign but no plus sign.
    if (!rest.empty() && rest.front() == '+')
        rest.remove_prefix(1);
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), *value);
    if (error != std::errc())
        return false;
    // rest views the same characters as *text, so the distance from the old start also covers the
    // skipped blanks and plus sign: " +35.5 139" loses 6 characters and leaves " 139".
    text->remove_prefix(end - text->data());
    return true;
}

// An unreadable or out-of-range number gives 0. The view is a copy, so the caller's text does not
// move.
double ReadDecimal(std::string_view text)
{
    double value = 0.0;
    return ReadNumber(&text, &value) ? value : 0.0;
}

// A coordinate line: latitude, then longitude.
bool ReadPair(std::string_view text, double* latitude, double* longitude)
{
    // The first call moves text on to the second number, so the order of the two calls is the
    // order on the line. Latitude may already be set when the result is false.
    return ReadNumber(&text, latitude) && ReadNumber(&text, longitude);
}

// The field's reading decides which member SetValue fills: text for Copied and Converted, number
// for Integer and Decimal.
struct FieldValue {
    std::string text;
    double number = 0.0;
};

// What has been gathered since the last end tag. latitudes and longitudes grow together, so an
// index names the same vertex in both.
struct Feature {
    std::string id;
    std::string fid;
    std::vector<FieldValue> values; // one per schema field
    std::vector<double> latitudes;
    std::vector<double> longitudes;
    // Index of each ring's first vertex in the two coordinate vectors; rings of 5 and 4 vertices
    // give 0 and 5.
    std::vector<int> ringStarts;
    // Tells a point that was read from the 0, 0 that Reset leaves behind.
    bool hasPosition = false;
    double latitude = 0.0;
    double longitude = 0.0;

    // Has to run before the first feature as well, since it gives values its size. Numbers start
    // from the schema's reset value, which is what gets written when a feature lacks the element.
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

// The first schema field that takes this value, or -1 when this kind of feature has none.
int SlotOf(const GmlMemberInfo& info, GmlValue value)
{
    for (std::size_t i = 0; i < info.schema.size(); ++i)
        if (info.schema[i].value == value)
            return static_cast<int>(i);
    return -1;
}

// The texts and slots that are worked out once per conversion instead of once per line. It keeps a
// reference to the member definition, which therefore has to outlive it.
class Scanner {
public:
    explicit Scanner(const GmlMemberInfo& info) : m_info(info)
    {
        for (const GmlMarker& marker : info.markers) {
            const int slot = SlotOf(info, marker.value);
            // SetValue uses the slot as an index without a check, so a marker that has no field is
            // stopped here.
            if (slot < 0)
                throw std::logic_error("GML marker without a field");
            m_markerSlots.push_back(slot);
        }
        m_vis = SlotOf(info, GmlValue::Vis);
        m_type = SlotOf(info, GmlValue::Type);
        m_alti = SlotOf(info, GmlValue::Alti);
        m_endTag = std::string("</") + info.element + ">";
        // The id must be the first attribute, one blank after the element name, for a start tag to
        // be recognised.
        m_startTag = std::string("<") + info.element + " gml:id=\"";
    }

    const GmlMemberInfo& m_info;
    std::vector<int> m_markerSlots;
    int m_vis = -1;
    int m_type = -1;
    int m_alti = -1;
    std::string m_endTag;
    std::string m_startTag;

    bool Passes(const Feature& feature) const
    {
        // The comparisons below are byte for byte, so these literals need the encoding of the
        // stored texts. Being static, they are converted only once.
        static const std::string hidden = platform::Utf8ToCp932Lenient("非表示");
        static const std::string shown = platform::Utf8ToCp932Lenient("表示");
        static const std::string ropeway = platform::Utf8ToCp932Lenient("索道");
        const std::string empty;
        // A schema without a visibility field reads as an empty text, which is neither hidden nor
        // shown.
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
            // This asks only that the feature is not hidden, whereas ShownRopeway wants the shown
            // text itself: an empty visibility passes here and fails there.
            return vis != hidden && !isRopeway;
        case GmlFilter::HiddenNotRopeway:
            return vis == hidden && !isRopeway;
        case GmlFilter::ShownRopeway:
            return vis == shown && isRopeway;
        case GmlFilter::Hundreds: {
            const int alti = m_alti >= 0 ? static_cast<int>(feature.values[m_alti].number) : 0;
            // 1200 passes and 1250 does not. Zero is shut out explicitly because 0 % 100 is 0 too,
            // and 0 also stands for an unreadable number.
            return alti != 0 && alti % 100 == 0;
        }
        }
        return false;
    }

    // False when the value's text is not on the line.
    bool SetValue(std::size_t markerIndex, std::string_view line, Feature* feature) const
    {
        const GmlMarker& marker = m_info.markers[markerIndex];
        std::string text;
        // An element broken across lines leaves the value as it was.
        if (!platform::ExtractBetween(line, marker.from, marker.to, &text))
            return false;
        const int slot = m_markerSlots[markerIndex];
        FieldValue& value = feature->values[slot];
        switch (m_info.schema[slot].reading) {
        case GmlReading::Copied:
            value.text = std::move(text);
            break;
        case GmlReading::Converted:
            toolcommon::Utf8ToAnsi(text.c_str(), value.text);
            break;
        case GmlReading::Integer:
            value.number = ReadInteger(text);
            break;
        case GmlReading::Decimal:
            value.number = ReadDecimal(text);
            break;
        }
        return true;
    }
};

// The open set. OpenOutput fills fields in schema order, and WriteFeature relies on that order.
struct Output {
    platform::ShpKeeper shp;
    platform::DbfKeeper dbf;
    std::vector<int> fields; // DBF field index of each schema field
};

QString Native(const std::string& path)
{
    return QString::fromStdString(path);
}

// An existing set is checked and then appended to; otherwise a new one is made with the schema's
// fields. On false, *error holds the message for the user.
bool OpenOutput(const GmlMemberInfo& info, const std::string& shapePath, Output* out, QString* error)
{
    SAHooks hooks = platform::QuietShapeHooks();
    std::error_code ec;
    if (std::filesystem::exists(shapePath, ec)) {
        out->shp.reset(SHPOpenLL(shapePath.c_str(), "rb+", &hooks));
        if (!out->shp) {
            *error = QStringLiteral("シェープファイル %1 を開けません。").arg(Native(shapePath));
            return false;
        }
        const std::vector<std::string> tables = platform::FindShapeSiblings(shapePath, "dbf");
        if (tables.empty()) {
            *error = QStringLiteral("シェープファイル %1 の属性ファイル(.dbf)がありません。").arg(Native(shapePath));
            return false;
        }
        out->dbf.reset(DBFOpenLL(tables.front().c_str(), "rb+", &hooks));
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
        for (const GmlField& field : info.schema) {
            // Looked up by name, so the columns of an existing table may stand in another order
            // than the schema's, or among further columns.
            const int index = DBFGetFieldIndex(out->dbf.get(), platform::Utf8ToCp932Lenient(field.name).c_str());
            if (index < 0) {
                *error = QStringLiteral("属性ファイル %1 にフィールド「%2」がありません。")
                             .arg(Native(tables.front()), QString::fromUtf8(field.name));
                return false;
            }
            out->fields.push_back(index);
        }
        return true;
    }
    out->shp.reset(SHPCreateLL(shapePath.c_str(), static_cast<int>(info.kind), &hooks));
    const std::string tablePath = platform::ShapeSiblingPath(shapePath, "dbf", platform::SiblingCase::Lower);
    if (out->shp)
        out->dbf.reset(DBFCreateLL(tablePath.c_str(), toolcommon::kCp932LanguageDriver, &hooks));
    // made carries the first failure past the remaining steps to the single clean-up below.
    bool made = out->shp && out->dbf;
    for (const GmlField& field : info.schema) {
        if (!made)
            break;
        // A field that is not 'C' becomes a double or an integer by its decimals alone, the same
        // test that WriteFeature uses to choose its write call.
        const DBFFieldType type = field.type == 'C' ? FTString : field.decimals > 0 ? FTDouble : FTInteger;
        const int index =
            DBFAddField(out->dbf.get(), platform::Utf8ToCp932Lenient(field.name).c_str(), type, field.width,
                        field.decimals);
        made = index >= 0;
        out->fields.push_back(index);
    }
    made = made && toolcommon::WriteCodePageFile(shapePath, toolcommon::kCp932CodePage);
    if (!made) {
        // A half-made set would be refused by every later conversion.
        out->dbf.reset();
        // Both handles are closed before the deletion, because closing can still write to the
        // files and an open file cannot be deleted on Windows.
        out->shp.reset();
        toolcommon::DeleteShapeFileSet(shapePath);
        *error = QStringLiteral("シェープファイル %1 を作成できません。").arg(Native(shapePath));
        return false;
    }
    return true;
}

// Writes the feature's shape and record. False when the shape cannot be
// had for lack of memory.
bool WriteFeature(const GmlMemberInfo& info, Feature& feature, Output& out)
{
    // The cast is exact, as Convert stops a feature before it has more than INT_MAX vertices.
    const int n = static_cast<int>(feature.latitudes.size());
    SHPObject* made = nullptr;
    switch (info.kind) {
    case GmlShapeKind::Point:
        // X is the longitude and Y the latitude, the reverse of the order in the GML text. A point
        // without a position becomes a null shape, so its attributes still get a record.
        made = feature.hasPosition
                   ? SHPCreateSimpleObject(SHPT_POINT, 1, &feature.longitude, &feature.latitude, nullptr)
                   : SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr);
        break;
    case GmlShapeKind::Arc:
        // ringStarts is not used for lines: the vertices of all the feature's lists form a single
        // part.
        made = SHPCreateSimpleObject(SHPT_ARC, n, feature.longitudes.data(), feature.latitudes.data(), nullptr);
        break;
    case GmlShapeKind::Polygon:
        // A single ring goes out in the vertex order it was read in.
        if (feature.ringStarts.size() == 1) {
            made = SHPCreateSimpleObject(SHPT_POLYGON, n, feature.longitudes.data(), feature.latitudes.data(),
                                         nullptr);
        } else {
            // Two lists of 5 and 4 vertices give parts = 2, starts 0 and 5, and n = 9.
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
    // -1 appends. The index returned also serves as the table's record number, which works because
    // OpenOutput insists on equal counts.
    const int record = SHPWriteObject(out.shp.get(), -1, shape.get());
    if (record < 0)
        return true; // refused: no record either, the scan goes on
    DBFHandle dbf = out.dbf.get();
    for (std::size_t i = 0; i < info.schema.size(); ++i) {
        const GmlField& field = info.schema[i];
        const int index = out.fields[i];
        if (field.value == GmlValue::No) {
            // Numbers start from 1 and run on over existing records: the first shape added to a
            // set of 10 has index 10 and number 11.
            DBFWriteIntegerAttribute(dbf, record, index, record + 1);
            continue;
        }
        if (field.type == 'C') {
            // Id and Fid come from the feature's own members, not from its schema slot.
            const std::string& text = field.value == GmlValue::Id    ? feature.id
                                      : field.value == GmlValue::Fid ? feature.fid
                                                                     : feature.values[i].text;
            // shapelib would cut an overlong text at a byte, which can split a two-byte CP932
            // character, so the text is cut to the width beforehand.
            DBFWriteStringAttribute(dbf, record, index, toolcommon::Cp932FieldCut(text, field.width).c_str());
        } else if (field.decimals == 0) {
            DBFWriteIntegerAttribute(dbf, record, index, static_cast<int>(feature.values[i].number));
        } else {
            DBFWriteDoubleAttribute(dbf, record, index, feature.values[i].number);
        }
    }
    return true;
}

} // namespace

// Returns 1 when the whole file was converted and 0 otherwise, with the reason in m_lastError.
int GmlFeatureConverter::Convert(GmlMember member, const std::string& gmlPath, const std::string& shapePath)
{
    m_lastError.clear();
    const GmlMemberInfo& info = GmlMemberDefinition(member);
    // Costs a full pass over the file before the conversion. The lower bound of 1 covers the -1 of
    // a file that cannot be opened and keeps the division in report valid.
    const long long total = std::max(1LL, GmlLineReader::CountReads(gmlPath));
    int lastPercent = 0;
    auto report = [&](long long reads) {
        if (!m_reporter)
            return;
        const int percent = static_cast<int>(std::min(100LL, reads * 100 / total));
        // Updates the display only when the whole percentage rises, not for each feature: with 200
        // reads, 50 gives 25 and 51 gives 25 again, which is dropped.
        if (percent <= lastPercent)
            return;
        m_reporter->SetText(kGmlStatusTextId, QStringLiteral("変換状況: %1/%2 %3 変換中...")
                                                  .arg(reads)
                                                  .arg(total)
                                                  .arg(Native(shapePath)));
        m_reporter->SetPos(kGmlProgressBarId, percent);
        lastPercent = percent;
    };

    // Declared outside the try block because the last report comes after the reader is gone.
    long long reads = 0;
    try {
        GmlLineReader reader;
        if (!reader.Open(gmlPath)) {
            m_lastError = QStringLiteral("GMLファイル %1 を開けません。").arg(Native(gmlPath));
            return 0;
        }
        Output out;
        if (!OpenOutput(info, shapePath, &out, &m_lastError))
            return 0;
        const Scanner scanner(info);
        Feature feature;
        feature.Reset(info.schema);
        const bool point = info.kind == GmlShapeKind::Point;
        // Index of the marker whose element was seen but whose value is still to come, or -1.
        int pendingDate = -1;
        // A file cut short (a broken download, a damaged archive entry)
        // ends inside a feature or before the document's end tag; what it
        // lost must not pass for a complete conversion.
        bool insideFeature = false;
        bool documentStarted = false;
        bool documentEnded = false;
        int written = 0;
        std::string_view line;
        while (reader.Next(&line)) {
            // Tested ahead of everything else, since this line completes the feature. The reset
            // below keeps a value from carrying over into the next one.
            if (Contains(line, scanner.m_endTag)) {
                if (scanner.Passes(feature)) {
                    if (!WriteFeature(info, feature, out))
                        throw std::bad_alloc();
                    ++written;
                }
                feature.Reset(info.schema);
                pendingDate = -1;
                insideFeature = false;
                report(reader.Reads());
                continue;
            }
            if (Contains(line, kDocumentEnd)) {
                documentEnded = true;
                continue;
            }
            // Goes on to the tests below, so a feature that starts on the same line is still seen.
            if (!documentStarted && Contains(line, kDocumentStart))
                documentStarted = true;
            if (Contains(line, scanner.m_startTag)) {
                platform::ExtractBetween(line, scanner.m_startTag, "\">", &feature.id);
                insideFeature = true;
                continue;
            }
            if (Contains(line, kFidStart)) {
                platform::ExtractBetween(line, kFidStart, kFidEnd, &feature.fid);
                continue;
            }
            bool matched = false;
            // The first marker whose test text is on the line takes it, so the order of
            // info.markers matters when one test text contains another.
            for (std::size_t m = 0; m < info.markers.size() && !matched; ++m) {
                if (Contains(line, info.markers[m].test)) {
                    matched = true;
                    pendingDate = -1;
                    // A date element whose time stands on a line of its own
                    // takes it from there.
                    if (!scanner.SetValue(m, line, &feature) && info.markers[m].from != info.markers[m].test)
                        pendingDate = static_cast<int>(m);
                }
            }
            if (matched)
                continue;
            // Lines that match no marker leave the date pending. The first one holding the opening
            // text settles it, whether or not a value could be read.
            if (pendingDate >= 0 && Contains(line, info.markers[pendingDate].from)) {
                scanner.SetValue(static_cast<std::size_t>(pendingDate), line, &feature);
                pendingDate = -1;
                continue;
            }
            // Points take their position from a pos element only and never reach the list reading
            // below. If there are several, the last one counts.
            if (point) {
                std::string text;
                if (Contains(line, kPosStart) && platform::ExtractBetween(line, kPosStart, kPosEnd, &text))
                    feature.hasPosition = ReadPair(text, &feature.latitude, &feature.longitude);
                continue;
            }
            if (!Contains(line, kPosListStart))
                continue;
            // Noted before the vertices are read, so the current count is the index of the ring's
            // first vertex.
            feature.ringStarts.push_back(static_cast<int>(feature.latitudes.size()));
            if (Contains(line, kPosListEnd))
                continue;
            // The list ends at its end tag or at the end of the file; a line
            // that holds no pair adds no vertex.
            while (reader.Next(&line)) {
                if (Contains(line, kPosListEnd))
                    break;
                double latitude = 0.0;
                double longitude = 0.0;
                if (ReadPair(line, &latitude, &longitude)) {
                    // shapelib counts vertices in an int. Going beyond that is reported in the
                    // same way as a lack of memory.
                    if (feature.latitudes.size() >= static_cast<std::size_t>(INT_MAX))
                        throw std::bad_alloc();
                    feature.latitudes.push_back(latitude);
                    feature.longitudes.push_back(longitude);
                }
            }
        }
        reads = reader.Reads();
        // The end tag of the document is demanded only if its start tag was seen; without one,
        // only an unfinished feature shows that the file was cut.
        if (insideFeature || (documentStarted && !documentEnded)) {
            m_lastError = QStringLiteral("GMLファイル %1 は途中で切れているため、地物 %2 件までしか変換できませんでした。")
                              .arg(Native(gmlPath))
                              .arg(written);
            return 0;
        }
    } catch (const std::bad_alloc&) {
        m_lastError = QStringLiteral("メモリが不足したため %1 の変換を中止しました。").arg(Native(gmlPath));
        return 0;
    }
    // Comes after the try block, so the set is already closed when the bar reaches its end.
    report(reads);
    return 1;
}

} // namespace gmlharvest
