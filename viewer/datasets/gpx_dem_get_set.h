#pragma once
// The elevation source settings dialog (dialog 201 "標高の取得設定"): for
// Japan and for the rest of the world, a web service or a folder of elevation
// tiles, and nearest or bilinear sampling of the tiles. It edits the profile
// section "DEMInerpolation" itself: construction writes the defaults of the
// values that are missing, "設定" writes all seven values, "キャンセル"
// writes nothing. Lookups (CElevation) built afterwards use the new values.
//
// The radio buttons are coupled: a web service for either region selects the
// web services of both and nearest sampling; bilinear sampling selects the
// tile folders of both. Each click shows the stored address or folder of the
// chosen source in the region's edit, replacing what was typed there. Texts
// are stored as typed, without validation.

#include "platform/desktop/template_dialog.h"

#include <QString>

class CGpxDemGetSet : public platform::TemplateDialog {
public:
    static constexpr int kDialogId = 201;
    static constexpr int kJapanWebId = 1244;
    static constexpr int kJapanTilesId = 1245;
    static constexpr int kWorldWebId = 1246;
    static constexpr int kJapanEditId = 1247;
    static constexpr int kJapanLabelId = 1248;
    static constexpr int kWorldTilesId = 1249;
    static constexpr int kWorldEditId = 1250;
    static constexpr int kWorldLabelId = 1251;
    static constexpr int kNearestId = 1252;
    static constexpr int kBilinearId = 1253;

    explicit CGpxDemGetSet(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void LoadSettings();
    void OnWebService();
    void OnJapanTiles();
    void OnWorldTiles();
    void OnBilinear();
    void ShowInterpolation();

    int japanSource_ = 1;
    QString japanServiceAddress_;
    QString japanTileFolder_;
    int worldSource_ = 1;
    QString worldServiceAddress_;
    QString worldTileFolder_;
    int interpolation_ = 0;
};
