#pragma once
// What the legend needs of the main window around it: the map view it asks
// for redraws, the status bar, the dialog bar with its level slider and
// defined-layer button, the attribute table, and the point/line choice
// asked when a GPX file or NMEA log is added. The main frame implements it;
// every part may be absent (null), and the legend then skips that step.

#include "viewer/workspace/layer_factory.h"

class CBaseObj;
class CDrawCtrl;
class CProgStatusBar;
class QAbstractButton;
class QSlider;
class QWidget;

class LegendHost {
public:
    virtual ~LegendHost() = default;

    virtual CDrawCtrl* MapView() { return nullptr; }
    // A full redraw: the view's full-redraw flag set and the view invalidated.
    virtual void RequestFullRedraw() {}
    // Makes the map view the frame's active view.
    virtual void ActivateMapView() {}

    virtual CProgStatusBar* StatusBar() { return nullptr; }
    virtual QWidget* DialogBar() { return nullptr; }
    virtual QSlider* LevelSlider() { return nullptr; }              // trackbar 1000
    virtual QAbstractButton* DefinedLayerButton() { return nullptr; } // button 1002

    // The attribute table shows `layer`: its grid is loaded (and the table
    // remembers the layer's file and name) unless it is already the table's
    // linked layer, which is only repainted.
    virtual void ShowTableOf(CBaseObj* layer) { (void)layer; }
    virtual void ClearTable() {}

    // The three-way choice dialog; 1 first button, 2 second, 0 cancel.
    virtual int ChoosePointOrLine(const PointLineQuestion& question)
    {
        (void)question;
        return 0;
    }
};
