/*
 * Finds the program file for a command id by a linear search of one fixed table and starts it
 * detached from this process.
 */
#include "viewer/frame/tool_launcher.h"

#include "platform/system/folders.h"
#include "platform/system/process.h"

#include <QFileInfo>

namespace {

// The first match wins, so each id may appear only once.
const ToolCommand kTools[] = {
    {62064, "Measurer"},   {62047, "Isoliner"},   {62049, "Reprojector"}, {62139, "Tablewright"},
    {62168, "Wavepack"},   {62045, "Sheetwarp"},  {62051, "Gmlharvest"},  {62166, "Tintbox"},
    {62069, "Flatmapper"}, {62062, "Intersector"}, {62060, "Driftfix"},   {62128, "Pointforge"},
    {62116, "Levelbuilder"}, {62130, "Hueramp"},  {62066, "Attrsieve"},   {62057, "Mergeling"},
    {62053, "Reliefmaker"}, {62142, "Geofilter"}, {62077, "Pinprint"},    {62137, "Datumhop"},
};

} // namespace

// The span views a static array, so it stays valid as long as the program runs.
std::span<const ToolCommand> ToolCommands() { return kTools; }

QString ToolProgramPath(UINT id)
{
    for (const ToolCommand& tool : kTools) {
        if (tool.id == id)
            return platform::ProgramFolder() + "/Tools/" + QString::fromLatin1(tool.program);
    }
    return {};
}

bool RunToolCommand(UINT id)
{
    const QString path = ToolProgramPath(id);
    // The program folder comes from the running executable, never from the
    // current folder that reading a work file changes.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    // The empty list means no arguments, and the tool starts with its own folder as current
    // folder.
    return platform::StartProcessDetached(path, {}, QFileInfo(path).absolutePath());
}
