#pragma once
// The canvas that draws image files: raster, tile and background layers hand
// it a file and the world rectangle the picture covers (SetImage), and it
// decodes the file, stretches it into the device rectangle of that world
// rectangle in the back buffer (or straight onto a printer) and shows the
// back buffer on the output at once, so the map builds up image by image.
// The map view derives from it.
//
// Files of the image library's types are decoded whole at every draw, the
// reader chosen by the last three letters of the path; ECW files are read
// only in the window the view shows, at no more than screen size, through
// the raster-region readers of the platform (which report ECW as unreadable
// unless a decoder was registered). MrSID and JPEG 2000 layers draw
// themselves.
//
// Results of DrawImage: 1 drawn; -1 the image covers less than a device
// pixel; -2 the file cannot be decoded (tile caches delete such files); 0 no
// output or back buffer, and after an ECW file. Only an exception while
// decoding and an ECW file that does not open are shown to the user.
// User-interface thread only.

#include "viewer/canvas/draw_ctrl.h"

#include <QPolygonF>

#include <string>
#include <vector>

namespace platform {
class RasterRegionReader;
}

class CImageCtrl : public CDrawCtrl {
public:
    explicit CImageCtrl(QWidget* parent = nullptr);
    ~CImageCtrl() override;

    void ClearImageArea() override;
    int DrawImage() override;
    void DrawImagePart() override;
    BOOL GetImagePalette(const char* path, int* count, RGBQUAD* palette) override;
    // The file is rewritten beside itself and renamed over the original
    // only when the writer succeeded; the writer's result. A TIFF file keeps
    // everything but the colour map of its first page (GeoTIFF keys, later
    // pages); one without a colour table is left as it is (TRUE), one whose
    // page cannot take a colour map is refused.
    BOOL SetImagePalette(const char* path, const RGBQUAD* palette) override;
    void SetImageSourceRect(int left, int top, int width, int height) override;
    // Keeps a copy of the path: the caller may change its string before the draw.
    void SetImage(const char* path, double x1, double y1, double x2, double y2, int directory) override;
    // DrawImage and ClearImageArea then use the grid, the next SetImage forgets it.
    void SetImageGrid(const std::vector<double>& grid) override;
    BOOL DrawImageFile(DeviceContext* dc, const char* path, int x, int y, int width, int height,
                       int directory) override;
    BOOL DrawImageFilePart(DeviceContext* dc, const char* path, int x, int y, int width, int height, int srcX,
                           int srcY, int srcWidth, int srcHeight, int directory) override;

    // Draws the part of an ECW file that the view shows (1) or nothing (0).
    // Sets the reference resolution to the file's. A file that does not
    // open is told once in the status bar (ReportRasterFailure).
    int DrawEcwFile(const char* path);
    // Only the lines the reader delivered are drawn: a failed or cancelled
    // read leaves the rest of the view as it was.
    int DrawEcwRegion(platform::RasterRegionReader& reader, double left, double top, double right, double bottom,
                      int srcLeft, int srcTop, int srcRight, int srcBottom, int outputWidth,
                      int outputHeight) override;
    // The size at which a window is decoded for a device rectangle: never
    // more pixels than the window holds, four times the device size on paper.
    static void EcwOutputSize(int deviceWidth, int deviceHeight, int windowWidth, int windowHeight, bool printing,
                              int* outputWidth, int* outputHeight);

    // --- Map image export (area_image_export.cpp)
    // Draws every layer into the cleared back buffer; the map view does.
    virtual void RedrawNow(int unused = 0) { (void)unused; }
    // Saves the world rectangle at the current zoom as one image of the
    // path's type with its world file (and GeoTIFF tie point and pixel
    // scale for TIFF). The image is composed beside the target under a
    // temporary name and replaces the target only when every step
    // succeeded; a failure is shown to the user and leaves any existing
    // file as it was. 1 when written.
    int SaveAreaImage(double left, double top, double right, double bottom, const char* path);
    // Renders the cells of the rectangle into "PhotoCopy", bottom row first.
    BOOL CaptureAreaTiles(double left, double top, double right, double bottom, std::vector<std::string>* files,
                          int* columns, int* rows);
    // Makes the cell sizes uniform and trims the cells to the rectangle into
    // "PhotoClip"; the entries then name the trimmed files.
    BOOL PrepareClipFiles(std::vector<std::string>* files, double left, double top, double right, double bottom,
                          int columns, int rows);

    std::string ImagePath; // file of the next draw
    double ImageX1 = 0.0;  // world corners: (x1, y1) top-left, (x2, y2) bottom-right on the map
    double ImageY1 = 0.0;
    double ImageX2 = 0.0;
    double ImageY2 = 0.0;
    int SourceLeft = 0; // pixel window of DrawImagePart; right = left + width
    int SourceTop = 0;
    int SourceRight = 0;
    int SourceBottom = 0;
    int SourceWidth = 0;
    int SourceHeight = 0;
    int TiffDirectory = 0; // page of a TIFF file to decode
    std::vector<double> ImageGrid; // of SetImageGrid; empty: the rectangle
    // Set by the TIFF layers around their draws: every image drawn meanwhile
    // (into the back buffer, onto the printer, whole or in part) leaves out
    // its pixels of TranslateColor, so the layers below show through.
    BYTE DrawTranslateColor = 0;
    COLORREF TranslateColor = RGB(255, 255, 255);

private:
    struct DeviceBox {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    // Device rectangle of the stored image; false under one pixel.
    bool ImageDeviceBox(DeviceBox* box) const;
    // ImageGrid on the device, unrounded, and its cell count across; false
    // for a grid that is no square of points or covers under a pixel.
    bool ImageDeviceGrid(std::vector<QPointF>* points, int* cells) const;
    // The stored image cell by cell through ImageGrid (DrawImage's results).
    int DrawImageThroughGrid(const std::vector<QPointF>& points, int cells);
    // Decodes onto the printer, the hidden part left of or above the page
    // cut off; srcWidth 0 draws the whole picture.
    BOOL PrintImageFile(const DeviceBox& box, int srcX, int srcY, int srcWidth, int srcHeight);
    // TranslateColor while DrawTranslateColor is set; null otherwise.
    const COLORREF* ColourKey() const;
};
