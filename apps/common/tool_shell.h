#pragma once
// Start-up shared by the tool programs until each has its own dialog:
// a QApplication and an empty main dialog titled with the tool's name.
namespace apps {

int RunToolShell(int argc, char** argv, const char* toolName);

} // namespace apps
