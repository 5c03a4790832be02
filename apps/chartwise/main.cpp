/*
 * Starts the map viewer: sets up Qt and its translations, registers the layer kinds with the
 * global factory, then gives the command line to the application object and enters the event loop.
 */
#include "viewer/frame/chartwise_app.h"

#include "platform/system/profile.h"
#include "platform/system/qt_translations.h"
#include "viewer/datasets/layers/dataset_layers.h"
#include "viewer/gps/gps_layers.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/raster/raster_layers.h"
#include "viewer/shape/registry/shape_layers.h"
#include "viewer/shape/shp_facts_reader.h"
#include "viewer/shape/shp_point.h"
#include "viewer/style/dialogs/style_editing.h"
#include "viewer/tiles/services/tile_layers.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(platform::kZqSoftCompanyKey);
    QApplication::setApplicationName("Chartwise");
    platform::InstallQtTranslations();

    // Registration comes before the application object starts, since InitInstance receives the
    // command line and layers it opens must already be known to the factory.
    RegisterShpFactsReader();
    RegisterRasterLayers(LayerFactory::Global());
    RegisterShapeLayers(LayerFactory::Global());
    SetPointStyleEditor(DialogPointStyleEditor());
    RegisterTileLayers(LayerFactory::Global());
    RegisterDatasetLayers(LayerFactory::Global());
    RegisterGpsLayers(LayerFactory::Global());
    CChartwiseApp chartwise;
    QStringList arguments = QApplication::arguments();
    // The first entry is the program's own path; InitInstance gets only what follows it.
    arguments.removeFirst();
    // A start that is declined ends with exit code 0 and never enters the event loop.
    if (!chartwise.InitInstance(arguments))
        return 0;
    return app.exec();
}
