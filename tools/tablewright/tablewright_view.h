#pragma once
// The view of Tablewright: the data grid (one row per record, one column
// per field, record numbers in column 0, field names in row 0) and the
// field grid of the field definition dialog (row c describes the field of
// data column c). Opening loads a DBF into both grids; saving writes the
// grids back (tablewright_table.h). The view keeps the modified flag and the
// last mouse selection, which the series data dialog reads.
//
// What the view needs of its frame comes through ViewHost; messages go
// through the platform's message box.

#include "platform/desktop/dialog_template.h"
#include "tools/tablewright/tablewright_table.h"

#include <QString>
#include <QWidget>

#include <memory>

class CGridCtrl;
class QPrinter;

namespace tablewright {

class CFieldSetupDlg;
class CAddDataDlg;

class ViewHost {
public:
    virtual ~ViewHost() = default;
    virtual void SetTableTitle(const QString& path) = 0;
    // Adds the path to the recent-file list and writes the list at once.
    virtual void AddRecentFile(const QString& path) = 0;
    virtual void SetStatusText(const QString& text) = 0;
};

struct ViewTemplates {
    const platform::DialogTemplate& fieldSetup;
    const platform::DialogTemplate& addData;
};

// Texts of the view (shared with the tests).
inline constexpr const char* kOpenFailed = "DBFファイルが開くことができません。";
inline constexpr const char* kBackupFailed = "ファイルのバックアップ失敗、ファイル保存できません。";
inline constexpr const char* kWriteFailed = "ファイルの書き込み失敗、ファイル保存できません。";
inline constexpr const char* kErrorCaption = "エラーメセージ";
inline constexpr const char* kSaved = "上書き保存しました。";
inline constexpr const char* kSavedAs = "指定ファイルを保存しました。";
inline constexpr const char* kSaveQuestion =
    "DBFファイルが編集されました、保存しないと編集結果が失われます。保存しますか。";
inline constexpr const char* kSaveCaption = "ファイル保存";
inline constexpr const char* kDbfFilter = "DBFファイル(*.dbf)|*.dbf|全てのファイル(*.*)|*.*||";

// What the user is told when `path` does not open as a table: kOpenFailed
// and the file.
QString OpenFailureMessage(const std::string& path);
// What the user is told when saving to `path` failed: kBackupFailed or
// kWriteFailed, the file, and why the backup or the file could not be
// written. Empty for a save that succeeded.
QString SaveFailureMessage(SaveResult result, const std::string& path);

class CTablewrightView : public QWidget {
public:
    CTablewrightView(const ViewTemplates& templates, ViewHost& host, QWidget* parent = nullptr);
    ~CTablewrightView() override;

    CGridCtrl& DataGrid() const { return *m_pGridCtrl; }
    CGridCtrl& FieldGrid() const;
    CFieldSetupDlg& FieldDialog() const { return *m_pFieldDlg; }
    CAddDataDlg& AddDataDialog() const { return *m_pAddDataDlg; }

    const QString& Path() const { return m_strPath; }
    bool IsModified() const { return m_bModified; }
    void SetModified(bool modified = true) { m_bModified = modified; }

    // Loads `path` (command line, recent files): asks about unsaved edits
    // first. False, after the message, when it cannot be opened; the grids
    // then keep the table shown before.
    bool OpenDbfFile(const QString& path);
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnFieldEdit();
    void OnSeriesData();
    // The grid's own commands first (clipboard, select all); true when handled.
    bool OnCmdMsg(UINT id);
    // The question on closing with edits; OK saves.
    void OnDestroy();

    // The definition of field-grid row `row`.
    FieldDefinition ReadFieldDefinition(int row) const;
    // Both grids as a table, for saving.
    TableData CollectTable() const;
    // False, after saying which cell, when a number does not fit its field.
    bool RefuseNumbersThatDoNotFit(const TableData& table);
    void LoadGrids(const TableData& table);
    platform::DbfEncoding Encoding() const { return m_format.encoding; }

    // The last mouse selection of the data grid.
    bool HasSelection() const { return m_bSelected; }
    int SelStartRow() const { return m_nSelStartRow; }
    int SelStartCol() const { return m_nSelStartCol; }
    int SelEndRow() const { return m_nSelEndRow; }
    int SelEndCol() const { return m_nSelEndCol; }

    void StatusTrace(const QString& text);
    void Print(QPrinter* printer);

private:
    void OnGridNotify(int code, int row, int col);
    bool AskAboutEdits();
    void resizeEvent(QResizeEvent* event) override;

    ViewHost& m_host;
    CGridCtrl* m_pGridCtrl;
    QString m_strPath;
    bool m_bModified = false;
    bool m_bSelected = false;
    int m_nSelStartRow = 0;
    int m_nSelEndRow = 0;
    int m_nSelStartCol = 0;
    int m_nSelEndCol = 0;
    TableFormat m_format;
    std::unique_ptr<CFieldSetupDlg> m_pFieldDlg;
    std::unique_ptr<CAddDataDlg> m_pAddDataDlg;
};

// Drawing flags of the grids' cells.
inline constexpr UINT kTitleFormat = 0x1 | 0x4 | 0x20 | 0x8000;   // centre, vcentre, single line, ellipsis
inline constexpr UINT kDataFormat = kTitleFormat | 0x800;          // and no prefix
inline constexpr UINT kNumberFormat = 0x2 | 0x4 | 0x20 | 0x800 | 0x8000;

} // namespace tablewright
