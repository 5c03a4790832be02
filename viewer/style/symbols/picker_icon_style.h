#pragma once
// Picker of point symbols in one of four modes: 1 the eight markers, 2 the 68
// characters of the map symbol font, 3 the 90 cells of the symbol strip, 4
// the icon files of a folder (mode 4 at construction). A grid of 8 columns,
// cells of 20 x 20, item = column + row x 8.
//
// DrawSymbol draws an item of the current mode centred in a rectangle, in
// black; the point style list draws its symbol column with it.

#include "viewer/style/pickers/generic_picker.h"
#include "viewer/style/symbols/group_icon.h"

#include <QString>

#include <memory>
#include <vector>

class QComboBox;

class CPickerIconStyle : public CGenericPicker {
    Q_OBJECT
public:
    explicit CPickerIconStyle(QWidget* parent = nullptr);
    ~CPickerIconStyle() override;

    // Mode 4 loads the icon folder when no icon is loaded yet; a second
    // SetMode(4) keeps the icons already loaded.
    void SetMode(int mode);
    int Mode() const { return m_mode; }
    // Stores a non-empty folder; loads nothing.
    void SetIconFolder(const QString& path);
    // Reloads from a non-empty folder.
    void LoadIconFolder(const QString& path);

    void SetIconIndex(int index);
    // An index beyond the last index reads as the last index - 1.
    int GetIconIndex() const;
    int GetLastIndex() const { return m_lastIndex; }
    int IconGroupCount() const { return static_cast<int>(m_groups.size()); }

    // The sizes of item `index`: the strip's cell in mode 3, the images of
    // icon file `index` in mode 4, nothing in modes 1 and 2.
    void FillSizeList(QComboBox* combo, int index) const;

    void DrawSymbol(QPainter* dc, int left, int top, int right, int bottom, int index) const;

    void GetCellSize(SIZE& size) override;
    void DrawCell(CellDrawInfo& info) override;
    BOOL HasDefaultRow() override { return FALSE; }
    int GetColumnCount() override { return 8; }
    int GetRowCount() override;
    BOOL IsCellValid(int column, int row) override;

private:
    // One group per "*.ico" file, empty for a file that does not load.
    // False when the folder holds no "*.ico" file at all.
    bool LoadFolder();
    int ItemCount() const;

    int m_mode = 4;
    int m_lastIndex = 0;
    QString m_iconFolder;
    std::vector<std::unique_ptr<CGroupIcon>> m_groups;
};

// The marker shapes of the point layers drawn as the picker shows them:
// radius 8, 1-pixel black outline, no fill. Shapes outside 0..7 draw nothing.
void DrawPickerMarker(QPainter* dc, int cx, int cy, int shape);

// The "*.ico" files of a folder (any letter case), sorted by name.
QStringList IconFilesOf(const QString& folder);
