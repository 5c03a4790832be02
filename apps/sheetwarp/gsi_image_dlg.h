#pragma once
// Sheetwarp's main dialog: the map data folder and its sheet index, the
// sheets to convert, the output size, margins, colours, bit depth, file type
// and projection, and the output folder. "/c" runs the saved batch list
// inside the dialog's start and closes it. Settings are saved on closing.

#include "tools/common/tool_file_lists.h"
#include "tools/common/ui/tool_dialog.h"
#include "tools/sheetwarp/sheet_colours.h"
#include "tools/sheetwarp/sheet_index.h"
#include "tools/sheetwarp/sheet_job_runner.h"
#include "tools/sheetwarp/sheetwarp_settings.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sheetwarp_app {

class CColorButton;
class PreviewWidget;

class CGSIImageDlg : public toolcommon::ToolDialog {
    Q_OBJECT
public:
    explicit CGSIImageDlg(bool batchMode, QWidget* parent = nullptr);
    ~CGSIImageDlg() override;

    bool ReadSheetIndex(const std::string& folder);
    int DetectIndexScale(const std::string& indexPath);
    bool LoadSettings();
    bool SaveSettings();
    void ApplyColourMode();
    bool RefreshPreview();
    void OnSwatchClicked(int layer);
    void OnRateOrProjectionChanged();
    void SetScale(int scale);
    void SetColourMode(int mode);

    // The colour dialog; tests put their own in its place.
    using ColourPicker = std::function<std::optional<unsigned>(unsigned initial, const std::array<unsigned, 16>& custom)>;
    void SetColourPicker(ColourPicker picker) { picker_ = std::move(picker); }

    toolcommon::ToolFileLists& FileLists() { return *lists_; }
    const sheetwarp::ColourTables& Tables() const { return tables_; }
    const sheetwarp::ColourTable& CurrentColourTable() const { return colourTable_; }
    const QImage& PreviewImage() const;
    int Scale() const { return scale_; }
    int JobMode() const { return jobMode_; }
    const std::string& IndexFile() const { return indexFile_; }
    const std::string& WorkFolder() const { return workFolder_; }
    // What the last conversion's progress dialog ended with (none before one).
    std::optional<sheetwarp::SheetJobOutcome> LastOutcome() const { return lastOutcome_; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    // The conversion into the output path (the edit's text, or the batch
    // line's folder); false when it did not start.
    bool Convert(const std::string& outputPath);
    void RunBatch();
    void SetDefaults();
    void SearchDrives();
    void FillLists();
    void ShowSizes();
    void WriteFilteredLists();
    void ReadMargins();
    sheetwarp::SheetwarpSettings CurrentSettings() const;
    void ShowError(const QString& text);
    std::string DataPath(const char* name) const { return workFolder_ + "/" + name; }

    bool batchMode_;
    std::unique_ptr<toolcommon::ToolFileLists> lists_;
    CColorButton* swatches_[9] = {};
    PreviewWidget* preview_ = nullptr;
    ColourPicker picker_;

    sheetwarp::ColourTables tables_ = sheetwarp::ColourTables::BuiltIn();
    sheetwarp::ColourTable colourTable_{};
    std::string workFolder_, sourceFolder_, outputPath_, indexFile_, sheetListFile_, lastBrowseFolder_;
    int jobMode_ = 0;
    int scale_ = 0;
    int rate_ = 100;
    int colourMode_ = sheetwarp::kModeUserDefine;
    int bitDepth_ = 24;
    int fileType_ = 2;
    int geodetic_ = 0;
    int projectionKind_ = 0;
    int zone_ = 0;
    int outputWidth_ = 4400, outputHeight_ = 3700;
    std::array<int, 4> margins_{75, 75, 75, 75};
    std::optional<sheetwarp::SheetJobOutcome> lastOutcome_;
};

} // namespace sheetwarp_app
