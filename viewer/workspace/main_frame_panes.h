#pragma once
// The one place that makes the frame's centre and right panes, so that the
// map view and the attribute table can be put in without touching the frame.
class CDrawCtrl;
class QWidget;

// The map view pane; `canvas` receives it as a canvas when it is one.
QWidget* CreateMapViewPane(QWidget* parent, CDrawCtrl** canvas);
QWidget* CreateAttributeTablePane(QWidget* parent);
