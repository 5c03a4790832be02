/*
 * Holds the fixed table of background layers and the linear searches over it, by name or by index.
 * Rows stand in offering order, not index order, so a row's position says nothing about its index
 * and callers go through the lookups instead of subscripting. The table is constant and the
 * functions keep no state, so a returned row pointer stays good for the whole run.
 */
#include "viewer/layers/defined_layer_catalog.h"

// The size is spelled out: a 39th row does not compile, while a missing one would leave a
// zero-filled row with a null name for the name search to read. Change the number here and in the
// header together.
const std::array<DefinedLayerRow, 38> DefinedLayerCatalog = {{
    {0, "日本索引図", 1, 4612, "MapIndex", false},
    {36, "世界索引図", 6, 3857, "CEtopo1Dem", false},
    {1, "20万緯度経度地形図CD", 1, 4612, "GSI200CDKC", false},
    {2, "5万緯度経度地形図CD", 1, 4612, "GSI50CDKC", false},
    {3, "25000緯度経度地形図CD", 1, 4612, "GSI25CDKC", false},
    {4, "20万UTM地形図CD", 1, -1, "GSI200CDKM", false},
    {5, "5万UTM地形図CD", 1, -1, "GSI50CDKM", false},
    {6, "25000UTM地形図CD", 1, -1, "GSI25CDKM", false},
    {7, "20万平面直角地形図CD", 1, -1, "GSI200CDKS", false},
    {8, "5万平面直角地形図CD", 1, -1, "GSI50CDKS", false},
    {9, "25000平面直角地形図CD", 1, -1, "GSI25CDKS", false},
    {10, "25000地形図", 1, 4612, "GSI25KC", false},
    {11, "25000彩色地形図", 1, 4301, "GSII25KD", false},
    {12, "電子国土", 3, 4612, "CEclTile", true},
    {30, "地理院地図", 3, 3857, "CGSIMap", true},
    {31, "地理院オルソ画像", 1, 3857, "CGSIOrt", true},
    {38, "5M段彩標高図", 4, 4612, "GSI5MDEM", false},
    {13, "10M段彩標高図", 4, 4612, "GSI10MDEM", false},
    {14, "50M段彩標高図", 1, 4612, "GSICD50MDEM", false},
    {15, "250M段彩標高図", 1, 4612, "CGSICD250MDEM", false},
    {16, "1KM段彩標高図", 1, 4612, "CGSICD1KMDEM", false},
    {17, "SRTM90M段彩標高図", 6, 4326, "CSrtm90mDem", false},
    {37, "ALOS30M段彩標高図", 6, 3857, "CAlos30mDem", false},
    {18, "Google Map Raster", 4, 3857, "CGooglePhoto", true},
    {19, "Google Map Vector", 4, 3857, "CGoogleVector", true},
    {20, "Yahoo Map Japan Raster", 6, 3857, "CYahooPhoto", true},
    {21, "Yahoo Map Japan Vector", 6, 3857, "CYahooVector", true},
    {22, "Yahoo Map Japan Hybrid", 6, 3857, "CYahooHybrid", true},
    {23, "Yahoo Map World Raster", 2, 3857, "CYahooWorldRaster", true},
    {24, "Yahoo Map World Vector", 2, 3857, "CYahooWorldVector", true},
    {25, "Yahoo Map World Hybrid", 2, 3857, "CYahooWorldHybrid", true},
    {26, "Bing Map Japan Raster", 6, 3857, "CBingPhoto", true},
    {27, "Bing Map Japan Vector", 6, 3857, "CBingVector", true},
    {28, "Bing Map Japan Hybrid", 6, 3857, "CBingHybrid", true},
    {29, "LandsatETM", 6, 4326, "LandsatETM", false},
    {32, "Gaode Map Vector", 6, 3857, "CGaodeVector", true},
    {33, "Baidu Map Vector", 6, 3857, "CBaiduVector", true},
    {35, "Open Street Map", 6, 3857, "COSMVector", true},
}};

int DefinedLayerIndexOf(std::string_view name)
{
    for (const DefinedLayerRow& row : DefinedLayerCatalog) {
        // Compares whole UTF-8 text byte for byte, so "open street map" does not find "Open Street
        // Map".
        if (name == row.name)
            return row.index;
    }
    return -1;
}

const DefinedLayerRow* FindDefinedLayerRow(int index)
{
    for (const DefinedLayerRow& row : DefinedLayerCatalog) {
        // The loop variable is a reference, so this is the address of the table's own row, not of
        // a copy.
        if (row.index == index)
            return &row;
    }
    return nullptr;
}

int DefinedLayerInitialLevel(int index)
{
    const DefinedLayerRow* row = FindDefinedLayerRow(index);
    // No row has level -1, so the result tells an unknown index such as 34 from a real level.
    return row ? row->initialLevel : -1;
}
