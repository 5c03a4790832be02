#pragma once
// Pointforge's main dialog: a tab per kind of source, each tab a page of
// its own, and "変換", which runs the visible page's converter on one
// worker thread. The page's values are collected into a request on the
// user-interface thread first; the worker only reads that request and
// reports through the dialog (bar 1037, text 1051, message boxes). A second
// "変換" while a run is under way does nothing. Closing the dialog asks a
// running converter to stop and waits for it.

#include "tools/common/job_reporter.h"
#include "tools/common/ui/tool_dialog.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace platform {
class TabControl;
}

namespace pointforge {

class CDbfToShapeDlg;
class CCsvToShapeDlg;
class CGenToShapeDlg;
class CGpxToShapeDlg;
class CJpgToShapeDlg;
class MeshToShapeDlg;
class DMesuToShapeDlg;

// The kinds of source, numbered as the worker chooses converters.
enum class PageKind { Dbf = 0, Csv = 1, Nmea = 2, Gpx = 3, Mesh = 4, DegreeMesh = 5, Jpeg = 6 };

class CPointforgeDlg : public toolcommon::ToolDialog {
    Q_OBJECT
public:
    explicit CPointforgeDlg(QWidget* parent = nullptr);
    ~CPointforgeDlg() override;

    CDbfToShapeDlg& DbfPage() const { return *dbfPage_; }
    CCsvToShapeDlg& CsvPage() const { return *csvPage_; }
    CGenToShapeDlg& NmeaPage() const { return *nmeaPage_; }
    CGpxToShapeDlg& GpxPage() const { return *gpxPage_; }
    MeshToShapeDlg& MeshPage() const { return *meshPage_; }
    DMesuToShapeDlg& DegreeMeshPage() const { return *degreePage_; }
    CJpgToShapeDlg& JpegPage() const { return *jpegPage_; }
    platform::TabControl* Tabs() const;

    // The kind of the visible page.
    PageKind CurrentPage() const;
    bool IsRunning() const { return running_.load(); }
    // Keeps the user-interface thread answering until the run has ended.
    void WaitForRun();

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    struct Page {
        PageKind kind;
        const char* text;
        platform::TemplateDialog* dialog;
    };
    void ShowPage(int tab);
    void OnTabSelChange(int tab);
    void ReadTypedSource();
    std::function<void(toolcommon::JobReporter&)> CollectJob() const;
    void StopWorker();

    class Reporter;

    std::unique_ptr<CDbfToShapeDlg> dbfPage_;
    std::unique_ptr<CCsvToShapeDlg> csvPage_;
    std::unique_ptr<CGenToShapeDlg> nmeaPage_;
    std::unique_ptr<CGpxToShapeDlg> gpxPage_;
    std::unique_ptr<MeshToShapeDlg> meshPage_;
    std::unique_ptr<DMesuToShapeDlg> degreePage_;
    std::unique_ptr<CJpgToShapeDlg> jpegPage_;
    std::vector<Page> pages_;
    int currentTab_ = 0;
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<int> runState_{toolcommon::kRunStateRunning};
    std::unique_ptr<Reporter> reporter_;
};

} // namespace pointforge
