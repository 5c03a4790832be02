#pragma once
// The two square-grid output classes: GsiRastS19Map (Japan plane
// rectangular zones 1 to 19) and GsiRastUTMMap (UTM zones 51 to 55). Tiles
// are 100 km at 1:200,000, 20 km at 1:50,000 and 10 km at 1:25,000, named by
// signed axis codes ("p09m013p005", "u54p043p391"); 1:200,000 tiles lie in
// the output folder, smaller ones in a folder per 100 km block. Each pixel's
// south-west corner is tested against the sheet frame through the inverse
// projection before it is sampled.

#include "tools/sheetwarp/base_map.h"

namespace sheetwarp {

// What the two classes share: the metre grid, its codes and the frame clip.
class GsiRastGridMap : public CBaseMap {
public:
    void ParseSheetCode(const std::string& code) override;
    bool ComputeSheetFrame(int part) override;
    void ListSheetCodes(std::vector<std::string>& codes) override;
    void SelectSheets(const std::vector<std::string>& folderNames, std::vector<std::string>& codes) override;

    // Blocks of the open zone, in processing order (empty for other zones).
    virtual std::vector<std::string> ZoneBlocks() const = 0;
    // "p09" or "u54".
    virtual std::string ZonePrefix() const = 0;

    std::string GroupFolder(const std::string& group) override;
    void InterpolatedRow(int row, std::vector<double>& lon, std::vector<double>& lat) const override;

protected:
    bool CheckJob(const SheetJobOptions& options) override;
    std::string SingleTileCode(const std::string& group) override { return ZonePrefix() + group; }
    QString EmptyStepText() const override { return QStringLiteral(" "); }
    virtual bool ZoneInRange(int zone) const = 0;
    // The part-frame table of the class (plane rectangular or geographic).
    virtual bool UsesPlaneTable() const = 0;

    // Where the two grids' warps differ; the rest of the row kernel is one.
    struct GridWarp {
        bool roundFirstRow = false;  // the clip's south edge rounds to the first row instead of cutting
        bool upperExcluded = false;  // the frame test leaves out the frame's north and east edges
        bool affineOnPixels = false; // the sheet affine maps tile pixel indices, not metres
        int crsType = 0;             // the georeference written to the tile
    };
    // Warps the clip of the tile that lies in `frame` (degrees), row by row
    // on worker threads; false without a reporter to show its progress.
    bool WarpClip(const DibStream& source, DibStream& tile, const Bounds& frame, const GridWarp& warp);
};

class GsiRastS19Map : public GsiRastGridMap {
public:
    bool InitProjection(int zone) override;
    bool WarpSheet(const DibStream& source, DibStream& tile) override;
    bool WarpMarginPart(const DibStream& source, DibStream& tile, int part) override;
    std::vector<std::string> ZoneBlocks() const override;
    std::string ZonePrefix() const override;

    // The tile code of a block's axis code at step `i` ("m02", 9 gives "m011").
    static std::string TileAxisCode(const std::string& blockAxis, int i);

    std::vector<std::string> GroupTiles(const std::string& group) override;

protected:
    bool ZoneInRange(int zone) const override { return zone >= 1 && zone <= 19; }
    bool UsesPlaneTable() const override { return true; }

private:
    static constexpr GridWarp kPlaneWarp{.affineOnPixels = true, .crsType = 2};
};

class GsiRastUTMMap : public GsiRastGridMap {
public:
    bool InitProjection(int zone) override;
    bool WarpSheet(const DibStream& source, DibStream& tile) override;
    bool WarpMarginPart(const DibStream& source, DibStream& tile, int part) override;
    std::vector<std::string> ZoneBlocks() const override;
    std::string ZonePrefix() const override;

    std::vector<std::string> GroupTiles(const std::string& group) override;

protected:
    bool ZoneInRange(int zone) const override { return zone >= 51 && zone <= 55; }
    bool UsesPlaneTable() const override { return false; }

private:
    static constexpr GridWarp UtmWarp(bool upperExcluded)
    {
        return {.roundFirstRow = true, .upperExcluded = upperExcluded, .crsType = 3};
    }
};

} // namespace sheetwarp
