#pragma once
// The main menu's enabled and greyed items as the panes set them when they
// become active, and the figure items that object editing offers by layer
// kind. MenuStates keeps what the panes set: an item greyed there stays
// greyed whatever its update handler says, an item never set follows its
// handler alone.

#include "platform/system/win_types.h"

#include <map>
#include <span>
#include <vector>

struct MenuItemStates {
    std::vector<UINT> enabled;
    std::vector<UINT> greyed;
};

// The legend's states; 62032 is enabled only for an editable current layer.
MenuItemStates LegendActivationStates(bool currentLayerEditable);
MenuItemStates TableActivationStates();
// The nine items of "新規オブジェクト作成".
std::span<const UINT> FigureItems();
// The figure items a layer of this kind can hold, and the others.
MenuItemStates FigureItemStates(int layerKind);

class MenuStates {
public:
    void Apply(std::span<const UINT> enabled, std::span<const UINT> greyed);
    void Apply(const MenuItemStates& states) { Apply(states.enabled, states.greyed); }
    bool IsGreyed(UINT id) const;
    bool IsSet(UINT id) const { return m_states.count(id) != 0; }

private:
    std::map<UINT, bool> m_states; // true enabled
};
