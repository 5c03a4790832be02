#pragma once
// The canvas under the map view with what the sketch objects need of it: the
// sketch list drawn over the map, the fill of new figures (the map settings
// dialog edits it, the profile does not keep it) and the frame's status bar
// that reports on sketch files. The map view derives from it, so the sketch
// code reaches the view without depending on it.

#include "platform/system/win_types.h"
#include "viewer/canvas/image_ctrl.h"
#include "viewer/sketch/sketch_list.h"

#include <mutex>

class CProgStatusBar;

class SketchCanvas : public CImageCtrl {
public:
    using CImageCtrl::CImageCtrl;

    SketchList Sketches;
    COLORREF UserDrawFillColor = RGB(255, 0, 0);
    CProgStatusBar* ProgStatusBar = nullptr; // the frame's, from OnInitialUpdate

    // Held by whatever draws into the view's buffers: the paint, the sketch
    // list, and workers that draw from their own thread.
    std::unique_lock<std::recursive_mutex> LockDrawing() { return std::unique_lock(m_drawMutex); }

private:
    std::recursive_mutex m_drawMutex;
};
