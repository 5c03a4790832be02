#pragma once
// The pages of Pointforge's tabbed dialog, one per kind of source, and the
// CSV page's field grid dialog. A page holds the user's choices; at "変換"
// the main dialog asks the visible page for its request, on the user-
// interface thread, and hands that to the converter on the worker.

#include "platform/desktop/template_dialog.h"
#include "tools/common/ui/tool_dialog.h"
#include "tools/pointforge/pointforge_csv.h"
#include "tools/pointforge/pointforge_dbf.h"
#include "tools/pointforge/pointforge_gpx.h"
#include "tools/pointforge/pointforge_jpeg.h"
#include "tools/pointforge/pointforge_mesh.h"
#include "tools/pointforge/pointforge_nmea.h"

#include <memory>
#include <string>

class CGridCtrl;

namespace pointforge {

class CDbfToShapeDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CDbfToShapeDlg(QWidget* parent = nullptr);

    // Picks the table as the "..." button does after its picker.
    void PickInput(const std::string& path);
    // Takes a typed table as a picked one; the job calls it before Collect.
    // A source typed again (`retyped`) is taken again, as picking it again is.
    void ReadTypedInput(bool retyped = false);
    DbfToShapeRequest Collect() const;

protected:
    bool OnInitDialog() override;

private:
    void OnBrowseInput();

    std::string inputPath_;
    std::string outputPath_;
    std::string xField_;
    std::string yField_;
    ShapeKind kind_ = ShapeKind::Point;
    CoordForm form_ = CoordForm::Dms;
    bool filling_ = false;
};

// The attribute fields of the CSV page: one grid row per item of the
// source's first line ("ID", "FD NAME" check cell, "FD TYPE" drop-down,
// "FD WIDTH"). The grid keeps its cells while the window is closed.
class CFieldSetupDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CFieldSetupDlg(QWidget* parent = nullptr);

    CGridCtrl* Grid() const { return grid_; }
    // Fills the grid for a newly chosen source, discarding earlier choices.
    void ResetRows(const std::vector<std::string>& items);
    // What every opening does before the window shows: sizes, and every row
    // checked again with its type cell a drop-down; false when the grid has
    // rows whose cells cannot take their types.
    bool PrepareCells();
    // Opens the dialog modally; OK and Cancel both keep what was edited.
    int Open();
    std::vector<CsvFieldRow> Rows() const;

private:
    CGridCtrl* grid_ = nullptr;
};

class CCsvToShapeDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CCsvToShapeDlg(QWidget* parent = nullptr);
    ~CCsvToShapeDlg() override;

    // Picks the source as the "..." button does after its picker.
    void PickInput(const std::string& path);
    // Takes a typed source and typed X/Y columns as picked ones; the job
    // calls it before Collect.
    // A source typed again (`retyped`) is taken again, as picking it again is.
    void ReadTypedInput(bool retyped = false);
    CsvToShapeRequest Collect() const;
    CFieldSetupDlg& FieldSetup() const { return *fieldSetup_; }

protected:
    bool OnInitDialog() override;

private:
    void OnBrowseInput();
    void OnBrowseOutput();
    void OnKind(ShapeKind kind);
    void ReadTypedColumn(int id, int& index);

    std::string inputPath_;
    std::string outputPath_;
    int xIndex_ = 0;
    int yIndex_ = 1;
    ShapeKind kind_ = ShapeKind::Point;
    CoordForm form_ = CoordForm::Dms;
    std::unique_ptr<CFieldSetupDlg> fieldSetup_;
    toolcommon::ProposedPath proposedOutput_;
    bool filling_ = false;
};

// The NMEA log page. Point output is chosen when the page opens.
class CGenToShapeDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CGenToShapeDlg(QWidget* parent = nullptr);

    // The log chosen with the "..." picker, and the output it proposes.
    void PickInput(const std::string& path);
    // Takes a typed source as a picked one; the job calls it before Collect.
    // A source typed again (`retyped`) is taken again, as picking it again is.
    void ReadTypedInput(bool retyped = false);
    NmeaToShapeRequest Collect() const;

protected:
    bool OnInitDialog() override;

private:
    ShapeKind kind_ = ShapeKind::Point;
    std::string source_;
    toolcommon::ProposedPath proposedOutput_;
};

// The GPX page. Point output is chosen when the page opens.
class CGpxToShapeDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CGpxToShapeDlg(QWidget* parent = nullptr);

    void PickInput(const std::string& path);
    // Takes a typed source as a picked one; the job calls it before Collect.
    // A source typed again (`retyped`) is taken again, as picking it again is.
    void ReadTypedInput(bool retyped = false);
    GpxToShapeRequest Collect() const;

protected:
    bool OnInitDialog() override;

private:
    ShapeKind kind_ = ShapeKind::Point;
    std::string source_;
    toolcommon::ProposedPath proposedOutput_;
};

// The photo folder page.
class CJpgToShapeDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CJpgToShapeDlg(QWidget* parent = nullptr);

    // The folder chosen with the folder picker.
    void PickFolder(const std::string& folder);
    JpegFolderRequest Collect() const;

protected:
    bool OnInitDialog() override;
};

class MeshToShapeDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit MeshToShapeDlg(QWidget* parent = nullptr);

    // The path chosen with the input picker, and the output it proposes.
    void PickInput(const std::string& path);
    // Takes a typed source as a picked one; the job calls it before Collect.
    // A source typed again (`retyped`) is taken again, as picking it again is.
    void ReadTypedInput(bool retyped = false);
    MeshListRequest Collect() const;

protected:
    bool OnInitDialog() override;

private:
    ShapeKind kind_ = ShapeKind::Polygon;
    std::string source_;
    toolcommon::ProposedPath proposedOutput_;
};

class DMesuToShapeDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit DMesuToShapeDlg(QWidget* parent = nullptr);

    // A preset button: the whole globe at `degrees` in both directions.
    void ApplyPreset(int degrees);
    DegreeMeshRequest Collect() const;

protected:
    bool OnInitDialog() override;

private:
    double ReadAngle(const int (&ids)[3]) const;
    void SetAngle(const int (&ids)[3], int degrees);

    ShapeKind kind_ = ShapeKind::Polygon;
};

} // namespace pointforge
