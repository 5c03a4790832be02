/*
 * Starts the tool by handing a factory for its main dialog to RunToolApp.
 */
#include "apps/reprojector/reprojector_dlg.h"
#include "tools/common/ui/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Reprojector", [] { return std::make_unique<reprojector::CSetup>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
