#pragma once
// Intersector's main dialog: the target, overlay and result paths, the
// overlay method and the field options. OK checks them, asks before an old
// result is replaced, runs the job in the progress dialog and tells how it
// ended. The dialog stays open for further runs.

#include "tools/common/ui/tool_dialog.h"
#include "tools/geometry/overlay_job.h"

#include <QString>

#include <string>
#include <vector>

namespace intersector {

class CConvert : public toolcommon::ToolDialog {
    Q_OBJECT
public:
    explicit CConvert(QWidget* parent = nullptr);

    int OverlayMethod() const { return overlayMethod_; }
    bool UseField() const { return useField_; }
    bool UseMeshPath() const { return useMeshPath_; }
    const std::string& FieldName() const { return fieldName_; }
    // The parameters of the last run started (or refused after step 3).
    const geometry::OverlayJob& LastJob() const { return job_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnBrowseTarget();
    void TakeTarget(const QString& shown);
    void OnBrowseOverlay();
    void OnBrowseResult();
    void OnMethod(int id);
    void OnFieldOption();
    void FillFieldList(const std::string& shapePath);
    void Refuse(const QString& text, const QString& caption = QStringLiteral("エラーメセージ"));
    // Step 4 of OK: false (after telling the user) when the result may not be written.
    bool CheckResult();

    int overlayMethod_ = geometry::kMethodIntersect;
    int dissolveMode_ = 2;
    bool useField_ = false;
    bool useMeshPath_ = false;
    std::string fieldName_;
    geometry::OverlayJob job_;
    toolcommon::ProposedPath proposedResult_;
};

} // namespace intersector
