#pragma once
// The layer display-settings dialog (template 175): shows a layer's type,
// number and file, and edits its legend name, its visibility and the range
// of scales in which it is drawn. The layer fills Data, runs the dialog and,
// after IDOK, takes the edited values back from Data; Cancel leaves Data as
// it was filled. The "システム描画制限；" group is arranged by the layer
// number (and, for a text layer, by the geometry of its Shape file).
//
// Values are taken as typed: a text that is no number reads as 0, and a
// minimum scale above the maximum is accepted.

#include "platform/desktop/template_dialog.h"

#include <string>

struct LayerSetupData {
    std::string TypeName;
    int LayerNumber = 0;
    std::string FilePath;
    std::string LegendName;
    int Visible = 1;
    int MeshPixels = 50;
    int ShapeKind = 0; // geometry under a text layer: 101 point, 102 line, 103 polygon
    double ObjectMinimum = 1.0;
    double MinScale = 1.0;
    double MaxScale = 10000000.0;
};

class CLayerSetupSettings : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CLayerSetupSettings(QWidget* parent = nullptr);

    LayerSetupData Data;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
};
