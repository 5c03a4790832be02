/*
 * Runs the dialog on two public values, the switch and the colour, which the caller sets before
 * OnInitDialog copies them to the controls. A click on the check box or a picked colour is written
 * to these values at once, and OnOK takes both from the controls again before it closes the
 * dialog.
 */
#include "viewer/raster/tif_image_settings_dlg.h"

#include "platform/desktop/button_ids.h"
#include "viewer/canvas/device_context.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QPushButton>

namespace {

using platform::ControlKind;

constexpr int kTemplateId = 197;

constexpr platform::DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "透明色描画設定", 7, 4, 168, 32},
    {CTifImageSettingsDlg::kTranslateCheckId, ControlKind::CheckBox, "透明描画：", 16, 17, 56, 10},
    {CTifImageSettingsDlg::kColorButtonId, ControlKind::Custom, "透明色", 80, 15, 86, 14},
    {IDOK, ControlKind::DefPushButton, "OK", 68, 42, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 125, 42, 50, 14},
};

constexpr platform::DialogTemplate kTemplate{
    kTemplateId, "透明色の描画設定", 182, 62, "MS UI Gothic", 10, kControls,
};

std::optional<COLORREF> AskColor(COLORREF current, QWidget* parent)
{
    const QColor chosen = QColorDialog::getColor(ColorFromRef(current), parent, QStringLiteral("透明色"));
    if (!chosen.isValid())
        return std::nullopt;
    // COLORREF keeps red in the lowest byte, unlike QColor's own packed value, so the colour is
    // put together channel by channel.
    return RGB(chosen.red(), chosen.green(), chosen.blue());
}

} // namespace

CTifImageSettingsDlg::CTifImageSettingsDlg(QWidget* parent)
    : TemplateDialog(kTemplate, parent), ChooseColor(AskColor)
{
    m_colorButton = new QPushButton(QStringLiteral("透明色"));
    // The button has to be in place before OnInitDialog, which styles it through m_colorButton.
    ReplaceDlgItem(kColorButtonId, m_colorButton);
    connect(m_colorButton, &QPushButton::clicked, this, [this] { OnColorButton(); });
    connect(CheckBox(kTranslateCheckId), &QCheckBox::clicked, this, [this] {
        DrawTranslateColor = IsDlgButtonChecked(kTranslateCheckId) == platform::BST_CHECKED;
        update();
    });
}

bool CTifImageSettingsDlg::OnInitDialog()
{
    CheckDlgButton(kTranslateCheckId, DrawTranslateColor ? platform::BST_CHECKED : platform::BST_UNCHECKED);
    SetButtonColor(TranslateColor);
    return true;
}

void CTifImageSettingsDlg::SetButtonColor(COLORREF color)
{
    m_buttonColor = color;
    const QColor shown = ColorFromRef(color);
    // Keeps the caption readable: white (lightness 255) gets black text, a dark blue such as 0, 0,
    // 128 gets white.
    const QColor text = shown.lightness() < 128 ? Qt::white : Qt::black;
    m_colorButton->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: %2; }").arg(shown.name(), text.name()));
}

void CTifImageSettingsDlg::OnColorButton()
{
    // Calling an empty std::function would throw.
    if (!ChooseColor)
        return;
    // The picker's selection end: the colour is taken at once.
    if (const std::optional<COLORREF> chosen = ChooseColor(m_buttonColor, this)) {
        // Also sets m_buttonColor, which OnOK copies and the next picker starts from.
        SetButtonColor(*chosen);
        TranslateColor = *chosen;
        update();
    }
}

void CTifImageSettingsDlg::OnOK()
{
    DrawTranslateColor = IsDlgButtonChecked(kTranslateCheckId) == platform::BST_CHECKED;
    TranslateColor = m_buttonColor;
    EndDialog(IDOK);
}
