#pragma once
// A view without a window for the point layer tests, point data sets written
// by shapelib, and pixel probes of the pictures drawn.

#include "viewer/canvas/draw_ctrl.h"
#include "viewer/shape/shp_point.h"
#include "viewer/shape/tests/shape_test_tools.h"

#include <QFontDatabase>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <string>
#include <utility>
#include <vector>

namespace pointtest {

class PointCanvas : public CDrawCtrl {
protected:
    void OnDraw(DeviceContext*) override {}
};

// 200 x 200 pixels over world 0..200 in both axes, one unit a pixel; y grows
// up the screen when yUp, down it otherwise. The back buffer is white and
// is the output.
inline void ShowWorld(PointCanvas& view, bool yUp)
{
    view.UpPlus = yUp ? 1 : 0;
    view.resize(200, 200);
    ASSERT_EQ(view.CreateBackBuffer(view.GetWindowDC(), RECT {0, 0, 200, 200}), TRUE);
    view.SetWorldRect(0, 0, 200, 200);
    view.SetOutputDC(view.GetBackBufferDC());
}

// The program's symbol font, as the frame installs it at start.
inline void InstallSymbolFont()
{
    static const int id = QFontDatabase::addApplicationFont(QStringLiteral(CHARTWISE_PROGRAM_DIR "/zqMapFont.ttf"));
    ASSERT_GE(id, 0) << "zqMapFont.ttf is not in the program folder";
}

// A data set of one shape type: each entry one record of its vertices.
inline std::string MakeShape(const QString& path, int type, const std::vector<std::vector<std::pair<double, double>>>& records)
{
    const std::string base = path.toStdString();
    SHPHandle shp = SHPCreate(base.c_str(), type);
    DBFHandle dbf = DBFCreate(base.c_str());
    EXPECT_TRUE(shp && dbf) << base;
    if (!shp || !dbf)
        return base + ".shp";
    const int field = DBFAddField(dbf, "id", FTInteger, 9, 0);
    for (std::size_t r = 0; r < records.size(); ++r) {
        std::vector<double> x;
        std::vector<double> y;
        std::vector<double> m;
        for (const auto& [px, py] : records[r]) {
            x.push_back(px);
            y.push_back(py);
            m.push_back(0.0);
        }
        SHPObject* object = SHPCreateSimpleObject(type, static_cast<int>(x.size()), x.data(), y.data(), m.data());
        SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
        DBFWriteIntegerAttribute(dbf, static_cast<int>(r), field, static_cast<int>(r));
    }
    SHPClose(shp);
    DBFClose(dbf);
    return base + ".shp";
}

inline QRgb Rgb(COLORREF color)
{
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

inline std::string Hex(QRgb rgb)
{
    return QString::asprintf("#%06x", rgb & 0xFFFFFF).toStdString();
}

// The pixel, or black outside the picture.
inline QRgb PixelAt(const QImage& image, int x, int y)
{
    return image.valid(x, y) ? image.pixel(x, y) & 0xFFFFFF : 0;
}

} // namespace pointtest
