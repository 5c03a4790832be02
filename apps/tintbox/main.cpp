/*
 * Hands the shared tool runner a factory that builds the Tintbox dialog.
 */
#include "apps/tintbox/tintbox_dlg.h"
#include "tools/common/ui/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Tintbox", [] { return std::make_unique<tintbox::CTintboxDlg>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
