/*
 * Builds an empty 320 by 200 dialog under template id 100, titled with toolName.
 */
#include "apps/common/tool_shell.h"

namespace apps {

std::unique_ptr<platform::TemplateDialog> CreateToolShellDialog(const char* toolName)
{
    const platform::DialogTemplate shell{100, toolName, 320, 200, nullptr, 0, {}};
    return std::make_unique<platform::TemplateDialog>(shell);
}

} // namespace apps
