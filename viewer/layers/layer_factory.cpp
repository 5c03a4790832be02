/*
 * Maps numeric codes to layer objects and data files to codes. FileLayerCodeFor picks a code from
 * a path, and CreateFileLayer turns a code into a layer through the maker a module registered for
 * it; background layers take the same route by catalogue index. Registration checks the fixed
 * tables first, so the maker maps hold only known keys. Makers must be registered before anything
 * is created, because creation gives null for a key without one.
 */
#include "viewer/layers/layer_factory.h"

#include "platform/formats/shape_open.h"
#include "platform/system/handles.h"
#include "viewer/layers/defined_layer_catalog.h"

#include <shapefil.h>

const std::array<LayerClassRow, 26> LayerClassTable = {{
    {101, "CShpPoint", "Shape Point", 101, LayerArgument::None},
    {102, "CShpPolyline", "Shape Polyline", 102, LayerArgument::None},
    {103, "CShpPolygon", "Shape Polygon", 103, LayerArgument::None},
    {104, "CShpText", "Shape Text", 104, LayerArgument::None},
    {106, "CShpPointM2", "Shape Point M2", 106, LayerArgument::MeshLevel},
    {107, "CShpPolylineM2", "Shape Polyline M2", 107, LayerArgument::MeshLevel},
    {108, "CShpPolygonM2", "Shape Polygon M2", 108, LayerArgument::MeshLevel},
    {109, "CShpTextM2", "Shape Text M2", 109, LayerArgument::MeshLevel},
    {151, "CGpxPoint", "GPX Point", 151, LayerArgument::None},
    {152, "CGpxPolyline", "GPX Polyline", 152, LayerArgument::None},
    {153, "CNMEAPolyline", "NMEA0184 Polyline", 153, LayerArgument::None},
    {154, "CNmeaPoint", "NMEA0184 Point", 154, LayerArgument::None},
    {155, "CMapMove", "Map Move", 155, LayerArgument::None},
    {156, "CGPSCom", "Serial GPS Rout", 156, LayerArgument::None},
    {157, "CGpxText", "GPX Text", 157, LayerArgument::None},
    {201, "CShpPointCF", "Shape Point Classfy", 202, LayerArgument::None},
    {202, "CShpPolylineCF", "Shape Polyline Classfy", 202, LayerArgument::None},
    {203, "CShpPolygonCF", "Shape Polygon Classfy", 203, LayerArgument::None},
    {211, "CTIFImage", "Tiff Image", 211, LayerArgument::None},
    {212, "CECWView", "ECW Image", 212, LayerArgument::None},
    {213, "CMrSidView", "MrSID Image", 213, LayerArgument::None},
    {221, "CTIFImageM2", "TIF Image M2", 221, LayerArgument::MeshLevel},
    {222, "CECWViewM2", "ECW Image M2", 222, LayerArgument::MeshLevel},
    {223, "CMrSidViewM2", "MrSid Image M2", 223, LayerArgument::MeshLevel},
    {231, "CTIFImageM10", "TIF Image M10", 231, LayerArgument::Level},
    {241, "CTIFImageD5", "TIF Image D5", 241, LayerArgument::Level},
}};

const LayerClassRow* FindLayerClass(int code)
{
    for (const LayerClassRow& row : LayerClassTable) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

std::string LayerPathToCheck(int code, CXmlNode layer)
{
    // The cases are exactly the codes whose table row takes a mesh or tiling level. A new tiled
    // class needs a case here as well as a row, or its FileName would be returned instead of its
    // root folder.
    switch (code) {
    case 106:
    case 107:
    case 108:
    case 109:
    case 221:
    case 222:
    case 223:
    case 231:
    case 241:
        return layer.ChildText("SavePath");
    default:
        return layer.ChildText("FileName");
    }
}

LayerFactory& LayerFactory::Global()
{
    static LayerFactory factory;
    return factory;
}

bool LayerFactory::RegisterFileLayer(int code, FileLayerMaker make)
{
    // An empty maker is refused here because calling an empty std::function later would throw
    // instead of giving null.
    if (!FindLayerClass(code) || !make)
        return false;
    fileLayers_[code] = std::move(make);
    return true;
}

bool LayerFactory::RegisterDefinedLayer(int index, DefinedLayerMaker make)
{
    if (!FindDefinedLayerRow(index) || !make)
        return false;
    definedLayers_[index] = std::move(make);
    return true;
}

std::unique_ptr<CBaseObj> LayerFactory::CreateFileLayer(int code, int argument) const
{
    const LayerClassRow* row = FindLayerClass(code);
    const auto found = fileLayers_.find(code);
    if (!row || found == fileLayers_.end())
        return nullptr;
    // A stray argument never reaches a class that takes none: code 101 with argument 3 calls its
    // maker with 0, code 106 with 3 passes 3.
    return found->second(row->argument == LayerArgument::None ? 0 : argument);
}

std::unique_ptr<CImageObj> LayerFactory::CreateDefinedLayer(int index, int level) const
{
    const DefinedLayerRow* row = FindDefinedLayerRow(index);
    const auto found = definedLayers_.find(index);
    if (!row || found == definedLayers_.end())
        return nullptr;
    // Index 35 with level 6 passes 6 to its maker; index 29, whose row takes no level, passes 0.
    return found->second(row->takesLevel ? level : 0);
}

bool LayerFactory::HasDefinedLayer(int index) const
{
    // Tests the same two conditions as CreateDefinedLayer but does not call the maker, so a maker
    // that itself returns null still counts as present.
    return FindDefinedLayerRow(index) && definedLayers_.count(index) > 0;
}

int GetShapeFileType(const std::string& path)
{
    const platform::ShpKeeper shape(platform::OpenShape(path, "rb"));
    if (!shape)
        return -1;
    int count = 0;
    int type = -1;
    // shapelib skips the bounds when their pointers are null; only the type is used here.
    SHPGetInfo(shape.get(), &count, &type, nullptr, nullptr);
    return type;
}

namespace {

// Only the last three characters count: "a.TIF" is a TIFF, "a.tiff" is not.
QString LastThreeLower(const std::string& path)
{
    // The dot is not looked at, so a name ending in "xtif" also counts as tif; a path shorter than
    // three characters comes back whole.
    const QString text = QString::fromStdString(path);
    return text.right(3).toLower();
}

int ShapeLayerCode(int shapeType)
{
    // Multipoint, multipatch and null shapes, and the -1 of a file that did not open, end in the
    // default and give 0.
    switch (shapeType) {
    case SHPT_POINT:
    case SHPT_POINTZ:
    case SHPT_POINTM:
        return 101;
    case SHPT_ARC:
    case SHPT_ARCZ:
    case SHPT_ARCM:
        return 102;
    case SHPT_POLYGON:
    case SHPT_POLYGONZ:
    case SHPT_POLYGONM:
        return 103;
    default:
        return 0;
    }
}

int AskPointOrLine(const PointLineChooser& choose, const PointLineQuestion& question, int pointCode,
                   int lineCode)
{
    // A missing chooser counts as a cancel; calling the empty function would throw.
    if (!choose)
        return 0;
    switch (choose(question)) {
    case 1:
        return pointCode;
    case 2:
        return lineCode;
    default:
        return 0;
    }
}

} // namespace

int FileLayerCodeFor(const std::string& path, const PointLineChooser& choose)
{
    const QString extension = LastThreeLower(path);
    if (extension == QLatin1String("tif"))
        return 211;
    if (extension == QLatin1String("ecw"))
        return 212;
    if (extension == QLatin1String("sid") || extension == QLatin1String("jp2"))
        return 213;
    // Only this branch opens the file; the others trust the ending, so a damaged tif still gets
    // its code.
    if (extension == QLatin1String("shp"))
        return ShapeLayerCode(GetShapeFileType(path));
    if (extension == QLatin1String("gpx")) {
        return AskPointOrLine(choose,
                              {QStringLiteral("GPX読み込み選択"), QStringLiteral("GPX読み込み点/線形式の選択"),
                               QStringLiteral("GPX点"), QStringLiteral("GPX線"),
                               QStringLiteral("キャンセル")},
                              151, 152);
    }
    if (extension == QLatin1String("log")) {
        return AskPointOrLine(choose,
                              {QStringLiteral("NMEA読み込み選択"), QStringLiteral("NMEA読み込み点/線形式の選択"),
                               QStringLiteral("NMEA点"), QStringLiteral("NMEA線"),
                               QStringLiteral("キャンセル")},
                              154, 153);
    }
    return 0;
}
