/*
 * Offers map symbols in a grid eight cells wide, drawn according to the mode: line markers, font
 * characters, cells of an image strip or icons from a folder. An index is column + row * 8
 * throughout, and the drawing, validity and selection methods share it. Icon mode needs m_groups,
 * which SetMode loads from a folder set beforehand or LoadIconFolder replaces at once. DrawSymbol
 * does not depend on the grid, so other widgets can paint a symbol with it.
 */
#include "viewer/style/symbols/picker_icon_style.h"

#include "viewer/style/symbols/symbol_strip.h"

#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace {

constexpr double kPi = 3.1415926;

int Trunc(double value)
{
    return static_cast<int>(value);
}

} // namespace

// The name order matters, since icon numbers are positions in this list. Hidden files are
// included, so they take up numbers too.
QStringList IconFilesOf(const QString& folder)
{
    QDir dir(folder);
    QStringList files;
    for (const QFileInfo& info :
         dir.entryInfoList({QStringLiteral("*.ico")}, QDir::Files | QDir::Hidden, QDir::Name))
        files << info.filePath();
    return files;
}

void DrawPickerMarker(QPainter* dc, int cx, int cy, int shape)
{
    if (!dc || shape < 0 || shape > 7)
        return;
    const double r = 8;
    const auto at = [&](double angle, double radius, double yNudge = 0) {
        return QPoint(Trunc(cx + radius * std::cos(angle)), Trunc(cy + radius * std::sin(angle) + yNudge));
    };
    dc->save();
    dc->setPen(QPen(Qt::black, 1));
    dc->setBrush(Qt::NoBrush);
    QPolygon polygon;
    switch (shape) {
    case 0:
        dc->drawEllipse(QRect(cx - 8, cy - 8, 16, 16));
        break;
    case 1:
        // The nudge keeps the base level. kPi is slightly too small, so 8 * sin(kPi / 6) falls
        // just under 4 and would truncate to a row above the other corner, whose sine falls just
        // over.
        polygon << at(kPi / 6, r, 0.0001) << at(5 * kPi / 6, r, 0.0001) << at(3 * kPi / 2, r);
        break;
    case 2:
        polygon << at(kPi / 4, r) << at(3 * kPi / 4, r) << at(5 * kPi / 4, r) << at(7 * kPi / 4, r);
        break;
    case 3:
        // Ten points 36 degrees apart alternate between radius 8 and about 3.04, which makes a
        // five-pointed star.
        for (int i = 0; i < 10; ++i)
            polygon << at(kPi / 10 + i * kPi / 5, i % 2 ? r : r / 2.63);
        break;
    case 4:
        polygon << at(11 * kPi / 6, r, 0.0001) << at(7 * kPi / 6, r, 0.0001) << at(kPi / 2, r);
        break;
    case 5:
        polygon << at(3 * kPi / 2, r) << at(0, r) << at(kPi / 2, r) << at(kPi, r);
        break;
    case 6:
    case 7: {
        // The axes are steps of 22.5 degrees, three for each arm gap of a cross; the radius 0.54
        // marks the inner corners. Shape 7 adds two steps and so turns the cross by 45 degrees.
        static const int axes[12] = {1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15};
        static const double radii[12] = {1, 0.54, 1, 1, 0.54, 1, 1, 0.54, 1, 1, 0.54, 1};
        for (int i = 0; i < 12; ++i)
            polygon << at((axes[i] + (shape == 7 ? 2 : 0)) * kPi / 8, r * radii[i]);
        break;
    }
    }
    // The circle is drawn directly and leaves the polygon empty.
    if (!polygon.isEmpty())
        dc->drawPolygon(polygon);
    dc->restore();
}

CPickerIconStyle::CPickerIconStyle(QWidget* parent) : CGenericPicker(parent) {}

CPickerIconStyle::~CPickerIconStyle() = default;

void CPickerIconStyle::SetMode(int mode)
{
    m_mode = mode;
    switch (mode) {
    case 1:
        m_lastIndex = 8;
        break;
    case 2:
        m_lastIndex = 67;
        break;
    case 3:
        m_lastIndex = 89;
        break;
    case 4:
        // Loads only when no groups are held, so returning to this mode does not read the folder
        // again.
        if (m_groups.empty() && !m_iconFolder.isEmpty() && LoadFolder())
            m_lastIndex = static_cast<int>(m_groups.size()) - 1;
        break;
    default:
        break;
    }
}

// Only remembers the folder; groups already loaded stay until LoadIconFolder replaces them.
void CPickerIconStyle::SetIconFolder(const QString& path)
{
    if (!path.isEmpty())
        m_iconFolder = path;
}

void CPickerIconStyle::LoadIconFolder(const QString& path)
{
    if (path.isEmpty())
        return;
    // LoadFolder appends, so the old groups must go first or the icon numbers would be shifted.
    m_groups.clear();
    m_iconFolder = path;
    if (LoadFolder())
        m_lastIndex = static_cast<int>(m_groups.size()) - 1;
}

bool CPickerIconStyle::LoadFolder()
{
    const QStringList files = IconFilesOf(m_iconFolder);
    if (files.isEmpty())
        return false;
    // A file that does not load keeps its slot as an empty group: icon
    // numbers are positions in the folder's list, which the classified
    // layer reads the same way.
    for (const QString& file : files) {
        auto group = std::make_unique<CGroupIcon>();
        if (!group->LoadFile(file.toStdString()))
            group->Clear();
        m_groups.push_back(std::move(group));
    }
    return true;
}

// Index 19 becomes row 2, column 3; GetIconIndex turns that back with 3 + 2 * 8.
void CPickerIconStyle::SetIconIndex(int index)
{
    SetCurSel(MakePickerCell(index / 8, index % 8));
}

int CPickerIconStyle::GetIconIndex() const
{
    const int index = PickerCellColumn(GetCurSel()) + PickerCellRow(GetCurSel()) * 8;
    return index > m_lastIndex ? m_lastIndex - 1 : index;
}

int CPickerIconStyle::ItemCount() const
{
    switch (m_mode) {
    case 1:
        return 8;
    case 2:
        return 68;
    case 3:
        return kSymbolStripCells;
    default:
        return static_cast<int>(m_groups.size());
    }
}

void CPickerIconStyle::FillSizeList(QComboBox* combo, int index) const
{
    if (!combo)
        return;
    combo->clear();
    if (m_mode == 3) {
        combo->addItem(QStringLiteral("16x16 24ビット"));
    } else if (m_mode == 4 && index >= 0 && index < static_cast<int>(m_groups.size())) {
        const auto& images = m_groups[index]->Images;
        // Images go in by position, so the chosen entry is the image's position in the group.
        for (std::size_t i = 0; i < images.size(); ++i)
            combo->insertItem(static_cast<int>(i), QStringLiteral("%1x%2 %3bits")
                                                       .arg(images[i]->Width)
                                                       .arg(images[i]->Height)
                                                       .arg(images[i]->BitCount));
    }
}

void CPickerIconStyle::GetCellSize(SIZE& size)
{
    size.cx = 20;
    size.cy = 20;
}

int CPickerIconStyle::GetRowCount()
{
    switch (m_mode) {
    case 1:
        return 1;
    case 2:
        // 68 characters fill eight rows and four cells of a ninth.
        return 9;
    case 3:
        return 12;
    default:
        // Adding 7 rounds up: 17 icons need (17 + 7) / 8 = 3 rows.
        return (static_cast<int>(m_groups.size()) + 7) / 8;
    }
}

BOOL CPickerIconStyle::IsCellValid(int column, int row)
{
    const int index = column + row * 8;
    // The last row may be partly filled; in mode 2, column 4 of row 8 is index 68 and is refused.
    return index >= 0 && index < ItemCount() ? TRUE : FALSE;
}

void CPickerIconStyle::DrawCell(CellDrawInfo& info)
{
    // The added 1 turns the last pixel into the outer edge. A cell 20 wide at 0 passes 0 and 20,
    // so the centre is 10 and a 16-pixel symbol starts at 2.
    DrawSymbol(info.dc, info.rect.left(), info.rect.top(), info.rect.right() + 1, info.rect.bottom() + 1,
               info.column + info.row * 8);
}

void CPickerIconStyle::DrawSymbol(QPainter* dc, int left, int top, int right, int bottom, int index) const
{
    if (!dc)
        return;
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    switch (m_mode) {
    case 1:
        DrawPickerMarker(dc, cx, cy, index);
        break;
    case 2: {
        if (index < 0 || index > 67)
            break;
        dc->save();
        QFont font(QStringLiteral("zqMapFont"));
        font.setPixelSize(16);
        dc->setFont(font);
        dc->setPen(Qt::black);
        // The value is negative, about -11.3, and 0.785 is close to 45 degrees, so the text corner
        // lies about 8 pixels left of and above the centre.
        const double h = -16 / (2 * std::cos(0.785));
        const QPoint corner(Trunc(cx + std::sin(0.785) * h), Trunc(cy + std::cos(0.785) * h));
        // Characters start at code 33, the first after the space, so indexes 0 to 67 give codes 33
        // to 100.
        dc->drawText(QRect(corner, QSize(64, 64)), Qt::AlignLeft | Qt::AlignTop, QString(QChar(33 + index)));
        dc->restore();
        break;
    }
    case 3: {
        if (index < 0 || index >= kSymbolStripCells)
            break;
        const QImage cell = SymbolStripCell(index);
        if (!cell.isNull())
            dc->drawImage(cx - 8, cy - 8, cell);
        break;
    }
    case 4:
        // An icon file that failed to load has an empty group, which leaves its cell blank without
        // moving the others. Otherwise the first image is drawn, fitted to 16x16.
        if (index >= 0 && index < static_cast<int>(m_groups.size()) && !m_groups[index]->Images.empty())
            m_groups[index]->Images[0]->Draw(dc, cx - 8, cy - 8, 16, 16);
        break;
    default:
        break;
    }
}
