/*
 * Starts the overlay dialog, built by a factory, through the shared tool runner.
 */
#include "apps/intersector/intersector_dlg.h"
#include "tools/common/ui/tool_app.h"

int main(int argc, char** argv)
{
    toolcommon::CToolApp app("Intersector", [] { return std::make_unique<intersector::CConvert>(); });
    return toolcommon::RunToolApp(argc, argv, app);
}
