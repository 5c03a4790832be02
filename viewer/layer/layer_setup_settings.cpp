/*
 * Runs the layer settings dialog as one round trip: RunLayerSetup copies a layer's values into
 * Data, OnInitDialog turns them into texts and check marks, and OnOK turns those back into Data
 * before the dialog closes. How the drawing-limit group is arranged depends on the layer number
 * and, for layer 104, on the geometry kind as well. OnOK parses the displayed texts again, so the
 * decimals chosen in OnInitDialog also limit the precision of what comes back. The layer itself
 * changes only after IDOK.
 */
#include "viewer/layer/layer_setup_settings.h"

#include "viewer/layer/base_obj.h"

#include "platform/desktop/dialog_controls.h"
#include "platform/system/number_text.h"
#include "viewer/canvas/trunc_int.h"
#include "viewer/layer/layer_setup_template.h"

namespace {

QString Utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

QString Fixed(double value, int precision)
{
    return QString::fromStdString(platform::FixedText(value, precision));
}

double Decimal(const QString& text)
{
    return platform::LeadingDecimal(text.toStdString());
}

// Takes layer numbers, whereas IsLineOrPolygonShapeKind takes the geometry kind under a text layer
// and does not accept 202 or 203.
bool IsLineOrPolygonShapeLayer(int number)
{
    switch (number) {
    case 102:
    case 103:
    case 107:
    case 108:
    case 202:
    case 203:
        return true;
    default:
        return false;
    }
}

bool IsLineOrPolygonShapeKind(int kind)
{
    return kind == 102 || kind == 103 || kind == 107 || kind == 108;
}

} // namespace

CLayerSetupSettings::CLayerSetupSettings(QWidget* parent)
    : platform::TemplateDialog(LayerSetupTemplate(), parent)
{
}

bool CLayerSetupSettings::OnInitDialog()
{
    SetDlgItemText(IDC_LAYER_TYPE, Utf8(Data.TypeName));
    SetDlgItemText(IDC_FILE_PATH, Utf8(Data.FilePath));
    SetDlgItemInt(IDC_LAYER_NUMBER, Data.LayerNumber);
    // Only the value 1 counts as visible: a 2 would show an empty box and come back from OnOK as
    // 0.
    CheckDlgButton(IDC_VISIBLE, Data.Visible == 1 ? platform::BST_CHECKED : platform::BST_UNCHECKED);
    SetDlgItemText(IDC_ALIAS, Utf8(Data.LegendName));
    SetDlgItemText(IDC_OBJECT_MIN, Fixed(Data.ObjectMinimum, 1));
    SetDlgItemInt(IDC_MESH_PIXELS, Data.MeshPixels);
    SetDlgItemText(IDC_MIN_SCALE, Fixed(Data.MinScale, 2));
    SetDlgItemText(IDC_MAX_SCALE, Fixed(Data.MaxScale, 0));

    const int number = Data.LayerNumber;
    const bool pointLayer = number == 101 || number == 106 || number == 201;
    const bool textLayer = number == 104;
    // IDC_OBJECT_MIN and IDC_DATA_RECT lie on the same spot of the template, so each branch has to
    // leave just one of them showing.
    if (IsLineOrPolygonShapeLayer(number)) {
        EnableDlgItem(IDC_MESH_PIXELS, false);
        ShowDlgItem(IDC_OBJECT_MIN_LABEL, true);
        ShowDlgItem(IDC_OBJECT_MIN, true);
        EnableDlgItem(IDC_OBJECT_MIN, false);
        SetDlgItemText(IDC_OBJECT_MIN_UNIT, QStringLiteral("ピクセル"));
        ShowDlgItem(IDC_OBJECT_MIN_UNIT, true);
        ShowDlgItem(IDC_DATA_RECT, false);
    } else if (textLayer && IsLineOrPolygonShapeKind(Data.ShapeKind)) {
        // The unit label keeps its template text in this branch, where it captions the check box
        // that replaces the number field.
        EnableDlgItem(IDC_MESH_PIXELS, false);
        SetDlgItemText(IDC_OBJECT_MIN_LABEL, QStringLiteral("描画制限範囲："));
        ShowDlgItem(IDC_OBJECT_MIN, false);
        EnableDlgItem(IDC_OBJECT_MIN, false);
        ShowDlgItem(IDC_DATA_RECT, true);
        ShowDlgItem(IDC_OBJECT_MIN_UNIT, true);
        // The minimum serves as a flag here: 1.0 ticks the box, while 0.5 truncates to 0 and
        // leaves it empty.
        CheckDlgButton(IDC_DATA_RECT, TruncToInt(Data.ObjectMinimum) != 0 ? platform::BST_CHECKED
                                                                                 : platform::BST_UNCHECKED);
    } else if (pointLayer || textLayer) {
        EnableDlgItem(IDC_MESH_PIXELS, false);
        EnableDlgItem(IDC_OBJECT_MIN, false);
        ShowDlgItem(IDC_DATA_RECT, false);
    } else {
        // Layer numbers not named above end here, for example 301; the minimum is then labelled as
        // a scale in metres.
        SetDlgItemText(IDC_FILE_LABEL, QStringLiteral("ファイルパス："));
        SetDlgItemText(IDC_OBJECT_MIN_LABEL, QStringLiteral("描画制限スケール："));
        EnableDlgItem(IDC_OBJECT_MIN, false);
        SetDlgItemText(IDC_OBJECT_MIN_UNIT, QStringLiteral("メートル"));
        ShowDlgItem(IDC_OBJECT_MIN_UNIT, true);
        ShowDlgItem(IDC_DATA_RECT, false);
    }
    return true;
}

void CLayerSetupSettings::OnOK()
{
    Data.Visible = IsDlgButtonChecked(IDC_VISIBLE) == platform::BST_CHECKED ? 1 : 0;
    Data.LegendName = GetDlgItemText(IDC_ALIAS).toStdString();
    Data.MeshPixels = TruncToInt(Decimal(GetDlgItemText(IDC_MESH_PIXELS)));
    Data.MinScale = Decimal(GetDlgItemText(IDC_MIN_SCALE));
    Data.MaxScale = Decimal(GetDlgItemText(IDC_MAX_SCALE));
    // For layer 104 the minimum travels as 1.0 or 0.0, the form OnInitDialog tests for the check
    // mark.
    if (Data.LayerNumber == 104)
        Data.ObjectMinimum = IsDlgButtonChecked(IDC_DATA_RECT) == platform::BST_CHECKED ? 1.0 : 0.0;
    else
        Data.ObjectMinimum = Decimal(GetDlgItemText(IDC_OBJECT_MIN));
    EndDialog(IDOK);
}

// Both pointers are read before the dialog opens and written after IDOK, so neither may be null.
BOOL CBaseObj::RunLayerSetup(const std::string& filePath, double* objectMinimum, int* meshPixels, int shapeKind)
{
    CLayerSetupSettings dialog;
    dialog.Data.TypeName = Name;
    dialog.Data.LayerNumber = Index;
    dialog.Data.FilePath = filePath;
    dialog.Data.LegendName = LayerAlias;
    dialog.Data.Visible = View;
    dialog.Data.ObjectMinimum = *objectMinimum;
    dialog.Data.MeshPixels = *meshPixels;
    dialog.Data.ShapeKind = shapeKind;
    dialog.Data.MinScale = MinScale;
    dialog.Data.MaxScale = MaxScale;
    // Leaving here on anything but IDOK keeps the layer and both pointed-to values as they were.
    if (dialog.DoModal() != IDOK)
        return FALSE;
    LayerAlias = dialog.Data.LegendName;
    View = dialog.Data.Visible;
    MinScale = dialog.Data.MinScale;
    MaxScale = dialog.Data.MaxScale;
    *objectMinimum = dialog.Data.ObjectMinimum;
    *meshPixels = dialog.Data.MeshPixels;
    return TRUE;
}
