#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName("ZQ Soft");
    QApplication::setApplicationName("Chartwise");
    QMainWindow frame;
    frame.setWindowTitle("Chartwise");
    frame.resize(1024, 720);
    frame.show();
    return app.exec();
}
