#pragma once
// A root item of the legend: it owns its layer, which lives exactly as long
// as the item (or until DeleteLayer, which the legend calls so that a layer
// goes before its item).

#include "viewer/layer/base_obj.h"

#include <QTreeWidgetItem>

#include <memory>

inline constexpr int kLegendItemType = QTreeWidgetItem::UserType + 1;

class LegendItem : public QTreeWidgetItem {
public:
    explicit LegendItem(std::unique_ptr<CBaseObj> layer);
    ~LegendItem() override;

    CBaseObj* Layer() const { return m_layer.get(); }
    void DeleteLayer() { m_layer.reset(); }

    // The cell between the check box and the name, as wide as the layer's
    // sample and its icon need; the legend measures it before each paint.
    int SymbolCellWidth = 0;  // 0 until measured: the icon's width
    int SymbolShift = 0;      // from the cell's left edge to the sample's square

private:
    std::unique_ptr<CBaseObj> m_layer;
};
