#pragma once
// Reliefmaker's main dialog: the elevation source, the archives to convert,
// the output folders, the sun and height settings and the colour classes;
// OK checks them, lists the chosen files in meshucode.txt, asks, and runs
// the job. It stays open after a run.

#include "tools/common/tool_file_lists.h"
#include "tools/common/ui/tool_dialog.h"
#include "tools/raster/color_class.h"

#include <memory>
#include <string>

namespace raster {
class CGradientStatic;
}

namespace reliefmaker {

class CReliefmakerDlg : public toolcommon::ToolDialog {
    Q_OBJECT
public:
    explicit CReliefmakerDlg(QWidget* parent = nullptr);
    ~CReliefmakerDlg() override;

    int SourceKind() const { return sourceKind_; }
    float SunAzimuth() const { return sunAzimuth_; }
    float SunAltitude() const { return sunAltitude_; }
    double ZFactor() const { return zFactor_; }
    const QString& ClassFilePath() const { return classFilePath_; }
    raster::ColorClassTable& Classes() { return classes_; }
    raster::CGradientStatic* ColorBar() const { return colorBar_; }
    toolcommon::ToolFileLists& FileLists() { return *lists_; }
    const toolcommon::GsiCodeArray& JobFiles() const { return jobFiles_; }

    // Steps after the folder picker: the folder into edit 1002, a new scan,
    // the archive check.
    void ChooseSourceFolder(const QString& folder);
    void UpdateColorBar();
    bool ClearClasses();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    // The archive sources: kind, radio, output options and default folders.
    void OnSourceArchive(int kind, int radioId, const char* demName, const char* outputName);
    void OnSourceElevationCd();
    void OnBrowseSource();
    void OnBrowseFolder(int editId, const char* title);
    void OnColorSettings();
    void OnSaveDem();
    void CheckArchives(const std::string& folder);
    // False, after telling the user, when a folder text names no folder that can be made.
    bool ReadFolder(int editId, const QString& failure, QString& folder);

    std::unique_ptr<toolcommon::ToolFileLists> lists_;
    raster::CGradientStatic* colorBar_ = nullptr;
    int sourceKind_ = 1;
    int webMercator_ = 1;
    int ecwOutput_ = 0;
    int saveDem_ = 0;
    int seaLevelZero_ = 0;
    float sunAzimuth_ = 315.0f;
    float sunAltitude_ = 45.0f;
    double zFactor_ = 30.0;
    QString sourceFolder_;
    QString demFolder_;
    QString outputFolder_;
    QString classFilePath_;
    toolcommon::GsiCodeArray jobFiles_;
    raster::ColorClassTable classes_;
};

} // namespace reliefmaker
