/*
 * Starts the shared tool application with a factory that builds the relief dialog.
 */
#include "apps/reliefmaker/reliefmaker_dlg.h"
#include "tools/common/ui/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Reliefmaker", [] { return std::make_unique<reliefmaker::CReliefmakerDlg>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
