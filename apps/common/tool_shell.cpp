#include "apps/common/tool_shell.h"

#include "platform/qt_translations.h"

#include <QApplication>
#include <QDialog>

namespace apps {

int RunToolShell(int argc, char** argv, const char* toolName)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(toolName);
    platform::InstallQtTranslations();
    QDialog dialog;
    dialog.setWindowTitle(toolName);
    dialog.resize(480, 320);
    dialog.show();
    return app.exec();
}

} // namespace apps
