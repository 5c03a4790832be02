#include "apps/sheetwarp/gsi_image_dlg.h"
#include "tools/common/ui/tool_app.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char** argv)
{
    // Case-sensitive: "/C" starts the dialog for interactive use.
    bool batchMode = false;
    for (int i = 0; i < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QStringLiteral("/c"))
            batchMode = true;
    toolcommon::CToolApp app("Sheetwarp", [batchMode] { return std::make_unique<sheetwarp_app::CGSIImageDlg>(batchMode); });
    return toolcommon::RunToolApp(argc, argv, app);
}
