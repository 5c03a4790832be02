// The file-properties list of a TIFF layer: the TIFF tags of the first
// directory and the GeoTIFF corners.
#include "viewer/raster/tif_image.h"

#include "viewer/layer/geotiff_corners.h"

#include "platform/formats/quiet_tiff.h"
#include "platform/system/handles.h"

#include <QDialog>
#include <QHeaderView>
#include <QTreeWidget>

#include <geokeys.h>
#include <geotiffio.h>
#include <xtiffio.h>

#include <cstdint>
#include <memory>

namespace {

// One row of a look-up table from a TIFF tag value to the text of the list's last column. The
// names are UTF-8, which NameOf relies on.
struct CodeName {
    int code;
    const char* name;
};

// Other sample counts, such as 4, are listed with their number and an empty name.
constexpr CodeName kSampleNames[] = {{1, "1画素1色"}, {3, "1画素のRGB3色"}};

constexpr CodeName kCompressionNames[] = {
    {1, "無圧縮"}, {2, "CCITTRLE"}, {3, "CCITTFAX3 or CCITT_T4"}, {4, "CCITTFAX4 or CCITT_T6"},
    {5, "LZW圧縮"}, {6, "OJPEG"}, {7, "JPEG圧縮"}, {8, "ADOBE_DEFLATE"}, {32766, "NEXT"},
    {32771, "CCITTRLEW"}, {32773, "PACKBITS圧縮"}, {32809, "THUNDERSCAN"}, {32895, "IT8CTPAD"},
    {32896, "IT8LW"}, {32897, "IT8MP"}, {32898, "IT8BL"}, {32908, "PIXARFILM"}, {32909, "PIXARLOG"},
    {32946, "DEFLATE"}, {32947, "DCS"}, {34661, "JBIG"}, {34676, "SGILOG"}, {34677, "SGILOG24"},
    {34712, "JP2000圧縮"},
};

constexpr CodeName kPhotometricNames[] = {
    {0, "モノクロ2階調"}, {1, "グレースケール"}, {2, "RGBカラー"}, {3, "インデックスカラー"}, {4, "MASK"},
    {5, "SEPARATED"}, {6, "YCbCrカラー"}, {8, "CIELAB"}, {9, "ICCLAB"}, {10, "ITULAB"}, {32844, "LOGL"},
    {32845, "LOGLUV"},
};

// Row 0 serves files without the tag, for which Tag16 returns 0; the tag's own values start at 1.
// kPlanarNames does the same.
constexpr CodeName kOrientationNames[] = {
    {0, "未設定"}, {1, "上左"}, {2, "上右"}, {3, "下右"}, {4, "下左"}, {5, "左上"}, {6, "右上"}, {7, "右下"}, {8, "左下"},
};

constexpr CodeName kPlanarNames[] = {{0, "未設定"}, {1, "RGBRGBRGB順"}, {2, "RRRGGGBBB順"}};

// Walks the table in order and returns the first match, or an empty string for an unlisted code,
// so the row still shows the bare number. N is deduced from the array, so a table can grow without
// a separate count.
template <std::size_t N>
QString NameOf(const CodeName (&table)[N], int code)
{
    for (const CodeName& row : table) {
        if (row.code == code)
            return QString::fromUtf8(row.name);
    }
    return {};
}


// Appends rows to the list and numbers them from 1 in the order of the Add calls, so moving a call
// renumbers the rows after it.
class InfoRows {
public:
    explicit InfoRows(QTreeWidget* list) : list_(list) {}

    void Add(const char* name, const char* item, const QString& value, const QString& valueName = {})
    {
        ++number_;
        // Constructing the item with the tree as its parent appends it and gives the tree
        // ownership, so nothing here deletes it.
        new QTreeWidgetItem(list_, {QString::number(number_), QString::fromUtf8(name), QString::fromUtf8(item), value,
                                    valueName});
    }

private:
    QTreeWidget* list_;
    int number_ = 0;
};

// A tag of 16 bits as the list shows it; 0 when the file does not hold it.
std::uint16_t Tag16(TIFF* tif, ttag_t tag)
{
    // TIFFGetField leaves the variable alone when the tag is absent, so the 0 set here is what
    // comes back. It writes through an untyped variable argument: the variable's width must match
    // the tag's type, which is why there is a separate Tag32.
    std::uint16_t value = 0;
    TIFFGetField(tif, tag, &value);
    return value;
}

std::uint32_t Tag32(TIFF* tif, ttag_t tag)
{
    std::uint32_t value = 0;
    TIFFGetField(tif, tag, &value);
    return value;
}

QString Fixed0(double value)
{
    // Format 'f' with no decimals rounds to whole units and avoids an exponent: -36258.7 becomes
    // "-36259".
    return QString::number(value, 'f', 0);
}

} // namespace

BOOL CTIFImage::FillInfoList(QTreeWidget* list, QDialog* owner)
{
    // The title is set before any check, so it shows the file name even when the method then
    // returns FALSE.
    if (owner)
        owner->setWindowTitle(QString::fromStdString(FileName));
    if (!list)
        return FALSE;
    // Declared ahead of tif, so it is destroyed after it and still in force when the file is
    // closed.
    const platform::QuietTiff quiet;
    // XTIFFOpen, unlike plain TIFFOpen, makes the GeoTIFF tags known to the library; GTIFNew below
    // depends on them.
    platform::TiffKeeper tif(XTIFFOpen(FileName.c_str(), "r"));
    if (!tif)
        return FALSE;

    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setColumnCount(5);
    list->setHeaderLabels({"No", "名前", "項目", "値", "値名"});
    // Starting widths; they remain only if the method returns before the resize at its end.
    const int widths[5] = {30, 80, 120, 120, 120};
    for (int c = 0; c < 5; ++c)
        list->setColumnWidth(c, widths[c]);

    InfoRows rows(list);
    TIFF* t = tif.get();
    rows.Add("拡張子", "Extension", QString::fromStdString(FileType));
    const tdir_t count = TIFFNumberOfDirectories(t);
    rows.Add("ページ数", "Page Number", QString::number(count));
    std::uint32_t firstWidth = 0, firstHeight = 0;
    for (tdir_t b = 0; b < count; ++b) {
        // A directory that cannot be read ends the page rows, and those already added stay. Pages
        // differ in size, so each gets its own row, while the first one's size is kept for the
        // corners.
        if (!TIFFSetDirectory(t, b))
            break;
        const std::uint32_t w = Tag32(t, TIFFTAG_IMAGEWIDTH);
        const std::uint32_t h = Tag32(t, TIFFTAG_IMAGELENGTH);
        if (b == 0) {
            firstWidth = w;
            firstHeight = h;
        }
        rows.Add("幅 x 高", "Width x Height", QStringLiteral("%1 x %2").arg(w).arg(h));
    }
    // The loop leaves the handle on the last directory it reached. The tag reads below and GTIFNew
    // work on the current directory, so without this step they would describe another page.
    TIFFSetDirectory(t, 0);

    const std::uint16_t bits = Tag16(t, TIFFTAG_BITSPERSAMPLE);
    rows.Add("画像色深度", "Bits Per Sample", QString::number(bits), QStringLiteral("1画素ビット数"));
    const std::uint16_t samples = Tag16(t, TIFFTAG_SAMPLESPERPIXEL);
    rows.Add("画像色数", "Sample Per Pixcel", QString::number(samples), NameOf(kSampleNames, samples));
    const std::uint16_t compression = Tag16(t, TIFFTAG_COMPRESSION);
    rows.Add("圧縮方法", "Compression", QString::number(compression), NameOf(kCompressionNames, compression));
    const std::uint16_t photometric = Tag16(t, TIFFTAG_PHOTOMETRIC);
    rows.Add("色構成", "PhotoMetric", QString::number(photometric), NameOf(kPhotometricNames, photometric));
    // A TIFF directory is stored either in tiles or in strips, and the size tags of the other
    // layout are absent, so only the matching row is added.
    if (TIFFIsTiled(t)) {
        rows.Add("タイル幅 x 高", "Tile Width x Length",
                 QStringLiteral("%1 x %2").arg(Tag32(t, TIFFTAG_TILEWIDTH)).arg(Tag32(t, TIFFTAG_TILELENGTH)));
    } else {
        rows.Add("ストリップ行数", "Rows Per Strip", QString::number(Tag32(t, TIFFTAG_ROWSPERSTRIP)));
    }
    const std::uint16_t orientation = Tag16(t, TIFFTAG_ORIENTATION);
    rows.Add("画像原点の位置", "Orientation", QString::number(orientation), NameOf(kOrientationNames, orientation));
    const std::uint16_t planar = Tag16(t, TIFFTAG_PLANARCONFIG);
    rows.Add("データの格納方法", "PlanarConfig", QString::number(planar), NameOf(kPlanarNames, planar));

    // On failure the rows added so far stay in the list although the result is FALSE.
    GTIF* gtif = GTIFNew(t);
    if (!gtif)
        return FALSE;
    double x0 = 0.0, y0 = 0.0;
    // The corners start as the pixel rectangle, from 0, 0 to the first page's width and height;
    // these values are listed if the call below leaves them unchanged.
    double x1 = firstWidth, y1 = firstHeight;
    GeoTiffImageCorners(gtif, firstWidth, firstHeight, &x0, &y0, &x1, &y1);
    // Stays 0 when the file has no model key, which sends the corners to the plain number branch.
    unsigned short model = 0;
    GTIFKeyGetSHORT(gtif, GTModelTypeGeoKey, &model, 0, 1);
    // Nothing frees gtif automatically, so a return added between GTIFNew and here must free it
    // too. The TIFF itself stays open until tif goes out of scope.
    GTIFFree(gtif);
    // Geographic corners are in degrees, where rounding to whole numbers would lose the position,
    // so they are written as degrees, minutes and seconds.
    if (model == ModelTypeGeographic) {
        std::string lon0, lat0, lon1, lat1;
        FormatLonLatDms(x0, y0, lon0, lat0);
        FormatLonLatDms(x1, y1, lon1, lat1);
        rows.Add("左", "Left", QString::fromStdString(lon0));
        rows.Add("右", "Right", QString::fromStdString(lon1));
        rows.Add("上", "Top", QString::fromStdString(lat0));
        rows.Add("下", "Bottom", QString::fromStdString(lat1));
    } else {
        rows.Add("左", "Left", Fixed0(x0));
        rows.Add("右", "Right", Fixed0(x1));
        rows.Add("上", "Top", Fixed0(y0));
        rows.Add("下", "Bottom", Fixed0(y1));
    }
    for (int c = 0; c < 5; ++c)
        list->resizeColumnToContents(c);
    return TRUE;
}
