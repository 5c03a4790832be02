#pragma once
// The attribute table's display and print settings: font, row height and
// column widths, header and footer lines, title, first page number and the
// page setup. The caller fills the members, runs DoModal and, after IDOK,
// applies them to the table. The font and the printer are the table's own,
// edited in place by the font and page-setup buttons; Cancel puts both back
// as they were, so only OK changes the table. The widths change only on OK
// and are taken from the list: a width still in the cell editor is not used.
// Numbers read as integers (text that is not a number gives 0).

#include "platform/desktop/template_dialog.h"
#include "viewer/style/dialogs/vector_style.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPrint;

class CGridViewSetDlg : public platform::TemplateDialog {
public:
    static constexpr int kFontButtonId = 1195;
    static constexpr int kPageSetupButtonId = 1196;
    static constexpr int kFontSizeId = 1241;
    static constexpr int kFontNameId = 1242;
    static constexpr int kRowHeightId = 1199;
    static constexpr int kWidthListId = 1206;
    static constexpr int kCellEditId = 1220;
    static constexpr int kPrinterNameId = 1218;
    static constexpr int kOrientationId = 1219;
    static constexpr int kMarginLeftId = 1213;
    static constexpr int kMarginRightId = 1214;
    static constexpr int kMarginTopId = 1215;
    static constexpr int kMarginBottomId = 1216;
    static constexpr int kFooterId = 1208;
    static constexpr int kHeaderId = 1209;
    static constexpr int kFileNameTitleId = 1221;
    static constexpr int kAliasTitleId = 1222;
    static constexpr int kStartPageId = 1223;

    explicit CGridViewSetDlg(QWidget* parent = nullptr);

    LOGFONT* Font = nullptr;
    int RowHeight = 0;
    int FieldCount = 0;                  // columns, the record-number column included
    std::vector<std::string> FieldNames; // "FID" first
    std::vector<int>* ColumnWidths = nullptr;
    int PrintFooter = 0;
    int PrintHeader = 0;
    int TitleChoice = 0; // 1 the layer's alias, else the file name
    int StartPageNo = 1;
    CPrint* Printer = nullptr;
    int ScreenDpi = 0; // 0: the dialog's screen

    // The system dialogs behind the two buttons; a test may replace them.
    // ChooseFont edits the font and answers whether it was confirmed.
    std::function<bool(LOGFONT&)> ChooseFont;
    std::function<void(CPrint&)> PageSetup;

    // The width cell being edited: the list's row and column.
    int EditItem = -1;
    int EditColumn = -1;
    // A click on a list cell; a width cell opens the editor over it.
    void OnListCellClicked(int item, int column);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    struct PrinterSnapshot;
    void ShowFont();
    void ShowPrinter();
    void OnFontButton();
    void OnPageSetupButton();
    void CommitCellEdit();
    int Dpi() const;

    LOGFONT m_fontBefore;
    std::shared_ptr<PrinterSnapshot> m_printerBefore;
};
