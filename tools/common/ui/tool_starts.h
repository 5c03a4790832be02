#pragma once
// How each tool program of the suite starts: its name and, for the tools
// that run once, the instance name taken while it runs and the message a
// second start shows. Tools without a guard may run many times at once.
//
// This is the only list of the rules; every program's main takes its own
// from here through CToolApp.

#include "tools/common/ui/tool_app.h"

#include <QStringView>

#include <optional>
#include <span>

namespace toolcommon {

struct ToolStart {
    const char* name;         // "Reprojector": the program file and application name
    const char* instanceName; // "Reprojector_Instance"; nullptr: no guard
    const char* message;      // shown on a second start
    const char* englishMessage = nullptr; // a tool with an English interface shows this outside a Japanese locale
};

std::span<const ToolStart> ToolStarts();

// The entry of `toolName` (exact case); nullptr for a name not in the list.
const ToolStart* FindToolStart(QStringView toolName);

// The guard of a tool, its message in the current default locale's language;
// nullopt for a tool without a guard.
std::optional<ToolInstanceGuard> ToolInstanceGuardOf(const ToolStart& start);

} // namespace toolcommon
