#pragma once
// Tablewright's start-up: one instance per user ("既に起動しています" on a
// second start, the first is not raised), the profile under "ZQ Soft", the
// main window, and the command line: a path ending in "dbf" (any case) is
// opened, anything else starts with an empty table.

#include <QStringList>

#include <memory>

namespace platform {
class SingleInstance;
}

namespace tablewright {

class CMainFrame;

class CTablewrightApp {
public:
    CTablewrightApp();
    ~CTablewrightApp();

    // False when the program must end now (a second instance).
    bool InitInstance(const QStringList& arguments);
    CMainFrame* MainFrame() const { return m_frame.get(); }

private:
    std::unique_ptr<platform::SingleInstance> m_instance;
    std::unique_ptr<CMainFrame> m_frame;
};

// The whole of main(): QApplication, InitInstance, the message loop.
int RunTablewright(int argc, char** argv);

} // namespace tablewright
