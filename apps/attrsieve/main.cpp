/*
 * Starts the attribute query tool by giving the shared runner a dialog factory.
 */
#include "apps/attrsieve/attrsieve_dlg.h"
#include "tools/common/ui/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Attrsieve", [] { return std::make_unique<attrsieve::CAttrsieveDlg>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
