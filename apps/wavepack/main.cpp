/*
 * Starts the tool with a factory that creates its dialog.
 */
#include "apps/wavepack/wavepack_dlg.h"
#include "tools/common/ui/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Wavepack", [] { return std::make_unique<wavepack::CWavepackDlg>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
