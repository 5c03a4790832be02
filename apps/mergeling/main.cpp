/*
 * Runs Mergeling by handing the shared tool runner its main dialog's factory.
 */
#include "apps/mergeling/mergeling_dlg.h"
#include "tools/common/ui/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Mergeling", [] { return std::make_unique<mergeling::CMergelingDlg>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
