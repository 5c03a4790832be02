/*
 * Adapts the world road-map traits to the Chinese services and supplies the two parts, base and
 * query, that a derived MakeTileUrl joins.
 */
#include "viewer/tiles/services/china_vector_layer.h"

WebTileTraits CChinaVectorLayer::ServiceTraits(const WorldVectorService& own)
{
    // Fields not assigned below keep their world road-map values.
    WebTileTraits traits = WorldVectorTraits(own);
    traits.wrapAround = 0;
    traits.rounding = TileKeyRounding::BoundaryNudge;
    traits.listForm = TileListForm::Walk;
    traits.clamp = tiles::kMercatorClamp;
    traits.minScaleFollowsLevel = false;
    traits.route = TileDownloadRoute::Curl;
    traits.ownMeshShapeExport = false;
    traits.urlForm = TileUrlForm::Own;
    traits.centreLon = 116.391256;
    traits.centreLat = 39.907386;
    traits.gcj = 1;
    traits.levelScaleForm = LevelScaleForm::OwnLevel;
    return traits;
}

CChinaVectorLayer::CChinaVectorLayer(const WebTileTraits& traits, int level)
    : CWebTileLayer(traits, level)
    , m_random(std::random_device {}())
{
}

std::string CChinaVectorLayer::ServerBase(const std::string& mark, const std::string& prefix)
{
    // With prefix "0" and a remainder of 3, the mark "00" becomes "03".
    return tiles::ReplaceInHost(UrlTemplate, mark, prefix + std::to_string(m_random() % 5));
}

std::string CChinaVectorLayer::TileQuery(int x, int y, int z)
{
    return "&x=" + std::to_string(x) + "&y=" + std::to_string(y) + "&z=" + std::to_string(z);
}
