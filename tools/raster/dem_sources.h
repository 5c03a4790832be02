#pragma once
// The elevation sources of Reliefmaker that feed the relief pipeline: the
// GSI fundamental DEM XML reader, its entry point, and the job over zip
// archives of such files. Archives and XML come from outside: sizes, start
// points and entry names are checked before anything is allocated, indexed
// or written.

#include "tools/raster/relief_builder.h"

#include <QString>

#include <string>
#include <vector>

namespace toolcommon {
class JobReporter;
}

namespace raster {

// Control ids of the job's progress dialog.
inline constexpr int kUpperBarId = 1000;
inline constexpr int kUpperTextId = 1001;
inline constexpr int kLowerBarId = 1027;
inline constexpr int kLowerTextId = 1028;

// Largest grid the XML reader accepts (the finest GSI tiles are far below).
inline constexpr int kMaxGridSide = 10000;
inline constexpr long long kMaxGridCells = 25'000'000;

// Fills builder.floatGrid and builder.tile from a DEM XML file: mesh code,
// corners, grid limits and the values of the tuple list, stored from the
// start point on (earlier cells stay -9999). The file is read by its
// elements through the streaming XML reader, matched by namespace and local
// name, so every well-formed layout reads alike. False for a file that
// cannot be read or is not well-formed, has no tuple list, or whose grid or
// start point does not fit, with why in `why` (Japanese).
bool ReadGsiDemXml(ReliefBuilder& builder, const QString& path, QString* why = nullptr);

// Fills builder.shortGrid, builder.tile and its EPSG code from a 16-bit
// signed, one-sample, striped GeoTIFF; 0 for any other file. The SRTM form
// applies the fixes of the known faulty tiles by the file's title; the ALOS
// form makes every cell whose mask value is 3 no-data (the mask: 8 bits,
// one sample, the DSM's size).
int LoadTIFShort16(ReliefBuilder& builder, const QString& path);
int LoadTIFShort16WithMask(ReliefBuilder& builder, const QString& dsmPath, const QString& maskPath);

// Reader and pipeline of one GeoTIFF tile: `maskPath` empty for SRTM. The
// elevation file goes to `demPath` when `demFolder` is set.
int BuildReliefFromTif(ReliefBuilder& builder, const QString& tifPath, const QString& outputPath,
                       const QString& maskPath, const QString& demFolder, const QString& demPath);

// The sheet index of the elevation CD files: corners by mesh code.
struct SheetIndexEntry {
    int meshCode = 0;
    double east = 0, west = 0, south = 0, north = 0;
};
using SheetIndex = std::vector<SheetIndexEntry>;

// Every field ends at `separator`; text after the last one is a last field
// when not empty.
std::vector<std::string> SplitText(const std::string& text, char separator);
// Up to `length` characters from the 0-based `start`; empty beyond the end.
std::string CopyFixedField(const std::string& line, std::size_t start, std::size_t length);

// Appends the lines of a sheet index file (mesh code in field 0, south,
// west in 4 and 5, north, east in 19 and 20) and sorts by mesh code. False
// when the file cannot be read or a line has fewer than 21 fields (blank
// lines are passed over).
bool LoadZumeiIndex(const QString& path, SheetIndex& index);
bool FindZumeiEntry(const SheetIndex& index, int code, double& south, double& west, double& north, double& east);
inline void ClearZumeiIndex(SheetIndex& index) { index.clear(); }

// The elevation CD readers: fixed-width text of tenths of metres, corners
// from the sheet index. False for a file that cannot be read or a mesh code
// the index does not hold.
bool MEMToDEM(ReliefBuilder& builder, const QString& path, const SheetIndex& index);
bool SEMToDEM(ReliefBuilder& builder, const QString& path, const SheetIndex& index);
bool TEMToDEM(ReliefBuilder& builder, const QString& path, const SheetIndex& index);
// Reader and pipeline of one CD file; a reader failure shows its message.
int BuildReliefFromCd(CdSource source, ReliefBuilder& builder, const QString& path, const SheetIndex& index,
                      const QString& demFolder, const QString& outputFolder);

// Whether the file is a zip archive whose directory is consistent.
bool IsZipArchive(const std::string& path);

struct ReliefJobSettings {
    std::vector<std::string> entries; // archive paths, in job order
    QString demFolder;                // empty: no elevation files
    QString outputFolder;             // empty: no relief
    std::string workParent;           // the private unzip folder is made below it
    int webMercator = 1;
    int ecwOutput = 0;
    float sunAzimuth = 315.0f;
    float sunAltitude = 45.0f;
    double zFactor = 30.0;
    const ColorClassTable* colorClasses = nullptr;
};

struct ReliefJobOutcome {
    int result = 0;          // nonzero: the last file converted
    int skippedEntries = 0;  // zip entries refused (unsafe names, links) or unreadable
    int converted = 0;       // files converted
    // Archives, and files of archives ("archive/file.xml"), that were named
    // and passed over while the run went on.
    std::vector<std::string> skippedSources;
};

// Every archive's entries are unpacked into a private folder of this run
// and every XML file among them converted. Stops at the first file whose
// output fails, or on cancel; a damaged archive, one that cannot be
// unpacked, one that gives nothing to convert and an XML file that cannot
// be read are named and skipped, the run goes on, and its end text then
// names them instead of the success.
ReliefJobOutcome RunGsiDemJob(const ReliefJobSettings& settings, toolcommon::JobReporter& reporter);

// SRTM archives: every GeoTIFF converted to key.tif (the last 5 characters
// of its title) in the DEM and output folders.
ReliefJobOutcome RunSrtmJob(const ReliefJobSettings& settings, toolcommon::JobReporter& reporter);
// ALOS archives: every "...DSM.tif" below the archive's title folder with
// its "...MSK.tif" mask, to title/key.tif in the two folders.
ReliefJobOutcome RunAlosJob(const ReliefJobSettings& settings, toolcommon::JobReporter& reporter);

// Elevation CD jobs. Mem: every entry is a folder of MEM files (or a MEM
// file); Sem, Tem: every entry is a file. The sheet index comes from
// "ZumeiM2.csv" (MEM) or "ZumeiM1.csv" in `programFolder`.
ReliefJobOutcome RunCdJob(CdSource source, const ReliefJobSettings& settings, const QString& programFolder,
                          toolcommon::JobReporter& reporter);

// The closing text of a job by its run state, with the skipped entries and
// the names of the sources passed over (never the success text then).
QString ReliefEndMessage(int runState, int skippedEntries, const std::vector<std::string>& skippedSources = {});

} // namespace raster
