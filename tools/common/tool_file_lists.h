#pragma once
// The candidate and chosen file lists of a tool dialog: two list boxes that
// are views of one GsiCode array, and the four moves between them (">>",
// ">", "<", "<<"). The array is the truth; after every move both lists are
// rebuilt from it in array order, so an entry shows in exactly one of them.
// Lines are matched by name, so entries of the same name found in different
// folders move together.

#include "tools/common/gsi_code.h"

#include <vector>

class QListWidget;

namespace toolcommon {

class ToolFileLists {
public:
    // The lists are the dialog's; they are switched to unsorted,
    // click-toggles multiple selection.
    ToolFileLists(QListWidget* candidates, QListWidget* chosen);

    GsiCodeArray& Codes() { return codes_; }
    const GsiCodeArray& Codes() const { return codes_; }

    // Empties the array and both lists (before a new scan).
    void Clear();
    // After a scan: every entry back on the candidate list.
    void ShowScanResult() { OnRemoveAll(); }

    void OnAddAll();          // ">>"
    void OnAddSelected();     // ">"
    void OnRemoveSelected();  // "<"
    void OnRemoveAll();       // "<<"

    // Rebuilds both lists from the array; selections are dropped.
    void Refill();

    // The entries whose selected flag is above 0, in array order.
    GsiCodeArray ChosenEntries() const;

private:
    void SetAll(int selected);
    void MoveSelectedLines(const QListWidget* from, const std::vector<int>& rows, int selected);

    QListWidget* candidates_;
    QListWidget* chosen_;
    GsiCodeArray codes_;
    std::vector<int> candidateRows_; // array index behind each candidate line
    std::vector<int> chosenRows_;    // array index behind each chosen line
};

} // namespace toolcommon
