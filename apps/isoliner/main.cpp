#include "apps/common/tool_shell.h"
#include "tools/common/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Isoliner", [] { return apps::CreateToolShellDialog("Isoliner"); });
    return toolcommon::RunToolApp(argc, argv, app);
}
