#pragma once
// The coordinate-system picker "地理座標系/投影座標系の選択": the entries of
// the EPSG list narrowed by a country or region ("国") or by a kind of
// projection ("投影") and by typed text ("検索"), with the description of
// the selected entry ("詳細"). After IDOK the caller reads SelectedEpsg,
// SelectedProj4 (untrimmed, as the list holds it) and SelectedEntry
// ("code name"). A missing list file leaves the list empty, without a
// message; OK with no entry selected does nothing.
//
// Chartwise's picker reads the list the profile names ("Settings"/
// "EPSGFile") and writes the list defaults into the profile when they are
// missing; Reprojector's picker reads "../csv/epsg" from its Tools folder,
// touches no profile value, starts the "投影" mode on "Mercator" and shows
// the conversion programs' description.

#include "platform/desktop/template_dialog.h"

#include <string>

enum class PickerBuild { Chartwise, Reprojector };

// The list Reprojector's picker reads: "../csv/epsg" from the Tools folder.
std::string ToolPickerListPath();

// The entry and PROJ definition the picker gives for a code typed instead
// of picked ("6677", "EPSG:6677", or an entry's text, whose code counts):
// as OK on the listed entry of that code would. False when the text holds
// no code, or the list has no entry or no definition for it.
bool PickerEntryOfTypedCode(const std::string& listPath, const std::string& typed, std::string* entry,
                            std::string* proj4);

class DlgList : public platform::TemplateDialog {
public:
    explicit DlgList(QWidget* parent = nullptr, PickerBuild build = PickerBuild::Chartwise);

    int SelectedEpsg = 0;
    std::string SelectedProj4;
    std::string SelectedEntry;

    static constexpr int kModeId = 1223;
    static constexpr int kGroupId = 1010;
    static constexpr int kEntryListId = 1224;
    static constexpr int kSearchId = 1006;
    static constexpr int kDetailsId = 1007;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnSelchangeMode();
    void OnSelchangeGroup();
    void OnSearch();
    void OnDblclkEntry();
    void OnDetails();

    bool AddMatchingEntries(const std::string& filter);
    void GetProj4OfCode(const std::string& code, std::string* proj4) const;
    void ShowRegions();
    bool ListRegion(int row, bool selectFirst);
    std::string SelectedEntryText() const;
    bool IsRegionMode() const;

    PickerBuild build_;
    std::string listPath_;
};
