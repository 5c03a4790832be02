#pragma once
// The transparent-colour dialog of the TIFF layers (template 197): a check
// box that switches the transparent colour on and a colour button that
// picks it. The layer fills the two values, runs the dialog and takes them
// back after IDOK; Cancel leaves them as filled.

#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"

#include <functional>
#include <optional>

class QPushButton;

class CTifImageSettingsDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    static constexpr int kTranslateCheckId = 1230;
    static constexpr int kColorButtonId = 1231;

    explicit CTifImageSettingsDlg(QWidget* parent = nullptr);

    bool DrawTranslateColor = false;
    COLORREF TranslateColor = 0xFFFFFF;

    // The colour picker behind the colour button: the chosen colour, or
    // nothing when the user cancels. Tests replace it.
    std::function<std::optional<COLORREF>(COLORREF current, QWidget* parent)> ChooseColor;

    // The colour the button shows now.
    COLORREF ButtonColor() const { return m_buttonColor; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void SetButtonColor(COLORREF color);
    void OnColorButton();

    COLORREF m_buttonColor = 0xFFFFFF;
    QPushButton* m_colorButton = nullptr;
};
