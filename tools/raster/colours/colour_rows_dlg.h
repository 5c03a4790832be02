#pragma once
// What the colour-list editors share: a list of colour rows (a key text in
// column 0, red, green and blue texts in columns 1 to 3, the row's colour
// shown in column 4), a colour picker, and RGB edits with spins kept in step
// with the picker. Only a mouse click loads a row into the fields.

#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"

#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <string>
#include <vector>

class QTreeWidget;

namespace raster {

class CColourPicker;

// Rows of a colour list: black text on white; column 4 shows the row's colour
// from the low 8 bits of its red, green and blue texts (columns 1 to 3).
class ColourRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class ColourRowsDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    // The ids the editor's template gives the shared controls.
    struct ControlIds {
        int list, picker, red, green, blue, redSpin, greenSpin, blueSpin;
    };

    ColourRowsDlg(const platform::DialogTemplate& dialog, const ControlIds& ids, QWidget* parent);

    // Loads the clicked row into the fields.
    virtual void OnClickList() = 0;
    void OnRgbEditChange();
    void OnColourChanged(COLORREF colour);

    QTreeWidget* List() const { return m_list; }
    CColourPicker* Picker() const { return m_picker; }
    int RememberedRow() const { return m_row; }
    const QString& PathCopy() const { return m_path; }
    // The row's cell texts, columns 0 to 4.
    std::vector<std::string> RowTexts(int row) const;

protected:
    static constexpr int kColumns = 5;

    // The five columns headed `headers`, and the spins at 255 of 0 to 255.
    void SetUpRows(const QStringList& headers);
    int SpinPos(int id) const;
    // The remembered row takes the spins' colour, and `key` unless it is
    // empty. False when no row is remembered.
    bool UpdateRememberedRow(const QString& key);
    bool eventFilter(QObject* watched, QEvent* event) override;

    const ControlIds m_ids;
    QString m_path;
    QTreeWidget* m_list = nullptr;
    CColourPicker* m_picker = nullptr;
    int m_row = -1;
};

} // namespace raster
