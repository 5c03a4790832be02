#pragma once
// The series data dialog: fills one column of the data grid (the column
// where the last mouse selection began), over the whole column or the
// selected rows, with a counted series, a fixed value, a column plus a
// value, a column plus a column, or Left/Right/Trim of a column. OK applies
// and the dialog stays open. The range and swap choices persist between
// runs; every run starts with the counted series.

#include "platform/desktop/template_dialog.h"

#include <string>

namespace tablewright {

class CTablewrightView;

inline constexpr int IDC_WHOLE_COLUMN = 1004;
inline constexpr int IDC_SELECTED_RANGE = 1005;
inline constexpr int IDC_KIND_INCREMENT = 1007;
inline constexpr int IDC_KIND_FIXED = 1008;
inline constexpr int IDC_KIND_COLUMN_VALUE = 1009;
inline constexpr int IDC_KIND_COLUMN_COLUMN = 1010;
inline constexpr int IDC_KIND_FUNCTION = 1011;
inline constexpr int IDC_STEP = 1012;
inline constexpr int IDC_FIRST_COLUMN = 1013;
inline constexpr int IDC_SECOND_COLUMN = 1014;
inline constexpr int IDC_SWAP = 1015;
inline constexpr int IDC_VALUE = 1016;
inline constexpr int IDC_STEP_GROUP = 1017;
inline constexpr int IDC_COLUMN_LABEL = 1018;
inline constexpr int IDC_VALUE_LABEL = 1019;
inline constexpr int IDC_FUNCTION = 1021;
inline constexpr const char* kNoTargetColumn = "書き込み列は選択されません";
inline constexpr const char* kFieldMismatch = "選択フィルド名は一致しません";

enum class SeriesKind { Increment, Fixed, ColumnPlusValue, ColumnPlusColumn, Function };

// What one press of OK applies.
struct SeriesRequest {
    bool wholeColumn = true;
    SeriesKind kind = SeriesKind::Increment;
    bool swapOperands = false;
    std::string step;         // edit 1012: step or fixed value
    std::string value;        // edit 1016: value or character count
    std::string firstColumn;  // combo 1013
    std::string secondColumn; // combo 1014
    std::string function;     // combo 1021
};

// 1 when the text has a byte and every byte is an ASCII digit.
int IsNumberText(const std::string& text);

// Applies the fill to the view's data grid; false after the message when
// there is no target or an operand names no field.
bool ApplySeries(CTablewrightView& view, const SeriesRequest& request);

class CAddDataDlg : public platform::TemplateDialog {
public:
    CAddDataDlg(const platform::DialogTemplate& dialog, CTablewrightView& view, QWidget* parent = nullptr);

    // One modal run; the controls are set up afresh each time.
    int Run();
    void OnKind(SeriesKind kind);
    SeriesRequest Collect() const;

protected:
    void OnOK() override;

private:
    void Prepare();
    CTablewrightView& m_view;
    bool m_bWholeColumn = true;
    bool m_bSwapOperands = false;
    SeriesKind m_kind = SeriesKind::Increment;
};

} // namespace tablewright
