#pragma once
// The main dialog of a tool whose own dialog has not arrived yet: empty,
// titled with the tool's name. Closing it ends the tool.

#include "platform/desktop/template_dialog.h"

#include <memory>

namespace apps {

std::unique_ptr<platform::TemplateDialog> CreateToolShellDialog(const char* toolName);

} // namespace apps
