#pragma once
// Shows the map's current scale (metres of ground per centimetre of screen)
// and takes a new one. OK takes the typed text as a decimal number (empty or
// not a number gives 0); Cancel keeps the scale. The caller checks the range.

#include "platform/desktop/template_dialog.h"

class CCScaleSetDlg : public platform::TemplateDialog {
public:
    explicit CCScaleSetDlg(QWidget* parent = nullptr);

    void SetScale(double scale) { scale_ = scale; }
    double GetScale() const { return scale_; }

    static constexpr int kCurrentScaleId = 1234;
    static constexpr int kNewScaleId = 1233;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    double scale_ = 0.0;
};
