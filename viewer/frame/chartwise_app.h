#pragma once
// Chartwise's start-up: one instance per user, the profile under "ZQ Soft",
// the main frame shown at its stored placement (maximised when "WinType" is
// 1), and a work file named on the command line.
#include <QStringList>

#include <memory>

class CMainFrame;
namespace platform {
class SingleInstance;
}

class CChartwiseApp {
public:
    CChartwiseApp();
    ~CChartwiseApp();

    // False ends the program before its event loop runs. `arguments` are the
    // command line without the program name. The instance is guarded under
    // the program file's name in the user's runtime folder unless
    // `instanceName` and `lockFolder` say otherwise.
    bool InitInstance(const QStringList& arguments, const QString& instanceName = {}, const QString& lockFolder = {});

    CMainFrame* MainFrame() const { return m_frame.get(); }
    // The work file the command line named, empty when it named none.
    QString CommandLineWorkFile() const { return m_commandLineWorkFile; }

    // True for a path whose last three characters are "xml" in any case.
    static bool IsWorkFileArgument(const QString& path);

private:
    std::unique_ptr<platform::SingleInstance> m_guard;
    std::unique_ptr<CMainFrame> m_frame;
    QString m_commandLineWorkFile;
};
