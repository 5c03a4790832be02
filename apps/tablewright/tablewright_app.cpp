/*
 * Starts the program: takes the single-instance guard, then sets the profile key, then shows the
 * frame and opens the table named on the command line. The guard comes first, so a refused second
 * start returns before it touches the profile or builds a window.
 */
#include "apps/tablewright/tablewright_app.h"

#include "apps/tablewright/tablewright_frame.h"
#include "platform/desktop/single_instance.h"
#include "platform/system/profile.h"
#include "platform/system/qt_translations.h"
#include "tools/common/ui/tool_starts.h"

#include <QApplication>

namespace tablewright {

CTablewrightApp::CTablewrightApp() = default;
// Defined where both member types are complete, since unique_ptr needs that to delete them. The
// frame, declared last, is destroyed before the instance guard.
CTablewrightApp::~CTablewrightApp() = default;

bool CTablewrightApp::InitInstance(const QStringList& arguments)
{
    const toolcommon::ToolStart* start = toolcommon::FindToolStart(u"Tablewright");
    const std::optional<toolcommon::ToolInstanceGuard> guard =
        start ? toolcommon::ToolInstanceGuardOf(*start) : std::nullopt;
    if (guard) {
        m_instance = std::make_unique<platform::SingleInstance>(guard->name);
        if (!platform::GuardSingleInstance(*m_instance, guard->message, false)) {
            m_instance.reset();
            return false;
        }
    }
    platform::SetRegistryKey(QString::fromLatin1(platform::kZqSoftCompanyKey), QStringLiteral("Tablewright"));
    m_frame = std::make_unique<CMainFrame>();
    m_frame->show();
    // Argument 0 is the program itself, so the path is argument 1.
    const QString file = arguments.size() > 1 ? arguments.at(1) : QString();
    if (!file.isEmpty() && file.right(3).toLower() == QStringLiteral("dbf"))
        m_frame->OpenDbfFile(file);
    return true;
}

int RunTablewright(int argc, char** argv)
{
    // Must be built before any widget; declared first, it also outlives the frame held by app.
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tablewright"));
    platform::InstallQtTranslations();
    CTablewrightApp app;
    if (!app.InitInstance(QApplication::arguments()))
        return 0;
    return QApplication::exec();
}

} // namespace tablewright
