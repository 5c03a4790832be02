#pragma once
// The application object of a tool program. A tool is one modal main dialog:
// InitInstance checks the optional single-instance guard, runs the dialog and
// returns FALSE, so the process ends as soon as the dialog has closed.
//
// A guarded tool that finds its instance name taken by any live process shows
// its message (OK button, the program's name as caption) and ends without a
// window; the first instance is not brought forward. A name left taken by a
// crashed process does not block. Tools without a guard may run many times.

#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class SingleInstance;
}

namespace toolcommon {

struct ToolInstanceGuard {
    QString name;    // "Reprojector_Instance"
    QString message; // "既に実行しています。"
};

using MainDialogFactory = std::function<std::unique_ptr<platform::TemplateDialog>()>;

class CToolApp {
public:
    // `applicationName` is the program's name ("Reprojector").
    explicit CToolApp(QString applicationName, std::optional<ToolInstanceGuard> guard = std::nullopt);
    // A tool of the start list (tool_starts.h), with its guard from there; a
    // name missing from the list is a programming error and ends the process.
    CToolApp(const char* toolName, MainDialogFactory createMainDialog);
    virtual ~CToolApp();
    CToolApp(const CToolApp&) = delete;
    CToolApp& operator=(const CToolApp&) = delete;

    // Needs a QApplication. Always FALSE: there is no message loop after it.
    virtual BOOL InitInstance();
    // Gives up the guard; the process's exit code.
    virtual int ExitInstance();

    const QString& ApplicationName() const { return applicationName_; }
    // Whether this process holds the instance name (the guard's "mutex").
    bool HoldsInstance() const { return instance_ != nullptr; }

protected:
    // By default the factory given at construction; none: no dialog.
    virtual std::unique_ptr<platform::TemplateDialog> CreateMainDialog();

private:
    QString applicationName_;
    std::optional<ToolInstanceGuard> guard_;
    MainDialogFactory createMainDialog_;
    std::unique_ptr<platform::SingleInstance> instance_;
};

// The whole of a tool's main(): the QApplication named after the tool,
// InitInstance and ExitInstance.
int RunToolApp(int argc, char** argv, CToolApp& app);

} // namespace toolcommon
