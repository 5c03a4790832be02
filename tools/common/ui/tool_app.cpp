/*
 * Runs a tool as one modal dialog. RunToolApp creates the QApplication, then calls InitInstance,
 * which passes the guard before it builds and runs the dialog, and ExitInstance, which gives the
 * name back.
 */
#include "tools/common/ui/tool_app.h"

#include "platform/desktop/single_instance.h"
#include "platform/system/qt_translations.h"
#include "tools/common/ui/tool_starts.h"

#include <QApplication>

namespace toolcommon {

CToolApp::CToolApp(QString applicationName, std::optional<ToolInstanceGuard> guard)
    : applicationName_(std::move(applicationName)), guard_(std::move(guard))
{
}

namespace {

const ToolStart& KnownToolStart(const char* toolName)
{
    const ToolStart* start = FindToolStart(QString::fromUtf8(toolName));
    // qFatal ends the process, so the pointer is not null when it is dereferenced below.
    if (!start)
        qFatal("%s is not in the tool start list", toolName);
    return *start;
}

} // namespace

CToolApp::CToolApp(const char* toolName, MainDialogFactory createMainDialog)
    : applicationName_(QString::fromUtf8(toolName)),
      guard_(ToolInstanceGuardOf(KnownToolStart(toolName))),
      createMainDialog_(std::move(createMainDialog))
{
}

CToolApp::~CToolApp() = default;

std::unique_ptr<platform::TemplateDialog> CToolApp::CreateMainDialog()
{
    return createMainDialog_ ? createMainDialog_() : nullptr;
}

BOOL CToolApp::InitInstance()
{
    platform::InstallQtTranslations();
    if (guard_) {
        // Moved into instance_ after the guard is passed, so a refused start leaves HoldsInstance
        // false.
        auto instance = std::make_unique<platform::SingleInstance>(guard_->name);
        if (!platform::GuardSingleInstance(*instance, guard_->message, /*raiseFirst=*/false))
            return FALSE;
        instance_ = std::move(instance);
    }
    std::unique_ptr<platform::TemplateDialog> dialog = CreateMainDialog();
    if (dialog)
        dialog->DoModal();
    return FALSE;
}

int CToolApp::ExitInstance()
{
    instance_.reset();
    return 0;
}

int RunToolApp(int argc, char** argv, CToolApp& app)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(app.ApplicationName());
    // The result is not needed: ExitInstance gives 0 for a refused start and a finished dialog
    // alike.
    app.InitInstance();
    return app.ExitInstance();
}

} // namespace toolcommon
