/*
 * Keeps one table of the programs' start rules and answers lookups in it. A caller finds its row
 * with FindToolStart and hands it to ToolInstanceGuardOf, which builds the guard's strings from
 * it. The rows are static, so the returned span and pointers stay valid for the whole run.
 */
#include "tools/common/ui/tool_starts.h"

#include <QLocale>

namespace toolcommon {

namespace {

// Some names are upper case or not the tool's name at all: other software
// may test for them, so they stay as they were.
const ToolStart kToolStarts[] = {
    {"Reprojector", "Reprojector_Instance", "既に実行しています。"},
    {"Sheetwarp", "VORERID_Instance", "既に起動しています", "System already startup"},
    {"Quakeshift", "Quakeshift_Instance", "既に実行しています。"},
    {"Datumhop", nullptr, nullptr},
    {"Measurer", nullptr, nullptr},
    {"Reliefmaker", "Reliefmaker_Instance", "既に実行しています。"},
    {"Tintbox", nullptr, nullptr},
    {"Pointforge", nullptr, nullptr},
    {"Wavepack", nullptr, nullptr},
    {"Hueramp", nullptr, nullptr},
    {"Mergeling", "Mergeling_Instance", "既に実行しています。"},
    {"Gmlharvest", "Gmlharvest_Instance", "既に実行しています。"},
    {"Tablewright", "TABLEWRIGHT_Instance", "既に起動しています"},
    {"Isoliner", "ZIZEVUDURI_Instance", "既に起動しています"},
    {"Intersector", "Intersector_Instance", "既に実行しています。"},
    {"Levelbuilder", nullptr, nullptr},
    {"Routecast", nullptr, nullptr},
    {"Geofilter", nullptr, nullptr},
    {"Attrsieve", nullptr, nullptr},
};

} // namespace

std::span<const ToolStart> ToolStarts()
{
    return kToolStarts;
}

const ToolStart* FindToolStart(QStringView toolName)
{
    // The comparison is case-sensitive, so "reprojector" finds nothing. Test the result for
    // nullptr before passing it on by reference.
    for (const ToolStart& start : kToolStarts) {
        if (toolName == QLatin1StringView(start.name))
            return &start;
    }
    return nullptr;
}

std::optional<ToolInstanceGuard> ToolInstanceGuardOf(const ToolStart& start)
{
    if (!start.instanceName)
        return std::nullopt;
    // The locale is read at each call, so a default locale has to be set before it. A row without
    // an English text shows its Japanese message in every locale.
    const bool english = start.englishMessage && QLocale().language() != QLocale::Japanese;
    return ToolInstanceGuard{QString::fromLatin1(start.instanceName),
                             QString::fromUtf8(english ? start.englishMessage : start.message)};
}

} // namespace toolcommon
