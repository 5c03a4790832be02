#pragma once
// Attrsieve's main dialog: the user picks a source Shape file, the dialog
// makes its keyed work copy in a private folder of the run and connects to
// it, offers the SQL templates for a chosen field, and runs the (editable)
// statement into a selection Shape set or a table of figures. It stays open
// after each run; leaving it deletes the work copy and its folder.

#include "tools/attrsieve/attrsieve_job.h"
#include "tools/attrsieve/attrsieve_shp_file.h"
#include "tools/common/ui/tool_dialog.h"

#include <memory>
#include <string>

namespace platform {
class CADODatabase;
}

namespace attrsieve {

class CAttrsieveDlg : public toolcommon::ToolDialog {
    Q_OBJECT
public:
    explicit CAttrsieveDlg(QWidget* parent = nullptr);
    ~CAttrsieveDlg() override;

    const std::string& SourcePath() const { return sourcePath_; }
    const std::string& WorkPath() const { return workPath_; }
    const std::string& WorkFolder() const { return workFolder_; }
    const std::string& SqlText() const { return sqlText_; }
    const std::string& ChosenField() const { return chosenField_; }

    // Picks `path` as the source, as the "..." button does after its picker.
    void PickSource(const std::string& path);
    // "実行"
    SqlExtractOutcome RunSqlExtract();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    void OnBrowseSource();
    void OnBrowseResult();
    void OnFieldSelected(int index);
    void OnTemplate(SqlTemplate kind);
    void CloseWork();
    void OnExit();

    std::string sourcePath_;
    std::string workPath_;
    std::string workFolder_;
    std::string resultPath_;
    toolcommon::ProposedPath proposedResult_;
    std::unique_ptr<platform::CADODatabase> database_;
    std::string sqlText_;
    CShpFile workShape_;
    std::string chosenField_;
    std::string previousField_;
    bool filling_ = false;
};

} // namespace attrsieve
