#pragma once
// A three-way choice whose texts the caller sets: how to read a GPX or NMEA
// file, how to save an edited layer, how to draw a movie route. The caller
// sets the caption, the prompt and the three button texts, runs DoModal and
// reads Result: 1 for the first button, 2 for the second, 0 for the third,
// Escape or the close box. DoModal's own answer (IDOK for the first two,
// IDCANCEL for the third) is not the choice.

#include "platform/desktop/template_dialog.h"

#include <string>

class CCMsgSelectDlg : public platform::TemplateDialog {
public:
    explicit CCMsgSelectDlg(QWidget* parent = nullptr);

    std::string Caption = "選択DLG";
    std::string Prompt = "選択ください";
    std::string Button1Text = "選択1";
    std::string Button2Text = "選択2";
    std::string Button3Text = "選択3";
    int Result = 0;

    static constexpr int kPromptId = 1239;
    static constexpr int kSecondButtonId = 1240;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
};
