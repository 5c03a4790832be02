#pragma once
// A map view for fuzz targets that draw layers: its back buffer takes the
// drawing, nothing is shown.

#include "viewer/canvas/draw_ctrl.h"

class FuzzView : public CDrawCtrl {
public:
    FuzzView(int width, int height)
    {
        resize(width, height);
        UpPlus = 1;
        CreateBackBuffer(GetWindowDC(), RECT{0, 0, width, height});
    }

protected:
    void OnDraw(DeviceContext*) override {}
};
