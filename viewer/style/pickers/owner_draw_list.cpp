/*
 * Paints the cells of a flat list from their text. The delegate set in the constructor forwards
 * each cell to PaintCell, which lays down the background, asks the subclass's CellOf for the kind,
 * then fills the colour or calls DrawSample, and writes the text last so that it stays on top.
 * Subclasses adjust indents and margins through the virtual functions.
 */
#include "viewer/style/pickers/owner_draw_list.h"

#include "viewer/style/pickers/style_pens.h"

#include <QHeaderView>
#include <QPainter>

#include <cstdlib>

namespace {

class StyleListDelegate : public QStyledItemDelegate {
public:
    explicit StyleListDelegate(COwnerDrawStyleList* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        // Samples may reach beyond their area; the clip keeps them out of neighbouring cells, and
        // the restore below lifts it.
        painter->setClipRect(option.rect);
        m_list->PaintCell(*painter, option.rect, index.row(), index.column(),
                          option.state.testFlag(QStyle::State_Selected));
        painter->restore();
    }

private:
    COwnerDrawStyleList* m_list;
};

} // namespace

unsigned int StyleListColour(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    // strtol stops at the first character that is not hexadecimal and yields 0 without digits. The
    // mask keeps 24 bits: "0x0000ff" gives 255, whose low byte is red.
    return static_cast<unsigned int>(std::strtol(bytes.constData(), nullptr, 16)) & 0xFFFFFF;
}

COwnerDrawStyleList::COwnerDrawStyleList(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setItemDelegate(new StyleListDelegate(this));
}

void COwnerDrawStyleList::DrawSample(QPainter&, StyleListCell, const QRect&, int) const {}

int COwnerDrawStyleList::TextIndent(int) const
{
    return 4;
}

void COwnerDrawStyleList::PaintCell(QPainter& painter, const QRect& cell, int row, int column, bool selected) const
{
    const QPalette& colours = palette();
    const QColor background = selected          ? colours.color(QPalette::Highlight)
                              : row % 2 == 1    ? colours.color(QPalette::Base)
                                                : QColor(240, 240, 240);
    painter.fillRect(cell, background);

    // The row is taken as a top-level index, so child items would not be found here; a row without
    // an item keeps just its background.
    const QTreeWidgetItem* item = topLevelItem(row);
    if (!item)
        return;
    const QString text = item->text(column);
    const StyleListCell kind = CellOf(column);

    // The pen colour has to be read before setPen below replaces it.
    QColor textColour = KeepsPainterTextColour() ? painter.pen().color() : colours.color(QPalette::Text);
    int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    switch (kind) {
    case StyleListCell::Plain:
        break;
    case StyleListCell::Colour: {
        const unsigned int colour = StyleListColour(text);
        painter.fillRect(cell, SampleColor(colour));
        // Each channel is inverted: red (255, 0, 0) gets cyan text (0, 255, 255).
        textColour = QColor(255 - GetRValue(colour), 255 - GetGValue(colour), 255 - GetBValue(colour));
        flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
        break;
    }
    default: {
        // The left 20 pixels stay free for the number and 10 at the right stay empty: a cell
        // covering pixels 0 to 99 gets a sample from 20 to 89.
        const QRect area(QPoint(cell.left() + 20, cell.top()),
                         QPoint(cell.right() + 1 - 10 - 1, cell.bottom() - SampleBottomInset()));
        // Text that is not a decimal number converts to 0, so the sample of style 0 is drawn.
        DrawSample(painter, kind, area, text.toInt());
        break;
    }
    }
    const QRect textRect = cell.adjusted(TextIndent(column), 1, 0, -TextBottomMargin());
    painter.setPen(textColour);
    painter.drawText(textRect, flags, painter.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
}
