/*
 * Keeps the RGB fields and the colour picker of a row editor in step. A colour confirmed in the
 * picker goes to the spins, while a change in an RGB edit reads the spins and sets the picker,
 * which signals nothing then, so the two directions cannot loop. A mouse release on the list calls
 * the derived editor's OnClickList, and UpdateRememberedRow writes the fields back to the row kept
 * in m_row.
 */
#include "tools/raster/colours/colour_rows_dlg.h"

#include "platform/desktop/spin_button.h"
#include "tools/raster/color_class.h"
#include "tools/raster/colours/colour_picker.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QTreeWidget>

namespace raster {

void ColourRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QColor background = Qt::white;
    if (index.column() == 4) {
        auto number = [&](int column) {
            // The mask keeps each channel within the 0 to 255 that QColor accepts: 300 becomes 44.
            return ClassNumber(index.siblingAtColumn(column).data().toString().toStdString()) & 0xFF;
        };
        background = QColor(number(1), number(2), number(3));
    }
    painter->fillRect(option.rect, background);
    painter->setPen(Qt::black);
    painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    // Selection is drawn as lines above and below the cell rather than as a fill, which would hide
    // the colour in column 4.
    if (option.state & QStyle::State_Selected) {
        painter->setPen(QPen(option.palette.highlight(), 2));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topLeft(), option.rect.topRight());
    }
}

ColourRowsDlg::ColourRowsDlg(const platform::DialogTemplate& dialog, const ControlIds& ids, QWidget* parent)
    : platform::TemplateDialog(dialog, parent), m_ids(ids)
{
    m_list = ListView(ids.list);
    m_picker = new CColourPicker(this);
    ReplaceDlgItem(ids.picker, m_picker);
    m_list->viewport()->installEventFilter(this);
    m_list->setItemDelegate(new ColourRowDelegate(m_list));
    for (int id : {ids.red, ids.green, ids.blue})
        connect(Edit(id), &QLineEdit::textChanged, this, [this] { OnRgbEditChange(); });
    connect(m_picker, &CColourPicker::SelEndOk, this, [this](COLORREF colour) { OnColourChanged(colour); });
}

void ColourRowsDlg::SetUpRows(const QStringList& headers)
{
    m_list->setColumnCount(kColumns);
    m_list->setHeaderLabels(headers);
    const int widths[kColumns] = {40, 30, 30, 30, 40};
    for (int c = 0; c < kColumns; ++c) {
        m_list->setColumnWidth(c, widths[c]);
        m_list->headerItem()->setTextAlignment(c, Qt::AlignLeft);
    }
    for (int id : {m_ids.redSpin, m_ids.greenSpin, m_ids.blueSpin}) {
        // The range comes first so that 255 is a valid position when it is set.
        Spin(id)->SetRange(0, 255);
        Spin(id)->SetPos(255);
    }
}

bool ColourRowsDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Item views receive mouse events on their viewport, hence the filter there. The zero timer
    // delays OnClickList until the view has handled the release, so it sees the final selection.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, this, [this] { OnClickList(); });
    return platform::TemplateDialog::eventFilter(watched, event);
}

int ColourRowsDlg::SpinPos(int id) const
{
    return Spin(id)->GetPos();
}

std::vector<std::string> ColourRowsDlg::RowTexts(int row) const
{
    std::vector<std::string> texts;
    if (const QTreeWidgetItem* item = m_list->topLevelItem(row))
        for (int c = 0; c < kColumns; ++c)
            texts.push_back(item->text(c).toStdString());
    return texts;
}

void ColourRowsDlg::OnRgbEditChange()
{
    if (!m_picker)
        return;
    m_picker->SetColour(RGB(SpinPos(m_ids.redSpin) & 0xFF, SpinPos(m_ids.greenSpin) & 0xFF,
                            SpinPos(m_ids.blueSpin) & 0xFF));
}

void ColourRowsDlg::OnColourChanged(COLORREF colour)
{
    // Each step can change an edit and so set the picker to a mix of old and new channels; after
    // the third it shows the full colour again.
    Spin(m_ids.redSpin)->SetPos(colour & 0xFF);
    Spin(m_ids.greenSpin)->SetPos((colour >> 8) & 0xFF);
    Spin(m_ids.blueSpin)->SetPos((colour >> 16) & 0xFF);
}

bool ColourRowsDlg::UpdateRememberedRow(const QString& key)
{
    // topLevelItem gives null for an index past the end, which counts as no row.
    QTreeWidgetItem* item = m_row >= 0 ? m_list->topLevelItem(m_row) : nullptr;
    if (!item)
        return false;
    if (!key.isEmpty())
        item->setText(0, key);
    item->setText(1, QString::number(SpinPos(m_ids.redSpin)));
    item->setText(2, QString::number(SpinPos(m_ids.greenSpin)));
    item->setText(3, QString::number(SpinPos(m_ids.blueSpin)));
    // Column 4 is painted from the other columns' texts, so its cell needs a repaint although its
    // own text has not changed.
    m_list->viewport()->update();
    return true;
}

} // namespace raster
