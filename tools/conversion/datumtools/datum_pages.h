#pragma once
// The two tab pages of Datumhop and Quakeshift. They hold their controls and
// the paths picked or typed; the main dialog converts. Both pages show the name
// of the one grid file and open its picker.

#include "platform/desktop/template_dialog.h"
#include "tools/common/ui/tool_dialog.h"
#include "tools/conversion/datumtools/datum_file_jobs.h"

#include <QString>

#include <functional>
#include <string>

namespace datumtools {

// The open and save pickers of the pages; an empty result means the user
// cancelled.
QString PickFile(QWidget* owner, bool save, const char* filter);

// What the pages and the main dialog share.
struct DatumDialogState {
    std::string gridPath;
    std::string source;
    std::string target;
    JobKind kind = JobKind::Text;
    bool kindChosen = false; // a source picker set the kind
    conversion::FileConversionMode mode = conversion::FileConversionMode::LatLonToLatLon;
    int direction = 1;
    std::function<void()> browseGridFile; // set by the main dialog
};

class CJGD2000PointDlg : public platform::TemplateDialog {
public:
    CJGD2000PointDlg(DatumDialogState& state, QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;

private:
    DatumDialogState& state_;
};

class CJGD2000FileDlg : public platform::TemplateDialog {
public:
    CJGD2000FileDlg(DatumDialogState& state, QWidget* parent = nullptr);

    void OnBrowseSource();
    void OnBrowseTarget();
    // The source and target as the two edits hold them, typed or picked; a
    // typed source counts as a picked one (kind and proposed target), the
    // target the user typed stays.
    void ReadTypedPaths();

protected:
    bool OnInitDialog() override;

private:
    void TakeSource(const std::string& path);

    DatumDialogState& state_;
    toolcommon::ProposedPath proposedTarget_;
};

// Quakeshift's pages are the same pages.
using CJGD2011PointDlg = CJGD2000PointDlg;
using CJGD2011FileDlg = CJGD2000FileDlg;

void FillZoneList(platform::TemplateDialog& page, int id);

} // namespace datumtools
