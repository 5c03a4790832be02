/*
 * Each function returns a framed QFrame that fills its own background, belongs to its Qt parent
 * and is told apart by its object name.
 */
#include "viewer/workspace/main_frame_panes.h"

#include <QFrame>

namespace {

QWidget* Placeholder(QWidget* parent, const char* name)
{
    auto* pane = new QFrame(parent);
    pane->setObjectName(name);
    pane->setFrameShape(QFrame::StyledPanel);
    pane->setAutoFillBackground(true);
    pane->resize(100, 100);
    return pane;
}

} // namespace

QWidget* CreateMapViewPane(QWidget* parent, CDrawCtrl** canvas)
{
    // The pane is a plain QFrame, so the caller gets null here and must check it.
    if (canvas)
        *canvas = nullptr;
    QWidget* pane = Placeholder(parent, "mapView");
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window, Qt::white);
    pane->setPalette(palette);
    return pane;
}

QWidget* CreateAttributeTablePane(QWidget* parent) { return Placeholder(parent, "attributeTable"); }
