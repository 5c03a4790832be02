#pragma once
// The grid method of datum change: a parameter file (.par) gives, for the
// south-west corner of every third-level regional mesh (30" of latitude by
// 45" of longitude), the corrections of latitude dB and longitude dL in
// seconds of arc; the correction at a point is interpolated bilinearly from
// the four corners of its mesh.
//
// The grid table is one per process, sorted by mesh code. It is loaded on the
// user-interface thread while no job runs and only read during a job, so it
// has no lock. A point outside latitude 20..46 and longitude 120..154, or one
// whose own or neighbouring meshes are not in the table, has no value: the
// lookups then return false and leave their outputs untouched. Angles are
// decimal degrees, latitude first.

#include <QString>

#include <cstdint>
#include <string>

namespace conversion {

struct GridShiftRecord {
    std::int32_t meshCode; // 8-digit third-level mesh code of the south-west corner
    double dB;             // latitude correction, seconds of arc
    double dL;             // longitude correction, seconds of arc
};

// Shown by the dialogs when ReadGridParameterFile returns -1.
inline constexpr const char* kGridParameterFileError = "パラメーターファイルは正しくではありません";

// The message for a grid file that is missing or has no header: the file's
// name and the folder it was looked for in follow the text.
QString GridFileErrorText(const std::string& path);

// Appends the records of the file to the grid table and sorts it. The header
// line (holding "MeshCode", "dB(sec)" and "dL(sec)") must be among the first
// 17 lines; every later line is a record with the mesh code at its start and
// dB and dL in the fixed columns 10-18 and 20-28. Returns the number of rows
// after the load, or -1 when the file cannot be opened or has no header (the
// table is then unchanged).
int ReadGridParameterFile(const std::string& path);
// Reprojector's reading: the first two lines are skipped whatever they hold
// and every later line is a record. Returns the rows after the load, or -1
// when the file cannot be opened.
int ReadGridParameterFileAfterTwoLines(const std::string& path);
void ClearGridParameters();

// The first line of a text file without its line end, decoded from CP932;
// false (title untouched) when the file cannot be read or the line is not
// CP932.
bool ReadFirstLine(const std::string& path, std::string& title);

// Third-level mesh of a point and the point's place in it (fy from the south
// edge, fx from the west edge, each normally in [0, 1)); false when a digit
// falls outside its range.
bool ComputeMeshCode(double lat, double lon, int& code, double& fy, double& fx);
// The meshes east, north and north-east of a mesh; false for a code that is
// not 8 digits.
bool GetNeighbourMeshCodes(int code, int& east, int& north, int& northEast);
// a south-west, b east, c north, d north-east corner value.
bool BilinearInterpolate(double a, double b, double c, double d, double fx, double fy, double& v);

bool InterpolateGridShift(double lat, double lon, double& dB, double& dL);

// The shift of the loaded file (Tokyo to JGD2000 with "TKY2JGD.par", JGD2000
// to JGD2011 with "touhokutaiheiyouoki2011.par") and its reverse.
bool ShiftDatumForward(double lat, double lon, double& lat2, double& lon2);
bool ShiftDatumInverse(double lat, double lon, double& lat2, double& lon2);

} // namespace conversion
