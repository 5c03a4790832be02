/*
 * Reads and writes the settings file, reads the batch list and appends to the log. Settings are
 * found by line and field position, so the reader and writer must keep the same order; the key at
 * the start of a line is written but not checked on reading. The scale is read before the colours
 * because it selects the row of each colour table that they fill. Text is converted between CP932
 * on disk and UTF-8 in memory at these functions.
 */
#include "tools/sheetwarp/sheetwarp_settings.h"

#include "platform/system/number_text.h"
#include "platform/system/text_codec.h"
#include "tools/sheetwarp/csv_file.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QSaveFile>

#include <filesystem>
#include <fstream>

namespace sheetwarp {

namespace {

// With the error_code overload a path that cannot be examined counts as no file, where the other
// overload would throw.
bool IsFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

const char* const kPalKeys[3] = {"OrgPal", "UserPal", "BKPal"};

} // namespace

std::string PathFromField(const std::string& field)
{
    std::string utf8;
    return platform::Cp932ToUtf8(field, utf8) ? utf8 : field;
}

bool ReadSettingsFile(const std::string& path, SheetwarpSettings& s, ColourTables& tables)
{
    // This reader serves as the test that the file opens; on failure the settings and colour
    // tables are left untouched. The values come from the line-by-line pass below.
    CCsvFile csv;
    if (!csv.Open(path))
        return false;
    // Every line counts by its position, an empty one as a line without values.
    std::vector<std::vector<std::string>> lines;
    {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        while (lines.size() < 14 && std::getline(in, line)) {
            CCsvFile one;
            one.OpenText(line);
            std::vector<std::string> fields;
            if (one.ReadRecord())
                for (int i = 0; i < one.FieldCount(); ++i) {
                    std::string f;
                    one.GetString(i, f);
                    fields.push_back(f);
                }
            lines.push_back(std::move(fields));
        }
    }
    // Lines count from 1 and fields from 0, with field 0 holding the key. field(3, 1) is thus the
    // value after "DestMap"; a line or field beyond the end gives an empty string, so short files
    // need no check at the callers.
    auto field = [&](int line, int index) -> std::string {
        if (line - 1 >= static_cast<int>(lines.size()))
            return {};
        const auto& f = lines[static_cast<std::size_t>(line - 1)];
        return index < static_cast<int>(f.size()) ? f[static_cast<std::size_t>(index)] : std::string();
    };
    auto number = [&](int line, int index) { return platform::LeadingInteger(field(line, index)); };
    s.indexFile = PathFromField(field(2, 1));
    s.scale = number(3, 1);
    s.rate = number(4, 1);
    for (int i = 0; i < 4; ++i)
        s.margins[static_cast<std::size_t>(i)] = number(5, i + 1);
    s.colourMode = number(6, 1);
    s.bitDepth = number(7, 1);
    s.fileType = number(8, 1);
    s.geodetic = number(9, 1);
    s.projectionKind = number(10, 1);
    s.zone = number(11, 1);
    for (int m = 0; m < 3; ++m) {
        LayerColours& row = tables.Row(m, s.scale);
        for (int l = 0; l < kLayerCount; ++l)
            row[static_cast<std::size_t>(l)] = platform::LeadingHex(field(12 + m, l + 1)) & 0xffffffu;
    }
    return true;
}

bool WriteSettingsFile(const std::string& path, const SheetwarpSettings& s, const ColourTables& tables)
{
    if (s.indexFile.size() < 2)
        return false;
    auto n = [](int v) { return std::to_string(v); };
    std::string text = "Sheetwarp Initial Set\n";
    text += "KanriFileName," + platform::Utf8ToCp932Lenient(s.indexFile, '?') + "\n";
    text += "DestMap," + n(s.scale) + "\n";
    text += "DestImgRate," + n(s.rate) + "\n";
    text += "SrcMapSpace," + n(s.margins[0]) + "," + n(s.margins[1]) + "," + n(s.margins[2]) + "," +
            n(s.margins[3]) + "\n";
    text += "DestColor," + n(s.colourMode) + "\n";
    text += "DestColorNo," + n(s.bitDepth) + "\n";
    text += "DestFileType," + n(s.fileType) + "\n";
    text += "DestGeoPrj," + n(s.geodetic) + "\n";
    text += "DestSysPrj," + n(s.projectionKind) + "\n";
    text += "DestZone," + n(s.zone) + "\n";
    for (int m = 0; m < 3; ++m) {
        // The keys follow the table order that the reader assumes; swapping two of them would not
        // swap the colours read back.
        text += kPalKeys[m];
        for (DWORD c : tables.Row(m, s.scale))
            text += "," + platform::HexPrefixedText(c);
        text += "\n";
    }
    // Replaced at once, so a failed write keeps the previous settings.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write is cancelled before commit, so the incomplete text never takes the place of
    // the old file.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool ReadBatchList(const std::string& path, std::vector<BatchLine>& lines)
{
    CCsvFile csv;
    if (!csv.Open(path))
        return false;
    // Cleared after the open succeeded, so a failed call leaves the caller's list as it was.
    lines.clear();
    while (csv.ReadRecord()) {
        std::string first, second;
        csv.GetString(0, first);
        // The length is taken in the raw CP932 bytes, before conversion. Such a line ends the
        // list, even when longer ones follow.
        if (first.size() <= 2)
            break;
        csv.GetString(1, second);
        BatchLine line{PathFromField(first), PathFromField(second)};
        if (IsFile(line.indexFile))
            lines.push_back(std::move(line));
    }
    return true;
}

bool AppendLogLine(const std::string& folder, const QString& text)
{
    QFile file(QString::fromStdString(folder + "/Sheetwarp.log"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QString when = QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    if (when.isEmpty())
        when = QStringLiteral("Invalid DateTime");
    // The line is built whole and written in one call, and a short write is reported as failure.
    const std::string line = platform::Utf8ToCp932Lenient((when + "\t" + text + "\n").toStdString(), '?');
    return file.write(line.data(), static_cast<qint64>(line.size())) == static_cast<qint64>(line.size());
}

} // namespace sheetwarp
