#pragma once
// What the ECW layer (212) and the MrSID / JPEG 2000 layer (213) share: a
// file that is never decoded whole. Open reads the header only (size,
// extent, coordinate system); every Draw decodes the pixel window that meets
// the view, at the output size the layer chooses, through the platform's
// region readers, and the view stretches it into place.
//
// Open fails (FALSE, the layer unchanged) on a file that does not decode;
// a layer added by the user then shows the reader's reason. A layer read
// from a work file keeps its element: when its file cannot be decoded here
// it stays in the legend, draws nothing and is written back as it was read,
// and the work-file reader names it once per map. A cell or file that fails
// while painting is told once in the status bar. User-interface thread only.

#include "viewer/layer/image_obj.h"

#include <string>
#include <utility>
#include <vector>

namespace platform {
class RasterRegionReader;
}

class RegionRasterView : public CImageObj {
public:
    RegionRasterView();

    BOOL Open(const std::string& path) override;
    // 1 when the layer meets the view (drawn or not), 0 when it does not.
    int Draw(CDrawCtrl* view) override;
    void DrawLegendSymbol(DeviceContext* dc, const RECT& rect) override;
    BOOL FillInfoList(QTreeWidget* list, QDialog* owner) override;
    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;
    void AttachView(CDrawCtrl* view) override;
    bool CannotBeShown() const override;

    // Decodes the pixel window (corners included) of the file onto the
    // world rectangle; false when nothing was drawn.
    bool DrawRegion(CDrawCtrl* view, const std::string& path, double left, double top, double right, double bottom,
                    int firstColumn, int firstRow, int lastColumn, int lastRow);

    // Extent from a world file (platform/formats/world_file.h): missing or
    // unreadable numbers count 0, an empty file gives zeros; FALSE when the
    // file cannot be opened or holds a non-finite number.
    static BOOL ReadWorldFile(const std::string& worldPath, int width, int height, double* left, double* top,
                              double* right, double* bottom);

    // The largest image (width x height) a layer opens, 2^30 pixels.
    static constexpr double kMaxDeclaredPixels = 1073741824.0;

    // The lower-case extensions this layer opens.
    virtual bool TakesExtension(const std::string& lowerExtension) const = 0;
    // The legend sample's text.
    virtual std::string LegendText() const = 0;

protected:
    struct Header {
        int width = 0;
        int height = 0;
        double left = 0, top = 0, right = 0, bottom = 0;
        int epsg = -1;
        std::string projection;
        std::string datum;
        bool hasTransform = false;
        double cellX = 0, cellY = 0;
    };
    // The file's header; false with the reason when it does not decode.
    bool ReadHeader(const std::string& path, Header* header, std::string* error) const;
    // The extent a world file beside the image gives, when this layer reads one.
    virtual bool WorldFileExtent(const std::string& path, const Header& header, double* left, double* top,
                                 double* right, double* bottom) const = 0;
    // Whether Open takes the file's coordinate system.
    virtual bool TakesCoordinateSystem() const = 0;
    // The decode size of a window of windowWidth x windowHeight pixels for a
    // device rectangle of deviceWidth x deviceHeight.
    virtual void OutputSize(CDrawCtrl* view, int deviceWidth, int deviceHeight, int windowWidth, int windowHeight,
                            int* outputWidth, int* outputHeight) const = 0;
    // Open's work without a message; the reason in *error.
    BOOL OpenQuietly(const std::string& path, std::string* error);
    // Steps of Draw on the extent the layer holds: the overlap, the window
    // and DrawRegion. 0 when the extent misses the view.
    int DrawExtent(CDrawCtrl* view);
    // A failing file while painting, told once.
    void ReportDrawFailure(CDrawCtrl* view, const std::string& path, const std::string& reason) const;

    // The element as read from the work file (its XML, attributes and
    // nested elements included), written back unchanged while no file has
    // opened.
    void KeepReadElement(CXmlNode layer);
    void WriteReadElement(CXmlNode parent) const;
    std::string m_readElement;
    bool m_fromWorkFile = false;
    bool m_opened = false;
};

// ECW image layer (212).
class CECWView : public RegionRasterView {
public:
    CECWView();
    void WriteXml(CXml* document, CXmlNode parent) override;
    bool TakesExtension(const std::string& lowerExtension) const override { return lowerExtension == "ecw"; }
    std::string LegendText() const override { return "ECW"; }
    // a.eww before a.tfw.
    static BOOL ReadEcwWorldFile(const std::string& path, int width, int height, double* left, double* top,
                                 double* right, double* bottom);

protected:
    bool WorldFileExtent(const std::string& path, const Header& header, double* left, double* top, double* right,
                         double* bottom) const override;
    bool TakesCoordinateSystem() const override { return true; }
    // The device size, never more than the window.
    void OutputSize(CDrawCtrl* view, int deviceWidth, int deviceHeight, int windowWidth, int windowHeight,
                    int* outputWidth, int* outputHeight) const override;
};

// MrSID and JPEG 2000 image layer (213).
class CMrSidView : public RegionRasterView {
public:
    CMrSidView();
    void WriteXml(CXml* document, CXmlNode parent) override;
    bool TakesExtension(const std::string& lowerExtension) const override
    {
        return lowerExtension == "sid" || lowerExtension == "jp2";
    }
    std::string LegendText() const override { return "Sid"; }
    // b.sdw before b.tfw.
    static BOOL ReadSdwWorldFile(const std::string& path, int width, int height, double* left, double* top,
                                 double* right, double* bottom);
    // The power of two d with d < r <= 2d for r = min(window / device) + 0.1,
    // 1 while r <= 2. 0 for an empty device rectangle.
    static int Reduction(int deviceWidth, int deviceHeight, int windowWidth, int windowHeight);

protected:
    // Only b.sdw overrides the header; b.tfw alone is not used.
    bool WorldFileExtent(const std::string& path, const Header& header, double* left, double* top, double* right,
                         double* bottom) const override;
    bool TakesCoordinateSystem() const override { return false; }
    // The window reduced by Reduction.
    void OutputSize(CDrawCtrl* view, int deviceWidth, int deviceHeight, int windowWidth, int windowHeight,
                    int* outputWidth, int* outputHeight) const override;
};
