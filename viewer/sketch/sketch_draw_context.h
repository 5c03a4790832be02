#pragma once
// Where and how big the sketch objects are drawn: the output device (the
// view's back buffer on screen, the printer's page when printing), the view
// whose transform places them, and the factor that scales pen widths and
// text heights from the screen to the printer. One context belongs to the
// sketch list and is reused by every drawing.

#include "platform/system/win_types.h"

class SketchCanvas;
class DeviceContext;
class QPainter;

struct SketchDrawContext {
    DeviceContext* outputDC = nullptr;
    SketchCanvas* view = nullptr;
    int screenDpi = 96;
    int printerDpi = 0;
    double scaleFactor = 1.0; // printer dpi / screen dpi; 1 on screen
    bool printing = false;
};

// Sets the painter's pen and brush for a figure of the type code and makes
// the background transparent: a solid pen 2 wide in the view's line colour
// on screen, trunc(2 x factor) and pure blue on a printer; a solid brush in
// the view's fill colour for points, diagonal cross hatching for polygons,
// none otherwise. The caller saves and restores the painter around it.
void SelectSketchPenBrush(QPainter& painter, const SketchDrawContext& context, int type);
