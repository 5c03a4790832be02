#pragma once
// The classified point layer (class code 201, "Shape Point Classify"): the
// points of a Shape file drawn with icons chosen by classes of one
// attribute field. The icons are the ".ico" files of one folder
// (Symbol.IconPath), sorted by name; a class names a file by its position
// in that list (Style) and an image inside it (Size).
//
// Fixed mode (IconStyleFix and IconSizeFix both 1) draws every point with
// icon IconStyle, image IconSize, as the plain point layer draws icons.
// Otherwise each class draws its records with its own icon, image and
// offsets, and records that no class takes are drawn as in fixed mode. A
// class whose icon or image is not there draws nothing; drawing changes no
// member that the layer saves.
//
// The "Layer" element keeps the field, the icon settings and the classes
// ("IconData"), no marker, font or colour settings; every key it reads is
// required (XmlElementMissing). User-interface thread only.

#include "viewer/shape/shp_classified.h"
#include "viewer/shape/shp_point.h"

#include <string>
#include <vector>

class CShpPointCF : public CShpPoint {
public:
    CShpPointCF();
    ~CShpPointCF() override;

    ShpClassification Classification;
    std::vector<std::string> IconFileList;
    int IconStyle = 0;
    int IconSize = 0;
    int IconStyleFix = 1;
    int IconSizeFix = 1;

    // The full paths of the folder's files matching the pattern ("*.ico",
    // any letter case), sorted by name. Always TRUE.
    static BOOL LoadIconFileList(std::vector<std::string>& list, const std::string& folder, const char* pattern);

    // 0 without icons, else 1 after drawing.
    int Draw(CDrawCtrl* view) override;
    void DrawLegendSymbol(DeviceContext*, const RECT&) override {}
    // The point classification dialog on copies; TRUE after it applied.
    int EditStyle() override;

    void ReadXml(CXmlNode layer) override;
    void WriteXml(CXml* document, CXmlNode parent) override;

    // Image `image` of the icon file at every point of the records, centred
    // and moved by the offsets (scaled to the output device when asked).
    // The records' header boxes, when the caller has read them already.
    void DrawClassIcons(const std::vector<int>& ids, const std::string& iconFile, int image, int offsetX, int offsetY,
                        bool scaleOffsets, const std::vector<platform::ShapeBox>* boxes = nullptr,
                        const std::vector<char>* readable = nullptr);

private:
    // The icon file of a list position; empty outside the list.
    std::string IconFileAt(int index) const;
};
