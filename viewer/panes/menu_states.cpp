/*
 * Holds the command ids of the main menu in groups and turns them into lists of items to enable
 * and to grey. The activation functions and FigureItemStates only build such lists; nothing
 * changes until a caller passes them to MenuStates::Apply, after which IsGreyed answers from the
 * stored map.
 */
#include "viewer/panes/menu_states.h"

#include <algorithm>

namespace {

constexpr UINT kFileItems[] = {42783, 42782, 62144, 62043, 62118};
constexpr UINT kEditItems[] = {57601, 62017, 62018, 62085, 62121, 62126, 62036,
                               62035, 62019, 62020, 62021, 62162, 62113, 62123};
constexpr UINT kFigureItems[] = {62089, 62156, 62145, 62146, 62090, 62153, 62154, 62091, 62159};
constexpr UINT kViewItems[] = {57634, 33770, 33771, 33772, 33773, 33774, 33775, 33776, 33777, 33778, 62171};
constexpr UINT kLegendItems[] = {62134, 62029};
constexpr UINT kMapItems[] = {62025, 62026, 62184};
// Kept out of the groups because its state depends on the current layer in the legend and is the
// one item enabled for the table.
constexpr UINT kObjectSelect = 62032;

void Append(std::vector<UINT>& to, std::span<const UINT> items)
{
    to.insert(to.end(), items.begin(), items.end());
}

} // namespace

MenuItemStates LegendActivationStates(bool currentLayerEditable)
{
    MenuItemStates states;
    Append(states.enabled, kEditItems);
    Append(states.enabled, kLegendItems);
    // The map's tools stay offered: a user who picked a layer goes on to
    // choose a tool for the map, and greying them would need a click in the
    // map first, which the old tool would then run.
    Append(states.enabled, kFigureItems);
    Append(states.enabled, kViewItems);
    Append(states.greyed, kFileItems);
    Append(states.greyed, kMapItems);
    (currentLayerEditable ? states.enabled : states.greyed).push_back(kObjectSelect);
    return states;
}

MenuItemStates TableActivationStates()
{
    MenuItemStates states;
    states.enabled.push_back(kObjectSelect);
    Append(states.greyed, kFileItems);
    Append(states.greyed, kEditItems);
    Append(states.greyed, kFigureItems);
    Append(states.greyed, kViewItems);
    Append(states.greyed, kLegendItems);
    Append(states.greyed, kMapItems);
    return states;
}

std::span<const UINT> FigureItems()
{
    return kFigureItems;
}

// Kinds come in pairs that share their items, 101 with 151 and 102 with 152; 103 stands alone, and
// other kinds get 62159 only.
MenuItemStates FigureItemStates(int layerKind)
{
    std::vector<UINT> offered;
    switch (layerKind) {
    case 101:
    case 151:
        offered = {62089};
        break;
    case 102:
    case 152:
        offered = {62156, 62145, 62146, 62090};
        break;
    case 103:
        offered = {62153, 62154, 62091};
        break;
    default:
        offered = {62159};
        break;
    }
    MenuItemStates states;
    // Walking the full group puts each figure item in exactly one list: kind 102 gives four
    // enabled and five greyed.
    for (UINT id : kFigureItems) {
        const bool on = std::find(offered.begin(), offered.end(), id) != offered.end();
        (on ? states.enabled : states.greyed).push_back(id);
    }
    return states;
}

// Greyed ids are written last, so an id in both lists ends greyed. Ids in neither list keep their
// earlier state.
void MenuStates::Apply(std::span<const UINT> enabled, std::span<const UINT> greyed)
{
    for (UINT id : enabled)
        m_states[id] = true;
    for (UINT id : greyed)
        m_states[id] = false;
}

bool MenuStates::IsGreyed(UINT id) const
{
    // Uses find because operator[] would add the id as greyed.
    const auto found = m_states.find(id);
    return found != m_states.end() && !found->second;
}
