/*
 * Lets the user edit a colour palette as list rows and exchange it with files. Data flows from
 * m_palette into the list through FillList; selecting a row copies its texts into the spins, and
 * the change button puts the new colour into that row alone. SavePalette writes what the list
 * shows, whereas LoadPalette replaces m_palette and then refills the list. The owner sets
 * m_palette and m_palettePath before the dialog is initialised, and either may stay null.
 */
#include "apps/tintbox/palette_editor_dlg.h"

#include "DibLib/dib_stream.h"
#include "DibLib/jpeg_codec.h"
#include "DibLib/png_codec.h"
#include "DibLib/tiff_codec.h"
#include "platform/desktop/file_dialog.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/spin_button.h"
#include "platform/system/ends_with.h"
#include "tools/raster/color_class.h"
#include "tools/raster/jasc_palette.h"

#include <QFile>
#include <QTreeWidget>

namespace tintbox {

namespace {

using platform::ControlKind;
namespace style = platform::style;

// Shared by the labels and the group box, which the code here does not look up by id.
constexpr int IDC_STATIC = -1;
constexpr std::uint32_t kSpinStyle = style::AutoBuddy | style::SetBuddyInt | style::ArrowKeys | style::AlignRight;

// Order matters: a spin with AutoBuddy pairs with the control just before it, so each colour edit
// must be followed directly by its own spin. The spins carry position 0, 0 because AlignRight
// places them at the edge of that edit.
const platform::DialogControl kControls[] = {
    {IDC_COLOR_LIST, ControlKind::ListView, "", 7, 7, 186, 200, style::SingleSel},
    {IDC_STATIC, ControlKind::Static, "パレットNo：", 200, 9, 46, 8},
    {IDC_PALETTE_NO, ControlKind::Edit, "", 248, 7, 40, 12, style::ReadOnly},
    {IDC_STATIC, ControlKind::Static, "カラー：", 200, 27, 46, 8},
    {IDC_PICKER, ControlKind::Custom, "", 248, 24, 40, 14},
    {IDC_STATIC, ControlKind::GroupBox, "選択カラーの変更", 198, 46, 100, 62},
    {IDC_STATIC, ControlKind::Static, "RGB:", 204, 60, 20, 8},
    {IDC_RED, ControlKind::Edit, "", 204, 72, 29, 12, style::Number},
    {IDC_RED_SPIN, ControlKind::Spin, "", 0, 0, 10, 12, kSpinStyle},
    {IDC_GREEN, ControlKind::Edit, "", 235, 72, 29, 12, style::Number},
    {IDC_GREEN_SPIN, ControlKind::Spin, "", 0, 0, 10, 12, kSpinStyle},
    {IDC_BLUE, ControlKind::Edit, "", 266, 72, 29, 12, style::Number},
    {IDC_BLUE_SPIN, ControlKind::Spin, "", 0, 0, 10, 12, kSpinStyle},
    {IDC_CHANGE_COLOR, ControlKind::PushButton, "カラー変更", 204, 89, 88, 14},
    {IDC_SAVE_PALETTE, ControlKind::PushButton, "パレット保存", 200, 120, 96, 14},
    {IDC_LOAD_PALETTE, ControlKind::PushButton, "パレット取得", 200, 138, 96, 14},
    {IDOK, ControlKind::DefPushButton, "OK", 200, 175, 96, 14},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 200, 193, 96, 14},
};
const platform::DialogTemplate kColorSet{IDD_COLOR_SET, "カラー設定", 304, 214, nullptr, 0, kControls};

bool EndsWithNoCase(const QString& path, const char* ending)
{
    return platform::EndsWithNoCase(path.toStdString(), ending);
}

} // namespace

const platform::DialogTemplate& ColorSetTemplate()
{
    return kColorSet;
}

// Each refusal shows its own message and returns before the palette is touched. For a short file
// the reader's text in `problem` comes first, as it tells what was found.
bool LoadJascPalette(const QString& path, Palette& palette, QWidget* owner)
{
    std::vector<raster::PaletteColour> entries;
    QString problem;
    switch (raster::ReadJascPaletteFile(path, entries, &problem)) {
    case raster::PaletteFileStatus::Missing:
        platform::MessageBox(QStringLiteral("変換用パレットファイルがありません。"), QString(), MB_OK, owner);
        return false;
    case raster::PaletteFileStatus::Unreadable:
        platform::MessageBox(QStringLiteral("変換用パレットファイルが存在しません。"), QString(), MB_OK, owner);
        return false;
    case raster::PaletteFileStatus::Short:
        platform::MessageBox(problem + QStringLiteral("\n途中で切れたパレットは読み込みません。"), QString(), MB_OK, owner);
        return false;
    case raster::PaletteFileStatus::Read:
        break;
    }
    palette.clear();
    // RGBQUAD stores blue, green, red and a reserved byte, so the file's 255 0 0 becomes {0, 0,
    // 255, 0}.
    for (const raster::PaletteColour& c : entries)
        palette.push_back(RGBQUAD{c.blue, c.green, c.red, 0});
    return true;
}

CPaletteEditorDlg::CPaletteEditorDlg(QWidget* parent)
    : raster::ColourRowsDlg(kColorSet,
                            {IDC_COLOR_LIST, IDC_PICKER, IDC_RED, IDC_GREEN, IDC_BLUE, IDC_RED_SPIN, IDC_GREEN_SPIN,
                             IDC_BLUE_SPIN},
                            parent)
{
    OnClicked(IDC_CHANGE_COLOR, [this] { OnChangeColor(); });
    OnClicked(IDC_SAVE_PALETTE, [this] { SavePalette(); });
    OnClicked(IDC_LOAD_PALETTE, [this] { LoadPalette(); });
}

bool CPaletteEditorDlg::OnInitDialog()
{
    SetUpRows({QStringLiteral("No"), QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B"),
               QStringLiteral("色")});
    SetDlgItemText(IDC_PALETTE_NO, QStringLiteral(" "));
    FillList();
    // The path is optional: an owner that gives only a palette leaves m_path as it is.
    if (m_palettePath)
        m_path = *m_palettePath;
    return true;
}

// Clears before the null check, so without a palette the list ends up empty. The colour column
// gets no text here.
void CPaletteEditorDlg::FillList()
{
    m_list->clear();
    if (!m_palette)
        return;
    for (std::size_t i = 0; i < m_palette->size(); ++i) {
        const RGBQUAD& entry = (*m_palette)[i];
        // Created with the list as parent, the item is appended to it and owned by it, so clear()
        // also deletes it.
        auto* item = new QTreeWidgetItem(m_list);
        // Shown numbers start at 1: palette entry 9 appears as No 10.
        item->setText(0, QString::number(i + 1));
        item->setText(1, QString::number(entry.rgbRed));
        item->setText(2, QString::number(entry.rgbGreen));
        item->setText(3, QString::number(entry.rgbBlue));
    }
}

// Remembers the selected row for OnChangeColor and loads its colour into the spins. The values
// come from the row's texts, not from m_palette, so a row that was already changed shows its new
// colour. With nothing selected the row becomes -1, the number is blank and the spins go to 0.
void CPaletteEditorDlg::OnClickList()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    QTreeWidgetItem* item = selected.isEmpty() ? nullptr : selected.front();
    m_row = item ? m_list->indexOfTopLevelItem(item) : -1;
    SetDlgItemText(IDC_PALETTE_NO, item ? item->text(0) : QString());
    auto number = [item](int column) { return item ? raster::ClassNumber(item->text(column).toStdString()) : 0; };
    Spin(IDC_RED_SPIN)->SetPos(number(1));
    Spin(IDC_GREEN_SPIN)->SetPos(number(2));
    Spin(IDC_BLUE_SPIN)->SetPos(number(3));
}

// Acts on the row that OnClickList remembered; while none is remembered the list stays as it is.
void CPaletteEditorDlg::OnChangeColor()
{
    UpdateRememberedRow(GetDlgItemText(IDC_PALETTE_NO));
}

void CPaletteEditorDlg::SavePalette()
{
    platform::FileDialogRequest request;
    request.open = false;
    request.defaultExtension = QStringLiteral("txt");
    request.promptOverwrite = true;
    request.filter = "パレットファイル (*.pal)|*.pal|全てのファイル(*.*)|*.*||";
    const auto path = platform::RunFileDialog(request, this);
    if (!path)
        return;
    m_path = *path;
    // Rows come from the list because changes live only there; m_palette still holds the colours
    // as loaded.
    std::vector<std::array<std::string, 3>> rows;
    for (int r = 0; r < m_list->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = m_list->topLevelItem(r);
        rows.push_back({item->text(1).toStdString(), item->text(2).toStdString(), item->text(3).toStdString()});
    }
    // A palette the user thinks saved must not vanish unnoticed.
    if (!raster::WriteJascPalette(m_path, rows))
        platform::MessageBox(QStringLiteral("パレットファイルを保存できません。"), QStringLiteral("エラーメセージ"),
                             MB_OK | MB_ICONERROR, this);
    if (m_palettePath)
        *m_palettePath = m_path;
}

void CPaletteEditorDlg::LoadPalette()
{
    platform::FileDialogRequest request;
    request.defaultExtension = QStringLiteral("Pal");
    request.fileMustExist = true;
    request.filter = "パレットファイル (*.pal)|*.pal|PNGファイル (*.png)|*.png|JPGファイル (*.jpg)|*.jpg|"
                     "TIFファイル (*.tif)|*.tif|BMP File (*.bmp)|*.bmp|全てのファイル(*.*)|*.*||";
    const auto path = platform::RunFileDialog(request, this);
    if (!path)
        return;
    if (m_palette) {
        // The ending alone decides, in either case: none.PAL goes to the JASC reader, and a name
        // that does not end in pal is tried as a picture.
        if (EndsWithNoCase(*path, "pal"))
            LoadJascPalette(*path, *m_palette, this);
        else
            LoadImagePalette(*path);
    }
    FillList();
    // The refill deleted the old items, so a remembered index could now mean a different colour;
    // the user has to select again.
    m_row = -1;
}

// Picks the reader by the name's ending. An ending that none of the branches knows leaves `read`
// FALSE and gets the same message as a picture that fails to read.
bool CPaletteEditorDlg::LoadImagePalette(const QString& path)
{
    if (!m_palette)
        return false;
    // `name` owns the characters that `bytes` views and the readers take, so it has to outlive
    // them all.
    const QByteArray name = QFile::encodeName(path);
    const std::string_view bytes(name.constData(), static_cast<std::size_t>(name.size()));
    DibStream dib;
    BOOL read = FALSE;
    if (platform::EndsWithNoCase(bytes, "png"))
        read = ReadPngDib(name.constData(), &dib, nullptr, 0);
    else if (platform::EndsWithNoCase(bytes, "tif"))
        read = ReadTiffDib(name.constData(), &dib, nullptr, 0, 0);
    else if (platform::EndsWithNoCase(bytes, "jpg"))
        read = ReadJpegDib(name.constData(), &dib, nullptr, 0);
    else if (platform::EndsWithNoCase(bytes, "bmp"))
        read = dib.LoadBmp(name.constData(), 63);
    if (!read || !dib.GetHeader()) {
        platform::MessageBox(QStringLiteral("画像ファイル「%1」を読めません。パレットはそのままです。").arg(path), QString(),
                             MB_OK, this);
        return false;
    }
    const BITMAPINFOHEADER& header = *dib.GetHeader();
    // A biClrUsed of 0 stands for the full table of that depth: 4 bits give 1 << 4 = 16 colours, 8
    // bits give 256.
    std::size_t count = header.biClrUsed;
    if (count == 0 && header.biBitCount <= 8)
        count = std::size_t{1} << header.biBitCount;
    // Deeper bitmaps may still list colours as a display hint. They are not the picture's palette,
    // so a 24-bit header with 16 used colours counts as 0 and is refused below.
    if (header.biBitCount > 8)
        count = 0;
    // Limits how far the copy below reads when a header claims more than 256 colours.
    count = std::min<std::size_t>(count, 256);
    const RGBQUAD* colours = dib.GetColors();
    if (count == 0 || !colours) {
        // A true-colour picture has no palette to take; emptying the one
        // shown would be saved as an empty palette file.
        platform::MessageBox(QStringLiteral("画像ファイル「%1」はパレットを持たない画像です（%2ビット）。パレットはそのままです。")
                                 .arg(path)
                                 .arg(header.biBitCount),
                             QString(), MB_OK, this);
        return false;
    }
    // Copies the entries, so the palette does not depend on `dib`, which ends with this call.
    m_palette->assign(colours, colours + count);
    return true;
}

} // namespace tintbox
