/*
 * Starts Measurer by handing the shared runner a factory for its main dialog.
 */
#include "apps/measurer/measurer_dlg.h"
#include "tools/common/ui/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Measurer", [] { return std::make_unique<measurer::CMeasurerDlg>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
