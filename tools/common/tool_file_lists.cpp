/*
 * Moves entries between two list boxes by changing the selected flag in codes_ and then redrawing
 * both. Refill also records, for each line, the index of its entry, and MoveSelectedLines uses
 * those indexes to get from selected lines back to entries. A caller that changes the array
 * through Codes() must call Refill before the next move, or the indexes no longer fit.
 */
#include "tools/common/tool_file_lists.h"

#include <QListWidget>

namespace toolcommon {

ToolFileLists::ToolFileLists(QListWidget* candidates, QListWidget* chosen)
    : candidates_(candidates), chosen_(chosen)
{
    for (QListWidget* list : {candidates_, chosen_}) {
        // Line order must stay the order of insertion, because a line's row number is its position
        // in candidateRows_ or chosenRows_.
        list->setSortingEnabled(false);
        list->setSelectionMode(QAbstractItemView::MultiSelection);
    }
}

void ToolFileLists::Clear()
{
    codes_.clear();
    Refill();
}

void ToolFileLists::SetAll(int selected)
{
    for (GsiCode& code : codes_)
        code.selected = selected;
    Refill();
}

void ToolFileLists::OnAddAll()
{
    SetAll(1);
}

void ToolFileLists::OnRemoveAll()
{
    SetAll(0);
}

void ToolFileLists::OnAddSelected()
{
    MoveSelectedLines(candidates_, candidateRows_, 1);
}

void ToolFileLists::OnRemoveSelected()
{
    MoveSelectedLines(chosen_, chosenRows_, 0);
}

void ToolFileLists::MoveSelectedLines(const QListWidget* from, const std::vector<int>& rows, int selected)
{
    // Names are taken from the array rather than the line text, so a file
    // name that is not valid UTF-8 still finds its entries.
    std::vector<std::string> names;
    for (int row = 0; row < from->count(); ++row) {
        if (from->item(row)->isSelected() && row < static_cast<int>(rows.size()))
            names.push_back(codes_[rows[row]].name);
    }
    // With entries a, b, a all on the candidate list, selecting the first line collects "a" and
    // flags entries 0 and 2. Refill then leaves candidateRows_ as {1} and chosenRows_ as {0, 2}.
    for (const std::string& name : names) {
        for (GsiCode& code : codes_) {
            if (code.name == name)
                code.selected = selected;
        }
    }
    Refill();
}

void ToolFileLists::Refill()
{
    candidates_->clear();
    chosen_->clear();
    candidateRows_.clear();
    chosenRows_.clear();
    for (int i = 0; i < static_cast<int>(codes_.size()); ++i) {
        // The same test as in ChosenEntries, so the chosen list shows what that method returns;
        // zero and negative flags both mean candidate.
        const bool onChosen = codes_[i].selected > 0;
        (onChosen ? chosen_ : candidates_)->addItem(QString::fromStdString(codes_[i].name));
        (onChosen ? chosenRows_ : candidateRows_).push_back(i);
    }
}

GsiCodeArray ToolFileLists::ChosenEntries() const
{
    GsiCodeArray chosen;
    for (const GsiCode& code : codes_) {
        if (code.selected > 0)
            chosen.push_back(code);
    }
    return chosen;
}

} // namespace toolcommon
