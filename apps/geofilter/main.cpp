/*
 * Runs Geofilter's query dialog as a tool; two copies can run together.
 */
#include "apps/geofilter/geofilter_dlg.h"
#include "tools/common/ui/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Geofilter", [] { return std::make_unique<geofilter::CGeofilterDlg>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
