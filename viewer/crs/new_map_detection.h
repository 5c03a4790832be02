#pragma once
// What the new-map dialog learns of its base file and how it settles the
// map's coordinate system: the file's kind, extent and facts, and a system
// detected from the file (a Shape file's ".prj", an image's GeoTIFF keys),
// completed from the coordinate-system lists and the EPSG look-ups, or picked
// by the user. The dialog holds one NewMapFileFacts and shows what these
// functions leave in it; the frame reads it after OK.
//
// ECW and MrSID images cannot be read on this system: choosing one is refused
// with the image layers' "cannot open" message and leaves nothing chosen.
// JPEG 2000 images are read through GDAL like MrSID ones (size and extent,
// no coordinate system).

#include "viewer/canvas/map_coordinate_system.h"

#include <string>
#include <vector>

enum BaseFileKind {
    kBaseFileNone = -1,
    kBaseFileShape = 1,
    kBaseFileTiff = 2,
    kBaseFileEcw = 3,
    kBaseFileMrSid = 4,
};

// The dialog's result; the initial values are those of an opening dialog.
struct NewMapFileFacts {
    int BaseFileType = kBaseFileNone;
    std::string BaseFilePath;
    int ProjModel = 0; // 1 projected, 2 geographic, -1 none
    int EPSG = -1;     // 1901: a system without a known code
    std::string ProjName;
    int GcsCode = -1;
    std::string GcsName;
    int DatumCode = 0;
    std::string DatumName;
    double Radius = -1.0;    // semi-major axis, metres
    double SemiMinor = -1.0; // metres
    double Factor = -1.0;    // inverse flattening
    std::string Proj4;
    int UpPlus = 1; // 0 when the user goes on without projection information
    double WorldLeft = 0.0;
    double WorldRight = 0.0;
    double WorldTop = 0.0;
    double WorldBottom = 0.0;
    int ShapeKind = -1; // 1 point, 2 polyline, 3 polygon, else shapelib's type
    int ShapeFieldCount = -1;
    int FeatureCount = -1;
    int PageCount = 1;
    std::vector<std::string> PageLines; // "        %d x %d\n" per TIFF directory
    double PixelWidth = -1.0;
    double PixelHeight = -1.0;
    double PixelsPerUnitX = -1.0;
    double PixelsPerUnitY = -1.0;
    unsigned short Compression = 0;

    // What the map view takes over: model, code, names, ellipsoid, y
    // direction, and the PROJ.4 text (trimmed) unless there is no model.
    MapCoordinateSystem CoordinateSystem() const;
};

// The candidates box: EPSG entries whose PROJ.4 text equals the file's, and
// the text it shows.
struct CandidateBox {
    std::vector<std::string> items;
    std::string text;
};

// By the last three letters of the path, without regard to case.
int BaseFileTypeOf(const std::string& path);

// Reads the chosen file and detects its system: `facts` starts from the
// values of a fresh choice, `box` empty. Returns the message to show when the
// file is refused (ECW, MrSID); `facts` is then back at its opening values.
std::string DetectBaseFile(const std::string& path, NewMapFileFacts* facts, CandidateBox* box);

// Completes the names, model, datum and ellipsoid of a system from its code
// and PROJ.4 text. Always true: a look-up that finds nothing changes nothing.
bool ResolveCrsNames(NewMapFileFacts* facts, int epsg, const std::string& proj4);

// Takes the names, the model and the ellipsoid out of an ESRI WKT text.
void ApplyEsriWkt(NewMapFileFacts* facts, const std::string& wkt);

// A system chosen in the picker (its code, listed entry and PROJ.4 text) or
// an entry chosen in the candidates box.
void ApplyPickedCrs(NewMapFileFacts* facts, int epsg, const std::string& entry, const std::string& proj4);
void ApplyCandidate(NewMapFileFacts* facts, const std::string& entry);

// The lines of the information list; also the candidates box text the facts
// call for. A Factor of exactly 0 becomes 1.
std::vector<std::string> NewMapInfoLines(NewMapFileFacts* facts, CandidateBox* box);

// The verdict of OK. The file checks come first, so that a map without a
// readable file is never made; a file without projection information asks
// whether to go on in plain coordinates.
enum class NewMapVerdict { Accept, AskNoProjection, Refuse };
struct NewMapCheck {
    NewMapVerdict verdict = NewMapVerdict::Accept;
    std::string message; // the refusal's text
};
NewMapCheck CheckNewMap(const NewMapFileFacts& facts);

// "LZW" for 5 and so on; empty for codes without a name.
std::string GetCompressionName(int code);

// White space removed at both ends.
std::string TrimText(const std::string& text);
