#include "viewer/shape/shape_layers.h"
#include "viewer/workspace/layer_factory.h"
#include "viewer/workspace/zq_view_app.h"

#include "platform/profile.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(platform::kZqSoftCompanyKey);
    QApplication::setApplicationName("Chartwise");

    RegisterShapeLayers(LayerFactory::Global());
    CZqViewApp chartwise;
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    if (!chartwise.InitInstance(arguments))
        return 0;
    return app.exec();
}
