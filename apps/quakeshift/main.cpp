/*
 * Starts the shared tool application with a factory that builds the conversion dialog.
 */
#include "tools/common/ui/tool_app.h"
#include "tools/conversion/datumtools/datumhop_dlg.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Quakeshift", [] { return std::make_unique<datumtools::CQuakeshiftDlg>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
