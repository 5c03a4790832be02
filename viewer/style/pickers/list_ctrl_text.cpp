/*
 * Finds the colour columns of a list by their header text, afresh at each call, so a changed
 * heading takes effect at the next paint.
 */
#include "viewer/style/pickers/list_ctrl_text.h"

CListCtrlText::CListCtrlText(QWidget* parent) : COwnerDrawStyleList(parent) {}

StyleListCell CListCtrlText::CellOf(int column) const
{
    const QTreeWidgetItem* header = headerItem();
    if (!header || column <= 0)
        return StyleListCell::Plain;
    int textColour = -1;
    int backColour = -1;
    // The loop runs on after a match, which is why the last of several equal headings wins.
    for (int i = 0; i < columnCount(); ++i) {
        // The header is read as the platform's list did, into 11 characters.
        const QString name = header->text(i).left(11);
        if (name.compare(QStringLiteral("tcolor"), Qt::CaseInsensitive) == 0)
            textColour = i;
        else if (name.compare(QStringLiteral("tbkcolor"), Qt::CaseInsensitive) == 0)
            backColour = i;
    }
    // A missing heading leaves -1, which cannot equal the positive column reached here.
    return column == textColour || column == backColour ? StyleListCell::Colour : StyleListCell::Plain;
}
