#pragma once
// The tool programs that Chartwise starts from its Tools commands: each
// command id names one program file in the "Tools" folder beside Chartwise.
// A start passes no arguments and does not wait; a program that is missing
// or cannot start leaves everything as it was, and the frame says so.
#include "platform/system/win_types.h"

#include <QString>
#include <span>

struct ToolCommand {
    UINT id;
    const char* program; // file name in Tools/
};

// The twenty commands in handler order.
std::span<const ToolCommand> ToolCommands();

// The program file of `id` below the program folder; empty for an id that
// starts no tool.
QString ToolProgramPath(UINT id);

// Starts the tool of `id`; false when `id` is no tool command or the
// program did not start.
bool RunToolCommand(UINT id);
