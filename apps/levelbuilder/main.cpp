/*
 * Starts Levelbuilder by handing the shared runner a factory for its main dialog.
 */
#include "apps/levelbuilder/levelbuilder_dlg.h"
#include "tools/common/ui/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Levelbuilder", [] { return std::make_unique<levelbuilder::CLevelbuilderDlg>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
