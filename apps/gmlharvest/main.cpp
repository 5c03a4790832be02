/*
 * Starts the program through the shared tool runner, which gets a factory for the dialog.
 */
#include "apps/gmlharvest/gmlharvest_dlg.h"
#include "tools/common/ui/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Gmlharvest", [] { return std::make_unique<gmlharvest::CGmlharvestDlg>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
