#include "apps/common/tool_shell.h"
#include "tools/common/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Attrsieve", [] { return apps::CreateToolShellDialog("Attrsieve"); });
    return toolcommon::RunToolApp(argc, argv, app);
}
