/*
 * Runs the Datumhop dialog as a tool; the lambda builds it when called.
 */
#include "tools/common/ui/tool_app.h"
#include "tools/conversion/datumtools/datumhop_dlg.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Datumhop", [] { return std::make_unique<datumtools::CDatumhopDlg>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
