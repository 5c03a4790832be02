/*
 * Turns the platform's program folder into a prefix for relative paths; an empty folder stays
 * empty, since a lone "/" would point at the root.
 */
#include "viewer/canvas/program_folder.h"

#include "platform/system/folders.h"

std::string GetProgramFolder()
{
    std::string folder = platform::ProgramFolder().toStdString();
    if (folder.empty())
        return folder;
    if (folder.back() != '/')
        folder += '/';
    return folder;
}
