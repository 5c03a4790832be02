/*
 * Lets the user edit the elevation sources, with the member fields standing between the profile
 * and the controls. The constructor fills the fields through LoadSettings and wires the radio
 * buttons; OnInitDialog then shows them, so loading has to come first. The click handlers change
 * the source and interpolation fields and set the controls to match, but leave the stored texts
 * alone. OnOK is where text goes from the edits back into the fields, and it writes the fields to
 * the profile before it closes the dialog.
 */
#include "viewer/datasets/gpx_dem_get_set.h"

#include "platform/system/profile.h"
#include "geodata/elevation_settings.h"

namespace {

namespace keys = elevation_settings;
using platform::ControlKind;
namespace style = platform::style;

// "TEST" is the marker of a value never set (any case).
constexpr const char* kUnsetMarker = "TEST";

using Dlg = CGpxDemGetSet;

// Of each pair of radio buttons, the first has style::Group and the second does not, which is how
// a dialog template marks where a group begins. A new button belongs after the first of its pair,
// without the style.
const platform::DialogControl kControls[] = {
    {-1, ControlKind::GroupBox, "日本", 7, 7, 260, 60, style::Group},
    {Dlg::kJapanWebId, ControlKind::RadioButton, "Web取得（地理院）", 24, 18, 110, 10, style::Group},
    {Dlg::kJapanTilesId, ControlKind::RadioButton, "DEMファイルから計算(TIF)", 147, 19, 110, 10},
    {Dlg::kJapanLabelId, ControlKind::Static, "標高サイド或いはファイルパス名：", 16, 34, 200, 8},
    {Dlg::kJapanEditId, ControlKind::Edit, "", 16, 45, 242, 18},
    {-1, ControlKind::GroupBox, "全地域", 7, 73, 260, 60, style::Group},
    {Dlg::kWorldWebId, ControlKind::RadioButton, "Web取得", 24, 84, 110, 10, style::Group},
    {Dlg::kWorldTilesId, ControlKind::RadioButton, "DEMファイルから計算（TIF)", 147, 85, 110, 10},
    {Dlg::kWorldLabelId, ControlKind::Static, "標高サイド或いはファイルパス名：", 16, 100, 200, 8},
    {Dlg::kWorldEditId, ControlKind::Edit, "", 16, 111, 242, 18},
    {-1, ControlKind::GroupBox, "補間指定", 7, 137, 260, 27, style::Group},
    {Dlg::kNearestId, ControlKind::RadioButton, "最近傍補間", 24, 147, 100, 10, style::Group},
    {Dlg::kBilinearId, ControlKind::RadioButton, "線形補間", 147, 147, 100, 10},
    {IDOK, ControlKind::DefPushButton, "設定", 61, 171, 50, 14, style::Group},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 156, 171, 50, 14},
};

const platform::DialogTemplate kTemplate{
    Dlg::kDialogId, "標高の取得設定", 274, 188, "MS UI Gothic", 10, kControls};

bool IsUnset(const QString& value)
{
    return value.compare(QLatin1String(kUnsetMarker), Qt::CaseInsensitive) == 0;
}

// -1 is both the default passed to the profile and the sign of a missing entry, so a stored -1 is
// also replaced by the web source and written back.
int ReadSourceOrDefault(const char* entry)
{
    int source = platform::GetProfileInt(keys::kSection, entry, -1);
    if (source == -1) {
        source = keys::kSourceWeb;
        platform::WriteProfileInt(keys::kSection, entry, source);
    }
    return source;
}

// `unset` decides what counts as missing. If it is empty, an empty entry gets the default;
// otherwise it has to be a marker that IsUnset recognises, and an entry the user has emptied stays
// empty. An entry holding just the marker text is replaced.
QString ReadTextOrDefault(const char* entry, const QString& unset, const char* value)
{
    const QString stored = platform::GetProfileString(keys::kSection, entry, unset);
    const bool missing = unset.isEmpty() ? stored.isEmpty() : IsUnset(stored);
    if (!missing)
        return stored;
    const QString fallback = QString::fromUtf8(value);
    platform::WriteProfileString(keys::kSection, entry, fallback);
    return fallback;
}

} // namespace

CGpxDemGetSet::CGpxDemGetSet(QWidget* parent)
    : platform::TemplateDialog(kTemplate, parent)
{
    LoadSettings();
    OnClicked(kJapanWebId, [this] { OnWebService(); });
    OnClicked(kWorldWebId, [this] { OnWebService(); });
    OnClicked(kNearestId, [this] { OnWebService(); });
    OnClicked(kJapanTilesId, [this] { OnJapanTiles(); });
    OnClicked(kWorldTilesId, [this] { OnWorldTiles(); });
    OnClicked(kBilinearId, [this] { OnBilinear(); });
}

void CGpxDemGetSet::LoadSettings()
{
    const QString unset = QString::fromLatin1(kUnsetMarker);
    japanSource_ = ReadSourceOrDefault(keys::kJapanSource);
    japanServiceAddress_ = ReadTextOrDefault(keys::kJapanServiceAddress, QString(), keys::kDefaultJapanServiceAddress);
    // The character pointer has to last for this call alone, because ReadTextOrDefault copies the
    // text into a QString.
    japanTileFolder_ = ReadTextOrDefault(keys::kJapanTileFolder, unset, keys::DefaultJapanTileFolder().c_str());
    worldSource_ = ReadSourceOrDefault(keys::kWorldSource);
    worldServiceAddress_ = ReadTextOrDefault(keys::kWorldServiceAddress, unset, keys::kDefaultWorldServiceAddress);
    worldTileFolder_ = ReadTextOrDefault(keys::kWorldTileFolder, unset, keys::DefaultWorldTileFolder().c_str());
    interpolation_ = platform::GetProfileInt(keys::kSection, keys::kInterpolation, -1);
    if (interpolation_ == -1) {
        interpolation_ = keys::kNearest;
        platform::WriteProfileInt(keys::kSection, keys::kInterpolation, interpolation_);
    }
}

// A source below 1 is shown as tiles, other values as web. The two regions are judged separately,
// so a stored mix of tiles and web appears as it is. Forcing nearest changes the field; the
// profile keeps its value until OnOK.
bool CGpxDemGetSet::OnInitDialog()
{
    // A region on a web service has no tiles to sample, so it forces nearest.
    if (japanSource_ < 1) {
        CheckRadioButton(kJapanWebId, kJapanTilesId, kJapanTilesId);
        SetDlgItemText(kJapanEditId, japanTileFolder_);
    } else {
        CheckRadioButton(kJapanWebId, kJapanTilesId, kJapanWebId);
        SetDlgItemText(kJapanEditId, japanServiceAddress_);
        interpolation_ = keys::kNearest;
    }
    ShowInterpolation();
    if (worldSource_ < 1) {
        // This id range runs from 1246 to 1249 and so spans Japan's edit (1247) and label (1248)
        // as well; keep that in mind when renumbering controls.
        CheckRadioButton(kWorldWebId, kWorldTilesId, kWorldTilesId);
        SetDlgItemText(kWorldEditId, worldTileFolder_);
    } else {
        CheckRadioButton(kWorldWebId, kWorldTilesId, kWorldWebId);
        SetDlgItemText(kWorldEditId, worldServiceAddress_);
        interpolation_ = keys::kNearest;
    }
    // Set a second time because the world's source may have forced nearest after Japan's tiles
    // left bilinear showing.
    ShowInterpolation();
    return true;
}

// A value other than kBilinear selects nearest, so one button is checked even for an unexpected
// stored number.
void CGpxDemGetSet::ShowInterpolation()
{
    CheckRadioButton(kNearestId, kBilinearId, interpolation_ == keys::kBilinear ? kBilinearId : kNearestId);
}

// Shared by both web buttons and the nearest button. The fields are set first, as
// ShowInterpolation reads interpolation_.
void CGpxDemGetSet::OnWebService()
{
    japanSource_ = keys::kSourceWeb;
    worldSource_ = keys::kSourceWeb;
    interpolation_ = keys::kNearest;
    CheckRadioButton(kJapanWebId, kJapanTilesId, kJapanWebId);
    CheckRadioButton(kWorldWebId, kWorldTilesId, kWorldWebId);
    ShowInterpolation();
    SetDlgItemText(kJapanEditId, japanServiceAddress_);
    SetDlgItemText(kWorldEditId, worldServiceAddress_);
}

// Leaves the other region and the interpolation as they are, so Japan can use tiles while the
// world stays on the web.
void CGpxDemGetSet::OnJapanTiles()
{
    japanSource_ = keys::kSourceTiles;
    CheckRadioButton(kJapanWebId, kJapanTilesId, kJapanTilesId);
    ShowInterpolation();
    SetDlgItemText(kJapanEditId, japanTileFolder_);
}

void CGpxDemGetSet::OnWorldTiles()
{
    worldSource_ = keys::kSourceTiles;
    CheckRadioButton(kWorldWebId, kWorldTilesId, kWorldTilesId);
    ShowInterpolation();
    SetDlgItemText(kWorldEditId, worldTileFolder_);
}

// Bilinear needs tiles to sample, hence both regions leave the web together.
void CGpxDemGetSet::OnBilinear()
{
    japanSource_ = keys::kSourceTiles;
    worldSource_ = keys::kSourceTiles;
    interpolation_ = keys::kBilinear;
    CheckRadioButton(kJapanWebId, kJapanTilesId, kJapanTilesId);
    CheckRadioButton(kWorldWebId, kWorldTilesId, kWorldTilesId);
    ShowInterpolation();
    SetDlgItemText(kJapanEditId, japanTileFolder_);
    SetDlgItemText(kWorldEditId, worldTileFolder_);
}

void CGpxDemGetSet::OnOK()
{
    // The source is settled before the text is read, because it decides which field the edit
    // belongs to. With Japan on web, the edit replaces japanServiceAddress_ and japanTileFolder_
    // is written back as it was loaded.
    japanSource_ = IsDlgButtonChecked(kJapanWebId) == platform::BST_CHECKED ? keys::kSourceWeb : keys::kSourceTiles;
    (japanSource_ == keys::kSourceWeb ? japanServiceAddress_ : japanTileFolder_) = GetDlgItemText(kJapanEditId);
    worldSource_ = IsDlgButtonChecked(kWorldWebId) == platform::BST_CHECKED ? keys::kSourceWeb : keys::kSourceTiles;
    (worldSource_ == keys::kSourceWeb ? worldServiceAddress_ : worldTileFolder_) = GetDlgItemText(kWorldEditId);
    interpolation_ = IsDlgButtonChecked(kBilinearId) == platform::BST_CHECKED ? keys::kBilinear : keys::kNearest;

    platform::WriteProfileInt(keys::kSection, keys::kJapanSource, japanSource_);
    platform::WriteProfileString(keys::kSection, keys::kJapanServiceAddress, japanServiceAddress_);
    platform::WriteProfileString(keys::kSection, keys::kJapanTileFolder, japanTileFolder_);
    platform::WriteProfileInt(keys::kSection, keys::kWorldSource, worldSource_);
    platform::WriteProfileString(keys::kSection, keys::kWorldServiceAddress, worldServiceAddress_);
    platform::WriteProfileString(keys::kSection, keys::kWorldTileFolder, worldTileFolder_);
    platform::WriteProfileInt(keys::kSection, keys::kInterpolation, interpolation_);
    EndDialog(IDOK);
}
