// The map image export: the rectangle rendered in cells of the view's size,
// the cells trimmed to it and joined row by row into one BMP or TIFF (other
// types converted from a joined BMP), then georeferenced.
#include "viewer/layer/area_image_export.h"

#include "DibLib/dib_stream.h"
#include "DibLib/image_file_dispatch.h"
#include "DibLib/path_helpers.h"
#include "platform/desktop/message_box.h"
#include "platform/system/handles.h"
#include "viewer/canvas/image_ctrl.h"
#include "viewer/canvas/map_spatial_reference.h"
#include "viewer/layer/image_obj.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStatusBar>

#include <geotiffio.h>
#include <xtiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// In map units. It keeps rounding from adding a column or row when the rectangle is an exact
// multiple of the view.
constexpr double kEdgeTolerance = 1e-7;
// Bounds the total number of cells and also stops the counting along each axis.
constexpr int kMaxCells = 65535;
// Compared with the summed size of the trimmed cells, before anything is joined.
constexpr long long kMaxClipBytes = 2000999999LL;
constexpr const char* kSoftware = "Chartwise map image export";
constexpr const char* kArtist = "Chartwise";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The EPSG code of a system that is one, else 0.
int EpsgCodeOf(OGRSpatialReferenceH srs)
{
    // A null key asks for the authority of the system as a whole; either call may return null for
    // a system without one.
    const char* authority = OSRGetAuthorityName(srs, nullptr);
    const char* code = OSRGetAuthorityCode(srs, nullptr);
    if (!authority || !code || std::strcmp(authority, "EPSG") != 0)
        return 0;
    const int value = std::atoi(code);
    // In GeoTIFF keys 32767 stands for a user-defined system, so codes from there on are not
    // passed on. The caller takes 0 as no code to write.
    return value > 0 && value < 32767 ? value : 0;
}

// "<image without its extension>.prj", replaced whole.
bool WritePrjFile(const std::string& image, const std::string& text)
{
    const QFileInfo info(Q(image));
    // Cuts off the last extension alone: "a.b.tif" gets "a.b.prj".
    QSaveFile file(info.dir().filePath(info.completeBaseName() + QStringLiteral(".prj")));
    // A short write skips the commit, and QSaveFile then leaves an existing .prj as it was.
    return file.open(QIODevice::WriteOnly)
        && file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size())
        && file.commit();
}

void Message(const QString& text, const char* caption)
{
    platform::MessageBox(text, QString::fromUtf8(caption), MB_OK);
}

// A view may have no status bar; Progress below makes the same allowance for the bar.
void Status(QStatusBar* bar, const char* text)
{
    if (bar)
        bar->showMessage(QString::fromUtf8(text));
}

void Progress(QProgressBar* bar, int percent)
{
    if (bar)
        bar->setValue(percent);
}

// File types are told by the last three characters in lower case: "Map.TIF" gives "tif", while
// "map.jpeg" gives "peg", which still counts as neither tif nor bmp. A shorter path is returned
// whole.
std::string LowerTail(const std::string& path)
{
    std::string tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    // The parameter is unsigned because tolower is undefined for negative values, which bytes of
    // UTF-8 names can be.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail;
}

// Creates the working folder with its parents and empties it.
bool PrepareFolder(const std::string& folder)
{
    if (!QDir().mkpath(Q(folder)))
        return false;
    // Succeeds once the folder exists; a file that could not be removed is not reported.
    return CImageObj::DeleteFolderFiles(folder.c_str()) != FALSE;
}

// The back buffer as a 24-bit bottom-up BMP, written in one go.
bool WriteBufferBmp(const QImage& buffer, const std::string& path)
{
    // Fixes the source at three bytes a pixel in the order red, green, blue, whatever format the
    // buffer has.
    const QImage image = buffer.convertToFormat(QImage::Format_RGB888);
    const int width = image.width();
    const int height = image.height();
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and are stored in 16.
    const int stride = (width * 3 + 3) & ~3;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(stride) * static_cast<std::uint32_t>(height);
    // Zero filling also supplies the row padding and the header fields not set below, among them
    // compression 0.
    QByteArray data(static_cast<int>(54 + imageSize), '\0');
    auto put16 = [&](int at, std::uint16_t v) { std::memcpy(data.data() + at, &v, 2); };
    // Copies bytes because fields such as the one at offset 2 are not aligned. The value goes out
    // in the machine's own byte order, which has to be little-endian for a BMP.
    auto put32 = [&](int at, std::uint32_t v) { std::memcpy(data.data() + at, &v, 4); };
    data[0] = 'B';
    data[1] = 'M';
    put32(2, 54 + imageSize);
    // Pixels start after 14 bytes of file header and 40 of info header.
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(width));
    // A positive height declares the rows bottom-up, which is why the loop below takes the image's
    // last row first.
    put32(22, static_cast<std::uint32_t>(height));
    put16(26, 1);
    put16(28, 24);
    for (int y = 0; y < height; ++y) {
        const uchar* from = image.constScanLine(height - 1 - y);
        char* to = data.data() + 54 + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            // BMP stores blue first, so the outer two bytes change places.
            to[x * 3] = static_cast<char>(from[x * 3 + 2]);
            to[x * 3 + 1] = static_cast<char>(from[x * 3 + 1]);
            to[x * 3 + 2] = static_cast<char>(from[x * 3]);
        }
    }
    QFile file(Q(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(data) == data.size();
}

using FilePtr = platform::FileKeeper;

// The fields of the 40-byte info header in file order. They are read one at a time, so padding
// inside the struct does not matter.
struct BmpInfo {
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::int32_t xPels = 0;
    std::int32_t yPels = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};

// Succeeds for a whole value alone; the bytes are taken in the machine's own order.
template <typename T>
bool ReadValue(std::FILE* file, T* value)
{
    return std::fread(value, sizeof(T), 1, file) == 1;
}

template <typename T>
bool WriteValue(std::FILE* file, T value)
{
    return std::fwrite(&value, sizeof(T), 1, file) == 1;
}

// The 14-byte file header (skipped) and the info header, field by field.
bool ReadBmpInfoHeader(BmpInfo* info, std::FILE* file)
{
    char fileHeader[14];
    if (std::fread(fileHeader, 1, 14, file) != 14 || fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return false;
    // The order of the reads is the file's layout, and the chain stops at the first failure. A
    // longer header is skipped to its end: size 124 moves on by another 84 bytes, to the palette
    // or pixels.
    return ReadValue(file, &info->size) && ReadValue(file, &info->width) && ReadValue(file, &info->height)
        && ReadValue(file, &info->planes) && ReadValue(file, &info->bitCount) && ReadValue(file, &info->compression)
        && ReadValue(file, &info->sizeImage) && ReadValue(file, &info->xPels) && ReadValue(file, &info->yPels)
        && ReadValue(file, &info->clrUsed) && ReadValue(file, &info->clrImportant) && info->size >= 40
        && std::fseek(file, static_cast<long>(info->size) - 40, SEEK_CUR) == 0;
}

// Zero used colours means a full table, so 8 bits give 256 entries; from 24 bits on there is no
// palette to read.
int PaletteCount(const BmpInfo& info)
{
    if (info.bitCount >= 24)
        return 0;
    return info.clrUsed ? static_cast<int>(info.clrUsed) : 1 << info.bitCount;
}

// The bytes that hold pixels, without padding: 5 pixels of 24 bits are 15 bytes, 10 pixels of 1
// bit are 2. The 64-bit product keeps a wide row from overflowing.
int RowBytes(const BmpInfo& info) { return static_cast<int>((static_cast<long long>(info.width) * info.bitCount + 7) / 8); }

// The same row as it lies in the file, rounded up to 4 bytes: 5 pixels of 24 bits are 120 bits, so
// 16 bytes. JoinRows skips the difference.
int StoredRowBytes(const BmpInfo& info) { return ((info.width * info.bitCount + 31) / 32) * 4; }

// The position of the open file is part of its state: after OpenCell it stands at the bottom row,
// and JoinRows moves it on one row at a time.
struct Cell {
    FilePtr file;
    BmpInfo info;
    std::vector<RGBQUAD> palette;
};

// Opens a cell, reads its headers and palette and leaves the file at its
// first pixel row; the message is shown by the caller.
bool OpenCell(const char* path, Cell* cell)
{
    cell->file.reset(std::fopen(path, "rb"));
    if (!cell->file || !ReadBmpInfoHeader(&cell->info, cell->file.get()))
        return false;
    // Takes uncompressed bottom-up files; a negative height, which marks a top-down BMP, is
    // refused because the joiners count on the row order.
    if (cell->info.compression != 0 || cell->info.width <= 0 || cell->info.height <= 0)
        return false;
    cell->palette.assign(static_cast<std::size_t>(PaletteCount(cell->info)), RGBQUAD {});
    // Reading the palette is what brings the file to its pixels. The offset in the file header is
    // not consulted, so the pixels must follow directly.
    if (!cell->palette.empty()
        && std::fread(cell->palette.data(), sizeof(RGBQUAD), cell->palette.size(), cell->file.get())
            != cell->palette.size())
        return false;
    return true;
}

// The layout both joiners check first: column widths from the bottom row,
// row heights from the west column, every cell agreeing with them.
struct Mosaic {
    // One entry for each column, west to east.
    std::vector<int> widths;
    // One entry for each row of cells; row 0 is the southern one.
    std::vector<int> heights;
    int width = 0;
    int height = 0;
    int bitCount = 0;
    // The last palette found among the cells. Palettes are not compared with each other.
    std::vector<RGBQUAD> palette;
};

// Opens the cells one after another without reading pixels, and stops with a message at the first
// that does not fit. Both joiners call it before they write a pixel, so JoinRows can rely on equal
// heights within a row and equal widths within a column.
bool CheckCells(char** files, int columns, int rows, Mosaic* mosaic, const char* caption, bool lineFeed)
{
    const QString end = lineFeed ? QStringLiteral("\n") : QString();
    mosaic->widths.assign(static_cast<std::size_t>(columns), 0);
    mosaic->heights.assign(static_cast<std::size_t>(rows), 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // The list runs row by row from the south-west corner, the order in which the capture
            // numbered its cells.
            const char* path = files[r * columns + c];
            Cell cell;
            if (!OpenCell(path, &cell)) {
                Message(QString::fromUtf8("cannot open bmp file.") + end + Q(path), caption);
                return false;
            }
            if (r == 0 && c == 0)
                mosaic->bitCount = cell.info.bitCount;
            if (cell.info.bitCount != mosaic->bitCount) {
                Message(QString::fromUtf8("%1 bit count is not coreect.").arg(Q(path)) + end, caption);
                return false;
            }
            // The first row sets the widths, the later rows are held against them; the heights
            // work the same way with the first column.
            if (r == 0)
                mosaic->widths[static_cast<std::size_t>(c)] = cell.info.width;
            else if (cell.info.width != mosaic->widths[static_cast<std::size_t>(c)]) {
                Message(QString::fromUtf8("%1 width is not coreect.\n").arg(Q(path)), caption);
                return false;
            }
            if (c == 0)
                mosaic->heights[static_cast<std::size_t>(r)] = cell.info.height;
            else if (cell.info.height != mosaic->heights[static_cast<std::size_t>(r)]) {
                Message(QString::fromUtf8("%1 height is not coreect.\n").arg(Q(path)), caption);
                return false;
            }
            if (!cell.palette.empty())
                mosaic->palette = cell.palette;
        }
    }
    mosaic->width = 0;
    for (int w : mosaic->widths)
        mosaic->width += w;
    mosaic->height = 0;
    for (int h : mosaic->heights)
        mosaic->height += h;
    return true;
}

// Calls `emit` with each joined scan line, from the bottom of the image up.
template <typename Emit>
bool JoinRows(char** files, int columns, int rows, const Mosaic& mosaic, QProgressBar* progress, const char* caption,
              bool silentOpen, Emit sink)
{
    std::vector<unsigned char> line;
    int written = 0;
    for (int r = 0; r < rows; ++r) {
        // One row of cells is open at a time, so the number of open files depends on the columns
        // and not on the whole mosaic.
        std::vector<Cell> cells(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (!OpenCell(files[r * columns + c], &cells[static_cast<std::size_t>(c)])) {
                if (!silentOpen)
                    Message(QString::fromUtf8("cannot open bmp file."), caption);
                return false;
            }
        }
        // Both the rows of cells and the lines within a BMP run from the bottom up, so plain
        // forward reading yields the joined image from its lowest line.
        for (int y = 0; y < mosaic.heights[static_cast<std::size_t>(r)]; ++y) {
            line.clear();
            for (Cell& cell : cells) {
                const int bytes = RowBytes(cell.info);
                const int padding = StoredRowBytes(cell.info) - bytes;
                // Padding comes to 0 to 3 bytes for sound sizes; anything outside the range points
                // to a broken header.
                if (padding < 0 || padding > 4) {
                    Message(QString::fromUtf8("orginal bmp width is not correct."), caption);
                    return false;
                }
                const std::size_t at = line.size();
                line.resize(at + static_cast<std::size_t>(bytes));
                // Takes the pixel bytes and steps over the padding, since the joined line gets
                // padding of its own from the writer.
                if (std::fread(line.data() + at, 1, static_cast<std::size_t>(bytes), cell.file.get())
                        != static_cast<std::size_t>(bytes)
                    || std::fseek(cell.file.get(), padding, SEEK_CUR) != 0) {
                    Message(QString::fromUtf8("can not read bmp data."), caption);
                    return false;
                }
            }
            // The sink shows its own message when it fails, so none is added here.
            if (!sink(line))
                return false;
            ++written;
            // Multiplied in 64 bits, and guarded against a division by zero height.
            Progress(progress, static_cast<int>(static_cast<long long>(written) * 100 / std::max(1, mosaic.height)));
        }
    }
    Progress(progress, 0);
    return true;
}

// A slot shared by the joiners, which are handed no progress bar. SaveAreaImage fills it at the
// start of each export; until then it is null, which Progress accepts. The bar is not owned.
QProgressBar*& ExportProgress()
{
    static QProgressBar* bar = nullptr;
    return bar;
}

} // namespace

// Ends in a slash, so callers append directly. Empty when the system names no documents folder;
// nothing is created here.
std::string GetUserDataFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return {};
    return (documents + "/Chartwise/").toStdString();
}

// --- CImageObj: folders, conversion, joiners -----------------------------------------

BOOL CImageObj::DeleteFolderFiles(const char* folder)
{
    if (!folder)
        return FALSE;
    const QDir dir(QString::fromUtf8(folder));
    if (!dir.exists())
        return FALSE;
    // Goes into subfolders and takes hidden files too; the folders themselves stay.
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        QFile::remove(it.next());
    // Also returned when a file could not be removed; FALSE means there was no such folder.
    return TRUE;
}

// Both types are told by the file extensions, so the target's name decides the format written.
BOOL CImageObj::ConvertImageFile(const char* source, const char* target)
{
    if (!source || !target)
        return FALSE;
    DibStream dib;
    if (!ReadImageFileByExtension(source, &dib))
        return FALSE;
    // A writer that fails leaves no usable target, which the caller must know.
    return WriteImageFileByExtension(target, &dib) ? TRUE : FALSE;
}

// The list holds a bit depth, the columns, the rows and then one cell path a line, southern row
// first. The output's extension picks the joiner. Returns 1 on success; on failure the output may
// be left half written, which is why SaveAreaImage passes a temporary name.
int CImageObj::ComposeFromList(const char* listPath, const char* outputPath)
{
    const char* caption = "Error Messsage";
    QFile list(QString::fromUtf8(listPath ? listPath : ""));
    if (!listPath || !outputPath || !list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::printf("can not open mapinfo file %s\n", listPath ? listPath : "");
        Message(QString::fromUtf8("bmp read error."), caption);
        return 0;
    }
    auto readLine = [&list]() {
        // Strips CR and LF, so a list with either kind of line end gives usable paths.
        QByteArray line = list.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return line.toStdString();
    };
    readLine(); // bit depth, not used
    const int columns = std::atoi(readLine().c_str());
    const int rows = std::atoi(readLine().c_str());
    std::vector<std::string> paths;
    if (columns > 0 && rows > 0) {
        // Computed in 64 bits, as both factors come from a file. Lines past the wanted number are
        // ignored.
        const long long wanted = static_cast<long long>(columns) * rows;
        while (!list.atEnd() && static_cast<long long>(paths.size()) < wanted) {
            std::string path = readLine();
            if (!path.empty())
                paths.push_back(std::move(path));
        }
    }
    // Also catches a count that is no number: atoi gives 0, no path is read and the list is
    // refused.
    if (paths.empty() || static_cast<long long>(paths.size()) < static_cast<long long>(columns) * rows) {
        Message(QString::fromUtf8("bmp read error."), caption);
        return 0;
    }
    // These point into the strings of paths, which must not be changed or moved while the joiners
    // run.
    std::vector<char*> files;
    for (std::string& path : paths)
        files.push_back(path.data());

    const std::string extension = LowerTail(outputPath);
    int result = 0;
    if (extension == "tif") {
        result = ComposeTiffMosaic(files.data(), columns, rows, outputPath);
    } else if (extension == "bmp") {
        result = ComposeBmpMosaic(files.data(), columns, rows, outputPath);
    } else {
        // Other types take a detour over a joined BMP. PhotoClip must exist by now;
        // PrepareClipFiles creates it during an export.
        const std::string temp = GetUserDataFolder() + "PhotoClip/Temp.bmp";
        result = ComposeBmpMosaic(files.data(), columns, rows, temp.c_str());
        if (result && !ConvertImageFile(temp.c_str(), outputPath)) {
            Message(QString::fromUtf8("「%1」に変換できません。").arg(QString::fromUtf8(outputPath)), caption);
            return 0;
        }
    }
    if (!result) {
        Message(QString::fromUtf8("file coop error."), caption);
        return 0;
    }
    return 1;
}

// Writes the headers for the joined size, then lets JoinRows deliver the lines. A BMP stores its
// rows bottom-up, so they can be written in the order they come.
int CImageObj::ComposeBmpMosaic(char** files, int columns, int rows, const char* outputPath)
{
    const char* caption = "Error Messsage";
    if (!files || columns < 1 || rows < 1 || !outputPath)
        return 0;
    // Created before the cells are checked, so a refusal leaves a file behind; for an export to
    // BMP it is the temporary one that SaveAreaImage removes.
    FilePtr out(std::fopen(outputPath, "wb"));
    if (!out) {
        Message(QString::fromUtf8("cannot write bmp file."), caption);
        return 0;
    }
    Mosaic mosaic;
    if (!CheckCells(files, columns, rows, &mosaic, caption, false))
        return 0;
    const int colours = mosaic.bitCount < 24 ? static_cast<int>(mosaic.palette.size()) : 0;
    const std::uint32_t stride = ((static_cast<std::uint32_t>(mosaic.width) * mosaic.bitCount + 31) / 32) * 4;
    const std::uint64_t imageSize = static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(mosaic.height);
    // Where the pixels start: 54 bytes of headers and 4 for each palette entry, so 1078 with 256
    // colours.
    const std::uint32_t offset = 54 + 4 * static_cast<std::uint32_t>(colours);
    // The header keeps the file size in 32 bits, so anything larger could not be described.
    if (imageSize + offset > 0xFFFFFFFFull) {
        Message(QString::fromUtf8("disk free space not enough."), caption);
        return 0;
    }
    std::FILE* f = out.get();
    bool ok = std::fwrite("BM", 1, 2, f) == 2 && WriteValue(f, static_cast<std::uint32_t>(offset + imageSize))
        && WriteValue(f, std::uint16_t {0}) && WriteValue(f, std::uint16_t {0}) && WriteValue(f, offset);
    // The position check goes to the error stream for diagnosis; what stops the export is ok.
    if (std::ftell(f) != 14)
        std::fprintf(stderr, "BITMAPFILEHEADER write error : %ld\n", std::ftell(f));
    ok = ok && WriteValue(f, std::uint32_t {40}) && WriteValue(f, static_cast<std::int32_t>(mosaic.width))
        && WriteValue(f, static_cast<std::int32_t>(mosaic.height)) && WriteValue(f, std::uint16_t {1})
        && WriteValue(f, static_cast<std::uint16_t>(mosaic.bitCount)) && WriteValue(f, std::uint32_t {0})
        && WriteValue(f, static_cast<std::uint32_t>(imageSize)) && WriteValue(f, std::int32_t {0})
        && WriteValue(f, std::int32_t {0}) && WriteValue(f, static_cast<std::uint32_t>(colours))
        && WriteValue(f, std::uint32_t {0});
    // The palette has to lie between header and pixels, where the offset above has left room for
    // it.
    if (colours > 0)
        ok = ok && std::fwrite(mosaic.palette.data(), sizeof(RGBQUAD), mosaic.palette.size(), f) == mosaic.palette.size();
    if (std::ftell(f) != static_cast<long>(offset))
        std::fprintf(stderr, "BITMAPINFOHEADER write error : %ld\n", std::ftell(f));
    if (!ok) {
        Message(QString::fromUtf8("cannot write bmp file."), caption);
        return 0;
    }
    char folder[kPathBufferBytes] = {0};
    GetFolderPart(folder, outputPath);
    // Asks for the image in whole megabytes plus 10 to spare: 50,000,000 bytes count as 47, so 57
    // must be free. Without a folder in the path the current one is measured.
    if (static_cast<std::uint64_t>(GetDiskFreeMB(folder[0] ? folder : ".")) < imageSize / 1048576 + 10) {
        Message(QString::fromUtf8("disk free space not enough."), caption);
        return 0;
    }
    const std::vector<unsigned char> zeros(4, 0);
    const bool joined = JoinRows(files, columns, rows, mosaic, ExportProgress(), caption, false,
                                 [&](const std::vector<unsigned char>& line) {
                                     // Two cells of 5 pixels at 24 bits give a line of 30 bytes
                                     // and a stride of 32, so 2 are added. A line longer than the
                                     // stride wraps round to a huge unsigned value, which the next
                                     // test catches.
                                     const std::size_t padding = stride - line.size();
                                     if (padding > 4) {
                                         Message(QString::fromUtf8("taget bmp width is not correct."), caption);
                                         return false;
                                     }
                                     if (std::fwrite(line.data(), 1, line.size(), f) != line.size()
                                         || (padding && std::fwrite(zeros.data(), 1, padding, f) != padding)) {
                                         Message(QString::fromUtf8("cannot write bmp file."), caption);
                                         return false;
                                     }
                                     return true;
                                 });
    if (!joined)
        return 0;
    // Closed by hand because the last buffered bytes may fail to reach the disk only now. release
    // gives the file up first, so it is not closed twice.
    return std::fclose(out.release()) == 0 ? 1 : 0;
}

// Same job as the BMP joiner, but the lines arrive from the bottom while the TIFF counts its rows
// from the top. Each line is therefore written to its own row number, last row first.
int CImageObj::ComposeTiffMosaic(char** files, int columns, int rows, const char* outputPath)
{
    const char* caption = "ErrorMsg";
    if (!files || columns < 1 || rows < 1 || !outputPath)
        return 0;
    Mosaic mosaic;
    if (!CheckCells(files, columns, rows, &mosaic, caption, true))
        return 0;
    const int bits = mosaic.bitCount;
    if (bits == 16) {
        // Packed 5-5-5 rows are no three-sample image; a false picture is worse than none.
        Message(QString::fromUtf8("16ビットの画像は合成できません。\n"), caption);
        return 0;
    }
    // XTIFFOpen rather than TIFFOpen, so that the GeoTIFF tags are known to the library.
    platform::TiffKeeper tif(XTIFFOpen(outputPath, "w"));
    if (!tif) {
        Message(QString::fromUtf8("cannot open tif file.\n"), caption);
        return 0;
    }
    GTIF* gtif = GTIFNew(tif.get());
    if (!gtif) {
        Message(QString::fromUtf8("Cannot open tif file.\n"), caption);
        return 0;
    }
    // 32-bit cells become three samples as well; their fourth byte is dropped.
    const bool colour = bits == 24 || bits == 32;
    const bool palette = bits == 4 || bits == 8;
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(mosaic.width));
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(mosaic.height));
    TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, colour ? 3 : 1);
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, colour ? 8 : bits);
    TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC,
                 colour ? PHOTOMETRIC_RGB : (palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_MINISBLACK));
    // Compressed data within a strip can't be written out of order. With one row to a strip, each
    // row stands alone and the image can be filled from the bottom up.
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, 1);
    std::vector<std::uint16_t> red;
    std::vector<std::uint16_t> green;
    std::vector<std::uint16_t> blue;
    if (palette) {
        // The library reads a full table of 16 or 256 entries whatever the cells hold; entries
        // beyond their palette stay black.
        const std::size_t entries = std::size_t {1} << bits;
        red.assign(entries, 0);
        green.assign(entries, 0);
        blue.assign(entries, 0);
        // Readers take colour maps as 16-bit values: 255 must become 65535.
        for (std::size_t i = 0; i < mosaic.palette.size() && i < entries; ++i) {
            red[i] = static_cast<std::uint16_t>(mosaic.palette[i].rgbRed * 257);
            green[i] = static_cast<std::uint16_t>(mosaic.palette[i].rgbGreen * 257);
            blue[i] = static_cast<std::uint16_t>(mosaic.palette[i].rgbBlue * 257);
        }
        // Set after the bits per sample, since the library takes the length of the tables from
        // that tag.
        TIFFSetField(tif.get(), TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tif.get(), TIFFTAG_SOFTWARE, kSoftware);
    TIFFSetField(tif.get(), TIFFTAG_ARTIST, kArtist);

    // The size follows from the tags set above, so it can't be asked for earlier.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::max<tmsize_t>(TIFFScanlineSize(tif.get()), 1)));
    int written = 0;
    const bool joined = JoinRows(files, columns, rows, mosaic, ExportProgress(), caption, true,
                                 [&](const std::vector<unsigned char>& line) {
                                     // Cleared for each line, so a short line can't carry over
                                     // pixels from the one before.
                                     std::fill(buffer.begin(), buffer.end(), 0);
                                     if (bits == 24) {
                                         for (std::size_t i = 0; i + 2 < line.size() && i + 2 < buffer.size(); i += 3) {
                                             // BMP has blue first, TIFF red first.
                                             buffer[i] = line[i + 2];
                                             buffer[i + 1] = line[i + 1];
                                             buffer[i + 2] = line[i];
                                         }
                                     } else if (bits == 32) {
                                         for (std::size_t i = 0, o = 0; i + 3 < line.size() && o + 2 < buffer.size();
                                              i += 4, o += 3) {
                                             buffer[o] = line[i + 2];
                                             buffer[o + 1] = line[i + 1];
                                             buffer[o + 2] = line[i];
                                         }
                                     } else {
                                         std::copy_n(line.begin(), std::min(line.size(), buffer.size()), buffer.begin());
                                     }
                                     // Raised before use: with a height of 800 the first line goes
                                     // to row 799 and the last to row 0.
                                     ++written;
                                     if (TIFFWriteScanline(tif.get(), buffer.data(),
                                                           static_cast<std::uint32_t>(mosaic.height - written), 0)
                                         < 0) {
                                         Message(QString::fromUtf8("cannot write tif file.\n"), caption);
                                         return false;
                                     }
                                     return true;
                                 });
    // Done even when joining failed, since the key handle refers to the open file and must be
    // freed before that closes. No coordinate system is set here; SaveAreaImage adds it
    // afterwards.
    GTIFWriteKeys(gtif);
    GTIFFree(gtif);
    if (!joined)
        return 0;
    // Flushing brings out write errors still held back in the buffers, so 1 stands for data handed
    // over in full.
    return TIFFFlush(tif.get()) == 1 ? 1 : 0;
}

// --- CImageCtrl: capture, trimming and the whole export --------------------------------

BOOL CImageCtrl::CaptureAreaTiles(double left, double top, double right, double bottom,
                                  std::vector<std::string>* files, int* columns, int* rows)
{
    if (!files || !columns || !rows)
        return FALSE;
    double vl = 0.0, vt = 0.0, vr = 0.0, vb = 0.0;
    // The view's present rectangle is the size of one cell and is also what the view must return
    // to, on failure too.
    GetWorldRect(&vl, &vt, &vr, &vb);
    const double w = std::fabs(vr - vl);
    const double h = std::fabs(vt - vb);
    // Written as a negation so that a NaN is refused along with zero.
    if (!(w > 0.0) || !(h > 0.0))
        return FALSE;
    const std::string folder = GetUserDataFolder() + "PhotoCopy/";
    if (!PrepareFolder(folder))
        return FALSE;
    // The caller may give the corners in either order.
    const double west = std::min(left, right);
    const double east = std::max(left, right);
    const double south = std::min(top, bottom);
    const double north = std::max(top, bottom);
    // Counting stops past the limit, so a huge rectangle cannot loop for long.
    int cols = 0;
    // A rectangle 0.05 wide in a view of 0.02 starts cells at 0, 0.02 and 0.04, so 3 columns. At
    // 0.04 wide the third start is not below the edge less the tolerance, and it stays at 2.
    while (cols <= kMaxCells && west + cols * w < east - kEdgeTolerance)
        ++cols;
    int rws = 0;
    while (rws <= kMaxCells && south + rws * h < north - kEdgeTolerance)
        ++rws;
    *columns = cols;
    *rows = rws;
    files->clear();
    const long long cells = static_cast<long long>(cols) * rws;
    // Reports success with an empty list; SaveAreaImage tells the two cases apart by the product
    // of the counts.
    if (cells == 0 || cells > kMaxCells)
        return TRUE; // the caller reports the count
    int percent = 0;
    int done = 0;
    for (int r = 0; r < rws; ++r) {
        for (int c = 0; c < cols; ++c) {
            // Numbered from the south-west corner, row by row, which is the order of the list and
            // the one the joiners expect.
            const std::string path = folder + "Copy" + std::to_string(done + 1) + ".bmp";
            // Cells keep the full size of the view, so the last column and row may reach past the
            // rectangle; PrepareClipFiles trims them.
            const double cl = west + c * w;
            const double ct = south + (r + 1) * h;
            const double cr = west + (c + 1) * w;
            const double cb = south + r * h;
            SetWorldRect(cl, ct, cr, cb);
            ClearBackBuffer();
            // Draws before it returns, so the buffer saved on the next line shows this cell and
            // not the one before.
            RedrawNow();
            // The world file beside each picture is where PrepareClipFiles later gets the cell's
            // extent.
            if (!WriteBufferBmp(BackBuffer(), path) || !CImageObj::WriteWorldFile(path, cl, ct, cr, cb)) {
                SetWorldRect(vl, vt, vr, vb);
                Message(QString::fromUtf8("「%1」が書けません。").arg(Q(path)), "ERROR");
                return FALSE;
            }
            files->push_back(path);
            ++done;
            const int now = static_cast<int>(static_cast<long long>(done) * 100 / cells);
            // The bar is touched when the whole percentage changes, not for each of up to 65535
            // cells.
            if (now > percent) {
                percent = now;
                Progress(ProgressBar, percent);
            }
        }
    }
    Progress(ProgressBar, 0);
    // The buffer still holds the last cell, so the old rectangle is set, drawn again and copied to
    // the window.
    SetWorldRect(vl, vt, vr, vb);
    RedrawNow();
    SetOutputDC(GetWindowDC());
    BlitBuffer();
    return TRUE;
}

// Works in two passes: first every cell gets the size of its column and row, then each is cut to
// the part inside the rectangle. The list is rewritten in place and ends up naming the files in
// PhotoClip.
BOOL CImageCtrl::PrepareClipFiles(std::vector<std::string>* files, double left, double top, double right,
                                  double bottom, int columns, int rows)
{
    if (!files || columns < 1 || rows < 1 || static_cast<long long>(files->size()) < static_cast<long long>(columns) * rows)
        return FALSE;
    const std::string resizeFolder = GetUserDataFolder() + "PhotoResize/";
    const std::string clipFolder = GetUserDataFolder() + "PhotoClip/";
    if (!PrepareFolder(resizeFolder) || !PrepareFolder(clipFolder))
        return FALSE;
    const double west = std::min(left, right);
    const double east = std::max(left, right);
    const double south = std::min(top, bottom);
    const double north = std::max(top, bottom);
    // Returns a reference, so assigning to it changes the caller's list.
    auto entry = [&](int r, int c) -> std::string& { return (*files)[static_cast<std::size_t>(r * columns + c)]; };

    std::vector<int> widths(static_cast<std::size_t>(columns), 0);
    std::vector<int> heights(static_cast<std::size_t>(rows), 0);
    int missing = 0;
    // The bottom row gives the column widths and the west column the row heights, the same cells
    // CheckCells measures by.
    for (int c = 0; c < columns; ++c) {
        int height = 0;
        int bits = 0;
        if (!CImageObj::GetImageFileSize(entry(0, c), &widths[static_cast<std::size_t>(c)], &height, &bits))
            ++missing;
    }
    for (int r = 0; r < rows; ++r) {
        int width = 0;
        int bits = 0;
        if (!CImageObj::GetImageFileSize(entry(r, 0), &width, &heights[static_cast<std::size_t>(r)], &bits))
            ++missing;
    }
    // Gives up here when not one of the measured cells could be read; a single bad one comes out
    // in the second pass.
    if (missing >= columns + rows)
        return FALSE;

    const long long cells = static_cast<long long>(columns) * rows;
    long long done = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            int width = 0, height = 0, bits = 0;
            std::string& path = entry(r, c);
            if (CImageObj::GetImageFileSize(path, &width, &height, &bits)
                && (width != widths[static_cast<std::size_t>(c)] || height != heights[static_cast<std::size_t>(r)])) {
                const std::string resized = resizeFolder + QFileInfo(Q(path)).fileName().toStdString();
                if (!CImageObj::ResizeImageFile(path, resized, widths[static_cast<std::size_t>(c)],
                                                heights[static_cast<std::size_t>(r)]))
                    return FALSE;
                // The world file has to follow the resized picture, or the second pass would find
                // no extent. QFile::copy refuses to overwrite, hence the removal first.
                QFile::remove(Q(resized.substr(0, resized.size() - 3) + "tfw"));
                QFile::copy(Q(path.substr(0, path.size() - 3) + "tfw"), Q(resized.substr(0, resized.size() - 3) + "tfw"));
                path = resized;
            }
            Progress(ProgressBar, static_cast<int>(++done * 100 / cells));
        }
    }

    done = 0;
    int pw = 0;
    int ph = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            std::string& path = entry(r, c);
            double cw = 0.0, cn = 0.0, ce = 0.0, cs = 0.0;
            if (!ReadWorldFileExtentOf(path, &cw, &cn, &ce, &cs, &pw, &ph) || ce <= cw || cn <= cs) {
                Message(QString::fromUtf8("「%1」のワールドファイルが読めません。合成を中止します。").arg(Q(path)),
                        "エラーメセージ");
                return FALSE;
            }
            // Cells that merely touch the rectangle count as outside, since they would leave
            // nothing to cut.
            if (west >= ce || east <= cw || south >= cn || north <= cs) {
                Message(QString::fromUtf8("交差画像がありません。合成が中止しなります。"), "エラーメセージ");
                return FALSE;
            }
            const double iw = std::max(west, cw);
            const double ie = std::min(east, ce);
            const double is = std::max(south, cs);
            const double in = std::min(north, cn);
            // Offsets in pixels, x from the west edge and y down from the north edge. For a cell
            // from 0 to 20 and 1000 pixels wide, a west edge at 5 gives 5 * 1000 / 20 = 250, and
            // the part up to 20 is 750 wide.
            const int x0 = static_cast<int>((iw - cw) * pw / (ce - cw));
            const int y0 = static_cast<int>((cn - in) * ph / (cn - cs));
            const int x1 = static_cast<int>((ie - cw) * pw / (ce - cw));
            const int y1 = static_cast<int>((cn - is) * ph / (cn - cs));
            // The first row and first column fix the sizes for all the others. Computed cell by
            // cell, rounding could make them differ by a pixel, and CheckCells would refuse the
            // mosaic.
            if (r == 0)
                widths[static_cast<std::size_t>(c)] = std::abs(x1 - x0);
            if (c == 0)
                heights[static_cast<std::size_t>(r)] = std::abs(y1 - y0);
            // The shared size may reach past this cell's edge: with x0 = 250 of 1000 pixels, at
            // most 750 are left.
            const int cropW = std::min(widths[static_cast<std::size_t>(c)], pw - x0);
            const int cropH = std::min(heights[static_cast<std::size_t>(r)], ph - y0);
            const std::string clipped = clipFolder + QFileInfo(Q(path)).completeBaseName().toStdString() + ".bmp";
            // A strip thinner than one pixel can't be cut, and ends the export.
            if (cropW < 1 || cropH < 1 || !CImageObj::CropImageFile(path, clipped, x0, y0, cropW, cropH)) {
                Message(QString::fromUtf8("「%1」を切り抜けません。合成を中止します。").arg(Q(path)), "エラーメセージ");
                return FALSE;
            }
            path = clipped;
            Progress(ProgressBar, static_cast<int>(++done * 100 / cells));
        }
    }
    Progress(ProgressBar, 0);
    return TRUE;
}

// Captures the cells, trims them, joins or converts them into a temporary file, adds GeoTIFF data,
// renames that to the target and then writes the world and .prj files. Returns 1 when all of it
// worked. The corners may come in any order.
int CImageCtrl::SaveAreaImage(double left, double top, double right, double bottom, const char* path)
{
    if (!path || !*path)
        return 0;
    const std::string folder = GetUserDataFolder();
    // Must be refused here: with an empty folder the working folders would become relative paths,
    // and those are emptied before use.
    if (folder.empty()) {
        Message(QString::fromUtf8("ドキュメントフォルダーが見つからないため、画像を保存できません。"), "ERROR");
        return 0;
    }
    ExportProgress() = ProgressBar;
    const std::string target = path;
    Status(StatusBar, "必要な合成ファイルを取得中...");
    std::vector<std::string> files;
    int columns = 0;
    int rows = 0;
    if (!CaptureAreaTiles(left, top, right, bottom, &files, &columns, &rows)) {
        Status(StatusBar, "");
        return 0;
    }
    const long long cells = static_cast<long long>(columns) * rows;
    // Tested before the empty list, because too many cells also come back without files and would
    // get the wrong message.
    if (cells > kMaxCells) {
        Message(QString::fromUtf8("合成画像数が65535個を超えます。合成中止。"), "ERROR");
        return 0;
    }
    if (cells < 1 || files.empty()) {
        Message(QString::fromUtf8("合成画像数が1個未満です。合成中止。"), "ERROR");
        return 0;
    }
    Status(StatusBar, "合成ファイルクリップ準備中...");
    if (!PrepareClipFiles(&files, left, top, right, bottom, columns, rows)) {
        Status(StatusBar, "");
        return 0;
    }
    long long bytes = 0;
    // The trimmed cells together are about the size of the uncompressed result.
    for (const std::string& file : files)
        bytes += QFileInfo(Q(file)).size();
    if (bytes > kMaxClipBytes) {
        Message(QString::fromUtf8("合成画像が2GBを超えます。合成中止。"), "ERROR");
        return 0;
    }

    // Composed beside the target under a name of the same type, so that a
    // failure never touches an existing file and the rename stays on one disk.
    const std::string extension = target.size() >= 3 ? target.substr(target.size() - 3) : target;
    // For out.tif and process 1234 this is "out.tif.part1234.tif": the joiners and converters
    // still see the type at the end.
    const std::string temp
        = target + ".part" + std::to_string(QCoreApplication::applicationPid()) + "." + extension;
    // Ends each failure up to the rename. It returns 0 so that the caller can write return
    // fail(...).
    auto fail = [&](const QString& text) {
        QFile::remove(Q(temp));
        if (!text.isEmpty())
            Message(text, "ERROR");
        Status(StatusBar, "");
        return 0;
    };
    Status(StatusBar, "ファイル合成中...");
    if (files.size() > 1) {
        const std::string listPath = folder + "PhotoClip/FileName.txt";
        QSaveFile list(Q(listPath));
        // The first line is a bit depth that ComposeFromList reads and skips; it must be there to
        // keep the counts in their places.
        QByteArray text = QByteArray("24\n") + QByteArray::number(columns) + "\n" + QByteArray::number(rows) + "\n";
        for (const std::string& file : files)
            text += QByteArray::fromStdString(file) + "\n";
        if (!list.open(QIODevice::WriteOnly) || list.write(text) != text.size() || !list.commit())
            return fail(QString::fromUtf8("「%1」が書けません。").arg(Q(listPath)));
        if (!CImageObj::ComposeFromList(listPath.c_str(), temp.c_str()))
            return fail(QString::fromUtf8("画像の合成に失敗しました。「%1」は変更されていません。").arg(Q(target)));
    } else if (LowerTail(files.front()) != LowerTail(target)) {
        // A single cell needs no joining. It is a BMP, so any other target type is converted and a
        // BMP target is copied.
        if (!CImageObj::ConvertImageFile(files.front().c_str(), temp.c_str()))
            return fail(QString::fromUtf8("画像の変換に失敗しました。「%1」は変更されていません。").arg(Q(target)));
    } else if (!QFile::copy(Q(files.front()), Q(temp))) {
        return fail(QString::fromUtf8("「%1」が書けません。").arg(Q(target)));
    }

    const double west = std::min(left, right);
    const double east = std::max(left, right);
    const double south = std::min(top, bottom);
    const double north = std::max(top, bottom);
    // The map's system goes with the picture: GeoTIFF keys where it has an
    // EPSG code, and a .prj beside any type, so that other programs place
    // the image without being told.
    const platform::SpatialReferenceKeeper system = ProjModel > 0 ? MapSpatialReference(EPSG, Proj4)
                                                                  : platform::SpatialReferenceKeeper();
    // Zero when the system is neither geographic nor projected; the GeoTIFF keys are then left
    // out.
    const int systemCode = system && (OSRIsGeographic(system.get()) || OSRIsProjected(system.get())) ? EpsgCodeOf(system.get()) : 0;
    if (LowerTail(target) == "tif") {
        int width = 0, height = 0, bits = 0;
        // The size is read back from the joined file, as trimming and rounding decided it and not
        // this method.
        if (!CImageObj::GetImageFileSize(temp, &width, &height, &bits))
            return fail(QString::fromUtf8("合成した画像が読めません。「%1」は変更されていません。").arg(Q(target)));
        if (!WriteGeoTiffTiepointOf(temp, west, north, east, south, width, height))
            return fail(QString::fromUtf8("GeoTIFFの座標を書けません。「%1」は変更されていません。").arg(Q(target)));
        // Written into the temporary file like the tie point, so the target does not appear under
        // its name before it is georeferenced.
        if (system && systemCode > 0
            && !WriteGeoTiffSystemOf(temp, systemCode, OSRIsGeographic(system.get()) != 0))
            return fail(QString::fromUtf8("GeoTIFFの座標系を書けません。「%1」は変更されていません。").arg(Q(target)));
    }
    // On POSIX systems the rename replaces an existing target in one step, so there is no moment
    // without a file.
    if (std::rename(temp.c_str(), target.c_str()) != 0)
        return fail(QString::fromUtf8("「%1」が書けません。").arg(Q(target)));
    // From here on the new image is in place. A failure still returns 0 but takes nothing back,
    // and so does not go through fail.
    if (!CImageObj::WriteTypedWorldFile(target, west, north, east, south)) {
        Message(QString::fromUtf8("「%1」のワールドファイルが書けません。").arg(Q(target)), "ERROR");
        Status(StatusBar, "");
        return 0;
    }
    // An empty text means there is no system to describe; that is no error, and no .prj is
    // written.
    if (const std::string prj = PrjText(system.get()); !prj.empty() && !WritePrjFile(target, prj)) {
        Message(QString::fromUtf8("「%1」の座標系ファイル（.prj）が書けません。").arg(Q(target)), "ERROR");
        Status(StatusBar, "");
        return 0;
    }
    Status(StatusBar, "合成完了しました");
    return 1;
}
