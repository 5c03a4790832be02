/*
 * Starts Pointforge: gives the tool application a factory for its dialog and runs it.
 */
#include "apps/pointforge/pointforge_dlg.h"
#include "tools/common/ui/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Pointforge", [] { return std::make_unique<pointforge::CPointforgeDlg>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
