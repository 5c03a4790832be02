#pragma once
// GsiRastLLMap: tiles of the regional latitude/longitude mesh (first-level
// mesh at 1:200,000, 2 x 2 second-level meshes at 1:50,000, one
// second-level mesh at 1:25,000), georeferenced in degrees. Each sheet's
// affine is fitted in UTM metres of the mesh's zone; tile pixels are sampled
// at their north-east corner.

#include "tools/sheetwarp/base_map.h"

namespace sheetwarp {

class GsiRastLLMap : public CBaseMap {
public:
    bool InitProjection(int zone) override;
    void ListSheetCodes(std::vector<std::string>& codes) override;
    void SelectSheets(const std::vector<std::string>& folderNames, std::vector<std::string>& codes) override;
    void ParseSheetCode(const std::string& code) override;
    bool ComputeSheetFrame(int part) override;
    bool WarpSheet(const DibStream& source, DibStream& tile) override;
    bool WarpMarginPart(const DibStream& source, DibStream& tile, int part) override;

    // The UTM zone of a mesh code's west edge.
    static int MeshZone(const std::string& code);

    std::vector<std::string> GroupTiles(const std::string& group) override;
    std::string GroupFolder(const std::string& group) override;
    void InterpolatedRow(int row, std::vector<double>& u, std::vector<double>& v) const override;

protected:
    bool CheckJob(const SheetJobOptions& options) override;
    bool OpenGroup(const std::string& group) override;

private:
    bool WarpClip(const DibStream& source, DibStream& tile);
    // Source pixel positions (y from the bottom) of the north-east corners
    // of columns k0..k1-1 of tile row `row`, for tile pixels of dx by dy
    // degrees, through the calling thread's projection handle, within
    // kRowBoundPixels of the exact position.
    void SourceRow(int row, int k0, int k1, double dx, double dy, platform::projPJ projection, std::vector<double>& x,
                   std::vector<double>& y) const;
};

} // namespace sheetwarp
