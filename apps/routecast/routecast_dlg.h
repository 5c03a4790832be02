#pragma once
// Routecast's one dialog: a source and a destination path; 変換 converts GPX
// to Shape or Shape to GPX by the source's extension and stays open.

#include "tools/common/ui/tool_dialog.h"

namespace routecast {

inline constexpr int IDC_SOURCE = 1000;
inline constexpr int IDC_BROWSE_SOURCE = 1001;
inline constexpr int IDC_DESTINATION = 1002;
inline constexpr int IDC_BROWSE_DESTINATION = 1003;

class CRoutecastDlg : public toolcommon::ToolDialog {
    Q_OBJECT
public:
    explicit CRoutecastDlg(QWidget* parent = nullptr);

protected:
    void OnOK() override;

private:
    void OnBrowseSource();
    void OnBrowseDestination();
    // A source, picked or typed, proposes the other kind as destination
    // where the destination is empty or still the one last proposed.
    void TakeSource(const QString& path);
    void ReadTypedSource();

    QString source_;
    toolcommon::ProposedPath proposed_;
};

} // namespace routecast
