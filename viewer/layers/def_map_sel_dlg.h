#pragma once
// CDefMapSelDlg: dialog 101 "定義済みレイヤー選択", the choice of the
// background ("defined") layer from a tree of three groups. On OK the
// selected entry's catalogue row (DefinedLayerIndex, name, EPSG code,
// initial level) is kept; OK on a group tells the user and keeps the dialog
// open.

#include "platform/desktop/template_dialog.h"
#include "viewer/layers/defined_layer_catalog.h"

#include <optional>
#include <string>

class QTreeWidgetItem;

inline constexpr int IDD_DEF_MAP_SEL = 101;
inline constexpr int IDC_DEF_MAP_TREE = 1001;

const platform::DialogTemplate& DefMapSelTemplate();

class CDefMapSelDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CDefMapSelDlg(QWidget* parent = nullptr);

    // Valid after the dialog ended with OK.
    std::string SelectedName;
    int SelectedIndex = -1;
    int SelectedEpsg = -1;
    int SelectedLevel = -1;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnTreeClick(QTreeWidgetItem* item);
};

// Runs the dialog modally over `owner`: the chosen catalogue row, or
// nothing after Cancel. The main frame's background-layer command calls this.
std::optional<DefinedLayerRow> ChooseDefinedLayer(QWidget* owner);
