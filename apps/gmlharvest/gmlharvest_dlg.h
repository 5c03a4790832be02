#pragma once
// Gmlharvest's main dialog: scans a source folder tree for GSI fundamental-
// data archives (fg-gml-*.zip in any case), lets the user move the wanted
// ones to the chosen list, names the output and unzip work folders, and at
// OK writes the chosen names to "meshucode.txt", asks, and runs the harvest.
// One run per start: after the result the dialog closes.

#include "tools/common/tool_file_lists.h"
#include "tools/common/ui/tool_dialog.h"

#include <memory>
#include <string>

namespace gmlharvest {

class CGmlharvestDlg : public toolcommon::ToolDialog {
    Q_OBJECT
public:
    explicit CGmlharvestDlg(QWidget* parent = nullptr);

    int MeshLevel() const { return meshLevel_; }
    toolcommon::ToolFileLists& FileLists() { return *lists_; }

    // Appends every archive below `folder` whose name begins with "fg-gml-"
    // and ends with `extension`, both without regard to case.
    void ScanSourceFolder(const std::string& folder, const std::string& extension);

    // The chosen archives sorted by name in byte order, repeated names once.
    static toolcommon::GsiCodeArray RunListOf(toolcommon::GsiCodeArray chosen);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnBrowseSource();
    void OnBrowseOutput();
    void OnBrowseUnzipFolder();
    void Scan(const std::string& folder);
    std::string EditPath(int id) const;

    std::unique_ptr<toolcommon::ToolFileLists> lists_;
    int meshLevel_ = 2;
    std::string unzipFolder_;
};

} // namespace gmlharvest
