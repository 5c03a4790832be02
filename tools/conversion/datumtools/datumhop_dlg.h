#pragma once
// The main dialog of Datumhop (Tokyo datum and JGD2000) and of Quakeshift
// (JGD2000 to JGD2011): two tab pages, "1点毎の変換" converts one typed
// point into the result list, "一括ファイル変換" runs a Shape, image or text
// job in a progress dialog. The grid file of the program's pair is read from
// the program folder at start and replaced only by the grid pickers.

#include "tools/common/ui/tool_dialog.h"
#include "tools/conversion/datumtools/datum_pages.h"
#include "tools/conversion/datumtools/datum_variant.h"

namespace datumtools {

class CDatumhopDlg : public toolcommon::ToolDialog {
public:
    explicit CDatumhopDlg(const DatumToolVariant& variant = DatumhopVariant(), QWidget* parent = nullptr);
    ~CDatumhopDlg() override;

    CJGD2000PointDlg* PointPage() const { return pointPage_; }
    CJGD2000FileDlg* FilePage() const { return filePage_; }
    int CurrentPage() const { return currentPage_; }
    const DatumDialogState& State() const { return state_; }

    void ShowPage(int page);
    void OnBrowseGridFile();
    // The point page's conversion into the result list.
    void ConvertPoint();
    // The file page's job on the paths as the page shows them; false when
    // no source and target were given or the user kept an existing target.
    bool RunFileJob();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnTabSelChange(int index);
    void LoadGrid(const std::string& path);

    const DatumToolVariant& variant_;
    DatumDialogState state_;
    CJGD2000PointDlg* pointPage_ = nullptr; // children of this dialog
    CJGD2000FileDlg* filePage_ = nullptr;
    int currentPage_ = 0;
};

class CQuakeshiftDlg : public CDatumhopDlg {
public:
    explicit CQuakeshiftDlg(QWidget* parent = nullptr) : CDatumhopDlg(QuakeshiftVariant(), parent) {}
};

// The programs' picture: two offset globes.
QIcon DatumToolIcon();

// The texts of the result list after "計算" on the point page.
QStringList PointConversionLines(const DatumToolVariant& variant, const std::string& gridPath,
                                 bool latLonInput, bool packedInput, bool reverse, const QString& latitude,
                                 const QString& longitude, int zone, const QString& planeX, const QString& planeY);

} // namespace datumtools
