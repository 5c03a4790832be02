#include "platform/profile.h"
#include "platform/single_instance.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(platform::kZqSoftCompanyKey);
    QApplication::setApplicationName("Chartwise");

    // The program file's name guards the instance; a second start tells the
    // user, brings the running window forward and ends.
    platform::SingleInstance guard(QFileInfo(QApplication::applicationFilePath()).completeBaseName());
    if (!platform::GuardSingleInstance(guard, "Chartwise二重起動", true))
        return 0;
    platform::SetRegistryKey(platform::kZqSoftCompanyKey);

    QMainWindow frame;
    frame.setWindowTitle("Chartwise");
    frame.resize(1024, 720);
    guard.SetWindow(&frame);
    frame.show();
    return app.exec();
}
