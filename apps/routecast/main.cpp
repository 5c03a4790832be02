/*
 * Starts Routecast, passing on a function that makes its dialog when asked.
 */
#include "apps/routecast/routecast_dlg.h"
#include "tools/common/ui/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Routecast", [] { return std::make_unique<routecast::CRoutecastDlg>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
