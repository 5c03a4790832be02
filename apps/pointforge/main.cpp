#include "apps/common/tool_shell.h"
#include "tools/common/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Pointforge", [] { return apps::CreateToolShellDialog("Pointforge"); });
    return toolcommon::RunToolApp(argc, argv, app);
}
