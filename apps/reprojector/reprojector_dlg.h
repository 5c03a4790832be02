#pragma once
// Reprojector's main dialog: a file page converts one Shape file or
// georeferenced image, a folder page every Shape file and TIFF below a
// folder, each from one coordinate system to another chosen with the
// coordinate-system picker or typed as its EPSG code. "変換" checks the
// visible page and runs its job in a progress dialog; the dialog stays open
// for the next conversion.
//
// The folder where the program started is recorded and never made current:
// the grid files are found by explicit paths from it.

#include "tools/common/ui/tool_dialog.h"
#include "tools/conversion/reprojection/reprojector_jobs.h"

#include <functional>
#include <string>

namespace reprojector {

// What a page holds between conversions.
struct PageData {
    conversion::DatumMode mode = conversion::DatumMode::None;
    std::string startFolder;
    std::string source;
    std::string target;
    std::string sourceDefinition; // the picker's, for the source field
    std::string targetDefinition;
    std::string sourceEntry; // the text that came with sourceDefinition
    std::string targetEntry;
    int sourceEpsg = 0;
    int targetEpsg = 0;
};

// The coordinate-system picker: true on OK with its entry text and PROJ
// definition. Tests put answers in its place; an empty picker restores it.
using CrsPicker = std::function<bool(QWidget* owner, std::string& entry, std::string& definition)>;
void SetCrsPicker(CrsPicker picker);
// The folder picker: the chosen folder, empty when cancelled.
using FolderPicker = std::function<std::string(QWidget* owner, const std::string& title)>;
void SetFolderPicker(FolderPicker picker);

// A coordinate-system field's text as the picker would have given it: the
// picked (or detected) entry keeps its definition, a typed code becomes its
// listed entry and definition and the field shows that entry. False, with
// the field as it was, when the text names no listed system.
bool ReadSystemField(platform::TemplateDialog& page, int id, std::string& entry, std::string& definition);

// The outcome after a job: "変換がおわりました", "ユーザーキャンセルしました" or
// the processing error for a failed one.
QString ResultText(int runState);

class CConvert : public platform::TemplateDialog {
public:
    explicit CConvert(QWidget* parent = nullptr);

    PageData data;

    void OnBrowseSourceFile();
    // Fills the source system from the chosen file when the file names one.
    void TakeSourceSystem();
    void OnPickSourceCrs();
    void OnBrowseTargetFile();
    void OnPickTargetCrs();
    // False when a check stopped it before a job ran.
    bool ConvertFile();

    static bool HasGeoreference(const std::string& path);

protected:
    bool OnInitDialog() override;

private:
    // A source, picked or typed: it replaces only an empty or still-proposed
    // target.
    void TakeSource(const std::string& path);

    toolcommon::ProposedPath proposedTarget_;
};

class CConvert2 : public platform::TemplateDialog {
public:
    explicit CConvert2(QWidget* parent = nullptr);

    PageData data;

    void OnBrowseSourceFolder();
    void OnPickSourceCrs();
    void OnBrowseTargetFolder();
    void OnPickTargetCrs();
    bool ConvertFolder();

protected:
    bool OnInitDialog() override;
};

class CSetup : public toolcommon::ToolDialog {
public:
    explicit CSetup(QWidget* parent = nullptr);

    CConvert* FilePage() const { return filePage_; }
    CConvert2* FolderPage() const { return folderPage_; }
    int CurrentPage() const { return currentPage_; }
    void ShowPage(int page);

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    CConvert* filePage_ = nullptr; // children of this dialog
    CConvert2* folderPage_ = nullptr;
    int currentPage_ = 0;
};

} // namespace reprojector
