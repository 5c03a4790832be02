#pragma once
// Geofilter's query dialog: the area (A), search (B) and result paths and
// the five relations. OK checks them, asks before an old result is
// replaced, runs the job in the progress dialog and tells how it ended. The
// dialog stays open for further runs.

#include "tools/common/ui/tool_dialog.h"
#include "tools/geometry/geofilter_query.h"

#include <QString>

namespace geofilter {

class CGeofilterDlg : public toolcommon::ToolDialog {
    Q_OBJECT
public:
    explicit CGeofilterDlg(QWidget* parent = nullptr);

    // The parameters of the last run started (or refused after the checks of the paths).
    const geometry::GeofilterJob& LastJob() const { return job_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnBrowseArea();
    void TakeArea(const QString& shown);
    void OnBrowseSearch();
    void OnBrowseResult();
    void OnRelation(int id, const char* proposal);
    void Refuse(const QString& text);
    // A path's kind: 1 folder, 0 existing file, -1 empty or missing.
    static int KindOf(const std::string& path);

    geometry::GeofilterJob job_;
    toolcommon::ProposedPath proposedResult_;
};

} // namespace geofilter
