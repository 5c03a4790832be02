#pragma once
// The colour-stop dialog (141, "色設定") of the custom colour ramp: the stop
// editor with its start and end colours and the stops between them, a
// position and colour for a new stop, and the position and colour of the
// selected stop. The start and end colours can be recoloured, neither moved
// nor deleted. Positions typed outside 0..1 are refused with a message
// before anything is added or moved.
//
// The caller loads the ramp through Gradient(), runs DoModal and reads the
// ramp back after IDOK ("実行"); "キャンセル" ends with IDCANCEL.

#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"

class CColorButton;
class CGradientCtrl;
enum class GradientNotify : int;

inline constexpr int IDD_GRADIENT_CTRL = 141;
inline constexpr int IDC_GRADIENT = 1020;
inline constexpr int IDC_NEW_PEG_POSITION = 1004;
inline constexpr int IDC_ADD_PEG = 1002;
inline constexpr int IDC_NEW_PEG_COLOUR = 1005;
inline constexpr int IDC_SELECTED_GROUP = 1008;
inline constexpr int IDC_SELECTED_POSITION = 1006;
inline constexpr int IDC_SELECTED_COLOUR = 1007;
inline constexpr int IDC_DELETE_PEG = 1012;
inline constexpr int IDC_GRADIENT_RUN = 1018;
inline constexpr int IDC_GRADIENT_CANCEL = 1019;

class CGradientCtrlDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CGradientCtrlDlg(QWidget* parent = nullptr);

    CGradientCtrl* Gradient() const { return m_gradient; }
    CColorButton* NewPegColour() const { return m_newColour; }
    CColorButton* SelectedColour() const { return m_selectedColour; }

    // The handlers, also run by the controls.
    void OnGradientNotify(GradientNotify code, int index, COLORREF colour, float position);
    void OnAddPeg();
    void OnSelectedPositionEdited();
    void OnDeletePeg();
    void OnColourChosen();

protected:
    bool OnInitDialog() override;

private:
    void ShowSelection(int index);
    void SetSelectedCaption(int index);
    // The position typed in the edit; false (after the message when the text
    // is a number outside 0..1, or when `strict`, any text that is none).
    bool ReadPosition(int id, bool strict, float& position);

    CGradientCtrl* m_gradient = nullptr;
    CColorButton* m_newColour = nullptr;
    CColorButton* m_selectedColour = nullptr;
};
