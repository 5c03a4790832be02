#pragma once
// What the legend needs of the main window around it: the map view it asks
// for redraws, the status bar, the dialog bar with its level slider and
// defined-layer button, the attribute table, and the point/line choice
// asked when a GPX file or NMEA log is added. The main frame implements it;
// every part may be absent (null), and the legend then skips that step.

#include "platform/desktop/command_ids.h"
#include "viewer/layers/layer_factory.h"

#include <span>
#include <string>

class CBaseObj;
class CDrawCtrl;
class CProgStatusBar;
class QAbstractButton;
class QPoint;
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

    // --- For the layer commands and the context menu
    // The main menu's items when the legend's activation changes.
    virtual void SetMenuItemStates(std::span<const UINT> enabled, std::span<const UINT> greyed)
    {
        (void)enabled;
        (void)greyed;
    }
    // The system's open-file dialog with a filter "text|patterns|...||";
    // the chosen path, empty when cancelled.
    virtual std::string ChooseOpenFile(const std::string& filter);
    // The popup of the entries at a global point; the chosen command, 0 none.
    virtual UINT TrackPopupMenu(std::span<const platform::MenuEntry> menu, const QPoint& global);
    virtual bool CommandEnabled(UINT id)
    {
        (void)id;
        return true;
    }
    // Runs a command the frame handles (57601); false when it has none.
    virtual bool RunFrameCommand(UINT id)
    {
        (void)id;
        return false;
    }
    // The layer the attribute table shows, and a repaint of the table.
    virtual CBaseObj* TableLayer() { return nullptr; }
    virtual void RepaintTable() {}
    // The file-properties dialog of a layer.
    virtual void ShowFileProperties(CBaseObj* layer) { (void)layer; }
};
