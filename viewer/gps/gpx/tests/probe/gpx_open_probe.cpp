// Opens a GPX file as one of the viewer's GPX layers ("point", "line" or
// "text", the kinds the add-layer question offers) and draws it once over
// the whole file; the hostile-file tests measure its memory and time in a
// process of its own. Exit 0 when it opened and drew, 1 when it did not
// open, 2 on wrong arguments.
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/gps/gpx/gpx_point.h"
#include "viewer/gps/gpx/gpx_polyline.h"
#include "viewer/gps/gpx/gpx_text.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

class ProbeView : public CDrawCtrl {
public:
    ProbeView()
    {
        resize(800, 600);
        UpPlus = 1;
        CreateBackBuffer(GetWindowDC(), RECT{0, 0, 800, 600});
        SetWorldRect(120.0, 45.0, 150.0, 20.0);
    }

protected:
    void OnDraw(DeviceContext*) override {}
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    ProbeView view;
    SetGpsViewSource([&view] { return &view; });
    std::unique_ptr<CBaseObj> layer;
    if (std::strcmp(argv[1], "point") == 0) {
        layer = std::make_unique<CGpxPoint>();
    } else if (std::strcmp(argv[1], "line") == 0) {
        layer = std::make_unique<CGpxPolyline>();
    } else if (std::strcmp(argv[1], "text") == 0) {
        auto text = std::make_unique<CGpxText>();
        text->FieldNo = 3; // the name
        layer = std::move(text);
    } else {
        return 2;
    }
    if (!layer->Open(argv[2]))
        return 1;
    layer->Draw(&view);
    std::printf("drawn\n");
    SetGpsViewSource(nullptr);
    return 0;
}
