/*
 * Starts Isoliner by handing the shared runner a factory for its main dialog.
 */
#include "apps/isoliner/isoliner_dlg.h"
#include "tools/common/ui/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Isoliner", [] { return std::make_unique<isoliner::CIsolinerDlg>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
