/*
 * Starts the tool application with a factory that builds the Hueramp dialog.
 */
#include "apps/hueramp/hueramp_dlg.h"
#include "tools/common/ui/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Hueramp", [] { return std::make_unique<hueramp::CHuerampDlg>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
