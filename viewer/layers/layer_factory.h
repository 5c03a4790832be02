#pragma once
// The layer factory: every layer class by its LayerClassCode (file layers)
// or its DefinedLayerIndex (background layers), and the choice of a file
// layer class by the extension of a data file.
//
// The factory knows the complete table of class codes; the classes
// themselves live in the layer modules, and each module registers a maker
// for its own codes and indexes at start-up (the program's main calls the
// modules' registration functions with LayerFactory::Global() before the
// first map is read). A code or index without a registered maker creates
// nothing, exactly like a code that does not exist, so callers treat a
// class that is not built as unknown: nothing pretends to draw.
//
// Makers are registered before use, on the user-interface thread.

#include "viewer/layer/base_obj.h"
#include "viewer/layer/image_obj.h"

#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

// What a file layer's constructor takes.
enum class LayerArgument {
    None,
    MeshLevel, // MeshLevel 1, 2, 25 or 3 of a standard-mesh set
    Level,     // tiling level of the 10 km and 5-degree TIFF sets
};

struct LayerClassRow {
    int code;
    const char* className;
    const char* typeName; // the Name the class sets
    int kind;             // the LayerKind the class sets
    LayerArgument argument;
};

// The 26 class codes; no other code exists.
extern const std::array<LayerClassRow, 26> LayerClassTable;
const LayerClassRow* FindLayerClass(int code);

// The path the work-file reader checks on disk before it creates the layer
// of a "Layer" element with class code `code`: the root folder ("SavePath")
// for the mesh-tiled Shape classes (106 to 109) and the tiled raster classes
// (221, 222, 223, 231, 241), whose "FileName"
// is only the last tile drawn and is empty until a draw found one; the data
// file ("FileName") for every other class. The text as stored (it may be
// relative or hold "\" separators); empty when the element lacks it.
std::string LayerPathToCheck(int code, CXmlNode layer);

class LayerFactory {
public:
    // `argument` is the constructor argument of the row (0 for None).
    using FileLayerMaker = std::function<std::unique_ptr<CBaseObj>(int argument)>;
    // `level` is 0 for classes that take none.
    using DefinedLayerMaker = std::function<std::unique_ptr<CImageObj>(int level)>;

    // The program's factory.
    static LayerFactory& Global();

    // False (nothing registered) for a code outside the table or an index
    // without a catalogue row. A second registration replaces the first.
    bool RegisterFileLayer(int code, FileLayerMaker make);
    bool RegisterDefinedLayer(int index, DefinedLayerMaker make);

    // Null for an unknown code or one whose class is not registered.
    std::unique_ptr<CBaseObj> CreateFileLayer(int code, int argument = 0) const;
    // Null for index 34, an index outside 0..38 or one not registered; the
    // level reaches only the classes that take one.
    std::unique_ptr<CImageObj> CreateDefinedLayer(int index, int level) const;
    // Whether CreateDefinedLayer gives a layer for the index, without making one.
    bool HasDefinedLayer(int index) const;

private:
    std::map<int, FileLayerMaker> fileLayers_;
    std::map<int, DefinedLayerMaker> definedLayers_;
};

// The point/line question for GPX files and NMEA logs; the answer is 1 for
// the first button, 2 for the second, anything else for cancel.
struct PointLineQuestion {
    QString title;
    QString prompt;
    QString first;
    QString second;
    QString cancel;
};
using PointLineChooser = std::function<int(const PointLineQuestion&)>;

// The shapelib shape type of a Shape file opened read-only; -1 when it does
// not open.
int GetShapeFileType(const std::string& path);

// The class code for a data file by the last three characters of its path,
// compared without regard to case: tif, ecw, sid and jp2; shp by its shape type
// (point, line and polygon types, with their Z and M forms); gpx and log by
// the user's point/line choice. 0 when nothing is to be created.
int FileLayerCodeFor(const std::string& path, const PointLineChooser& choose);
