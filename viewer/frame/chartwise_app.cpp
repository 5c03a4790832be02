#include "viewer/frame/chartwise_app.h"

#include "viewer/frame/main_frame.h"

#include "platform/desktop/single_instance.h"
#include "platform/system/profile.h"

#include <QApplication>
#include <QFileInfo>

CChartwiseApp::CChartwiseApp() = default;
CChartwiseApp::~CChartwiseApp() = default;

bool CChartwiseApp::IsWorkFileArgument(const QString& path)
{
    return path.size() >= 3 && path.right(3).toLower() == "xml";
}

bool CChartwiseApp::InitInstance(const QStringList& arguments, const QString& instanceName, const QString& lockFolder)
{
    const QString name = instanceName.isEmpty() ? QFileInfo(QApplication::applicationFilePath()).completeBaseName()
                                                : instanceName;
    // The program file's name guards the instance; a second start tells the
    // user, brings the running window forward and ends.
    m_guard = std::make_unique<platform::SingleInstance>(name, lockFolder);
    if (!platform::GuardSingleInstance(*m_guard, "Chartwise二重起動", true))
        return false;
    platform::SetRegistryKey(platform::kZqSoftCompanyKey);

    m_frame = std::make_unique<CMainFrame>();
    m_guard->SetWindow(m_frame.get());
    if (platform::GetProfileInt("", "WinType", 0) == 1)
        m_frame->ShowMaximised();
    else
        m_frame->show();

    // Any other file named on the command line leaves the map empty.
    const QString file = arguments.isEmpty() ? QString() : arguments.first();
    if (!file.isEmpty() && IsWorkFileArgument(file)) {
        m_commandLineWorkFile = file;
        m_frame->ReadWorkFile(file);
    }
    return true;
}
