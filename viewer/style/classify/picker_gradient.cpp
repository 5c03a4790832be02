/*
 * Paints the cells of the ramp grid and turns the chosen cell into colour ranges in Bar. Selecting
 * and painting leave Bar alone; ApplyRamp is the step that writes it, with one range for a fixed
 * ramp or, for the custom one, by way of the stop dialog. There Bar's ranges become stops at 0..1
 * and, once confirmed, ranges again over the same interval, so the owner has to set that interval
 * first. The free functions at the end fill a default bar and sample class colours from one.
 */
#include "viewer/style/classify/picker_gradient.h"

#include "viewer/style/classify/gradient_ctrl.h"
#include "viewer/style/classify/gradient_ctrl_dlg.h"

#include <QFont>
#include <QPainter>

namespace {

struct Ramp {
    COLORREF from;
    COLORREF to;
};

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kCyan = RGB(0, 255, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The place in the table is the ramp's index, so reordering changes what an index means. Entries
// left out would still compile, as black to black.
constexpr Ramp kRamps[CPickerGradient::CustomRamp] = {
    {kRed, kGreen},       {kRed, kBlue},      {kGreen, kRed},       {kGreen, kBlue},      {kBlue, kRed},
    {kBlue, kGreen},      {kRed, kYellow},    {kRed, kCyan},        {kRed, kMagenta},     {kGreen, kYellow},
    {kGreen, kCyan},      {kGreen, kMagenta}, {kBlue, kYellow},     {kBlue, kCyan},       {kBlue, kMagenta},
    {kYellow, kMagenta},  {kYellow, kCyan},   {kMagenta, kYellow},  {kMagenta, kCyan},    {kCyan, kYellow},
    {kCyan, kMagenta},    {kWhite, kBlack},   {kBlack, kWhite},
};

// QRect::right() is the last pixel inside, whereas a RECT ends one past it; adding the width to
// the left edge avoids losing a column.
RECT ToRect(const QRect& r)
{
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Paints the text in white one pixel off along each diagonal, then once in the painter's former
// pen on top; the reverse order would cover the letters. The + 1 makes up for QRect's inclusive
// right and bottom, and the + 3 lowers the baseline, which is what drawText places at y.
void DrawHaloText(QPainter* painter, const QRect& rect, const QString& text)
{
    painter->save();
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(8);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const int x = (rect.left() + rect.right() + 1) / 2 - metrics.horizontalAdvance(text) / 2;
    const int y = (rect.top() + rect.bottom() + 1) / 2 + 3;
    const QPen previous = painter->pen();
    painter->setPen(Qt::white);
    for (const QPoint d : {QPoint(1, 1), QPoint(-1, -1), QPoint(-1, 1), QPoint(1, -1)})
        painter->drawText(QPoint(x, y) + d, text);
    painter->setPen(previous);
    painter->drawText(QPoint(x, y), text);
    painter->restore();
}

} // namespace

CPickerGradient::CPickerGradient(QWidget* parent) : CGenericPicker(parent) {}

COLORREF CPickerGradient::RampFrom(int index)
{
    return index >= 0 && index < CustomRamp ? kRamps[index].from : 0;
}

COLORREF CPickerGradient::RampTo(int index)
{
    return index >= 0 && index < CustomRamp ? kRamps[index].to : 0;
}

// Ramp 14 becomes row 2 of column 1. GetRampIndex and DrawCell undo this with the same 12, which
// has to equal GetRowCount().
void CPickerGradient::SetRampIndex(int index)
{
    SetCurSel(MakePickerCell(index % 12, index / 12));
}

int CPickerGradient::GetRampIndex() const
{
    const PickerCell cell = GetCurSel();
    return PickerCellColumn(cell) * 12 + PickerCellRow(cell);
}

void CPickerGradient::GetCellSize(SIZE& size)
{
    // Only the height is set; the width stays as the caller passed it.
    size.cy = 15;
}

void CPickerGradient::DrawCell(CellDrawInfo& info)
{
    if (!info.dc)
        return;
    const int index = info.column * 12 + info.row;
    const RECT rect = ToRect(info.rect);
    if (index >= 0 && index < CustomRamp)
        CGradientStatic::DrawRamp(info.dc, rect, kRamps[index].from, kRamps[index].to, FALSE);
    else if (index == CustomRamp)
        Bar.DrawRanges(info.dc, rect, FALSE);
    if (index == CustomRamp)
        DrawHaloText(info.dc, info.rect, QStringLiteral("カスタム"));
}

int CPickerGradient::ApplyRamp()
{
    const int index = GetRampIndex();
    double minimum = 0.0;
    double maximum = 0.0;
    Bar.GetRange(minimum, maximum);
    // A fixed ramp replaces all ranges, including custom ones; choosing the custom ramp later
    // starts from it.
    if (index >= 0 && index < CustomRamp) {
        Bar.RemoveAllRanges();
        Bar.AddRange(minimum, maximum, kRamps[index].from, kRamps[index].to);
        return index;
    }
    if (index != CustomRamp)
        return index;

    CGradientCtrlDlg dialog(window());
    CGradientCtrl* gradient = dialog.Gradient();
    const int count = Bar.GetRangeCount();
    const double span = maximum - minimum;
    // Each range contributes its low end only, the first as the start colour and the others as
    // stops; high colours are dropped except the last. The default bar becomes red, a green stop
    // at 0.5 and blue. An empty bar leaves the editor's own start and end colours.
    for (int i = 0; i < count; ++i) {
        double low = 0.0;
        double high = 0.0;
        COLORREF lowColour = 0;
        COLORREF highColour = 0;
        Bar.GetRangeAt(i, low, high, lowColour, highColour);
        if (i == 0)
            gradient->SetStartPegColour(lowColour);
        else
            gradient->AddPeg(lowColour, span != 0.0 ? static_cast<float>((low - minimum) / span) : 0.0f);
        if (i == count - 1)
            gradient->SetEndPegColour(highColour);
    }
    // Cancelling leaves Bar as it was but returns the same index as confirming, so callers tell
    // the two apart by CustomConfirmed.
    if (dialog.DoModal() == IDCANCEL) {
        CustomConfirmed = 0;
        return CustomRamp;
    }
    CustomConfirmed = 1;
    Bar.RemoveAllRanges();
    double lower = minimum;
    COLORREF colour = gradient->GetStartPegColour();
    // Each range begins where the one before ended, so there are no gaps and n stops make n + 1
    // ranges. Over 0..100, a single stop at 0.25 gives 0..25 and 25..100.
    for (int i = 0; i < gradient->GetPegCount(); ++i) {
        const CGradientCtrl::Peg peg = gradient->GetPeg(i);
        const double upper = minimum + static_cast<double>(peg.position) * span;
        Bar.AddRange(lower, upper, colour, peg.colour);
        lower = upper;
        colour = peg.colour;
    }
    // The final range takes the maximum itself, not a computed bound, so the bar is covered to its
    // very end.
    Bar.AddRange(lower, maximum, colour, gradient->GetEndPegColour());
    return CustomRamp;
}

void SetDefaultClassRamp(CGradientStatic& bar)
{
    bar.SetRange(0.0, 100.0);
    // SetRange drops the ranges only when the interval grows, so a bar already at 0..100 has to be
    // emptied explicitly.
    bar.RemoveAllRanges();
    bar.AddRange(0.0, 50.0, RGB(255, 0, 0), RGB(0, 255, 0));
    bar.AddRange(50.0, 100.0, RGB(0, 255, 0), RGB(0, 0, 255));
}

std::vector<COLORREF> RampColours(const CGradientStatic& bar, int count)
{
    std::vector<COLORREF> colours;
    if (count <= 0)
        return colours;
    double minimum = 0.0;
    double maximum = 0.0;
    bar.GetRange(minimum, maximum);
    // Dividing by count - 1 puts a class on both ends, and a single class avoids a division by
    // zero. Five classes on the default bar sit at 0, 25, 50, 75 and 100: red, RGB(128, 127, 0),
    // green, RGB(0, 128, 127) and blue.
    const double step = count > 1 ? (maximum - minimum) / (count - 1) : 0.0;
    double position = 0.0;
    for (int row = 0; row < count; ++row) {
        // The last row lands on the maximum however the steps add up.
        if (maximum < position + 0.001)
            position = maximum;
        colours.push_back(bar.GetColor(position));
        position += step;
    }
    return colours;
}
