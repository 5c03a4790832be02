/*
 * Draws a point layer whose symbols are icons from one folder, and edits, saves and reads its
 * settings. Draw sets the output target first, then either gives one icon to every record in view
 * or sorts the records into classes; both ways end in DrawClassIcons, which loads one icon file,
 * draws it at each point and empties IconGroup again. Styles are positions in IconFileList, so the
 * dialog and the XML reader rebuild that list when the folder path is replaced.
 */
#include "viewer/shape/shp_point_cf.h"

#include "viewer/layer/work_file_context.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/style/classify/classify_icons.h"
#include "viewer/style/classify/point_classify_dlg.h"

#include <QDir>
#include <QFileInfo>

CShpPointCF::CShpPointCF()
{
    Index = 201;
    LayerKind = 202;
    LegendImage = 19;
    Name = "Shape Point Classfy";
    Symbol.PointType = static_cast<int>(PointSymbolKind::IconFile);
    LoadIconFileList(IconFileList, Symbol.IconPath, "*.ico");
}

CShpPointCF::~CShpPointCF()
{
    Classification.ClearRecords();
}

BOOL CShpPointCF::LoadIconFileList(std::vector<std::string>& list, const std::string& folder, const char*)
{
    // Only ".ico" files are ever listed; the pattern is kept for the callers.
    list = ClassIconFiles(folder);
    return TRUE;
}

// Styles come from the dialog or the XML and may not fit the folder's present content. With three
// files, 0 to 2 give a path; -1 or 3 gives an empty string, which DrawClassIcons takes as nothing
// to draw.
std::string CShpPointCF::IconFileAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(IconFileList.size()))
        return {};
    return IconFileList[static_cast<std::size_t>(index)];
}

int CShpPointCF::Draw(CDrawCtrl* view)
{
    // The list is tested before the view, so an empty folder returns 0 even when the view is null.
    if (IconFileList.empty())
        return 0;
    if (!view)
        return 1;
    const bool printing = SetDrawTarget(view);
    Symbol.PointType = static_cast<int>(PointSymbolKind::IconFile);

    // Both flags must be 1; a single fixed flag still goes through the classes.
    if (IconStyleFix == 1 && IconSizeFix == 1) {
        std::vector<platform::ShapeBox> boxes;
        std::vector<char> readable;
        const std::vector<int> records = RecordsInView(&boxes, &readable);
        DrawClassIcons(records, IconFileAt(IconStyle), IconSize, Symbol.IconOffsetX, Symbol.IconOffsetY, true, &boxes,
                       &readable);
    } else {
        std::vector<int> unclassified;
        Classification.AssignFeaturesToClasses(*this, view, &unclassified);
        // Without classes every record in view counts as unclassified and takes the layer's own
        // icon.
        if (Classification.ClassItems.empty())
            unclassified = RecordsInView();
        for (const ClassifyItem& item : Classification.ClassItems) {
            // Class offsets are passed unscaled, the layer's own offsets scaled: at 192 dpi with
            // ScreenDpi 96, an offset of 4 stays 4 for a class and becomes 8 for the layer icon.
            if (!item.Records.empty())
                DrawClassIcons(item.Records, IconFileAt(item.Style), item.Size, item.OffsetX, item.OffsetY, false);
        }
        DrawClassIcons(unclassified, IconFileAt(IconStyle), IconSize, Symbol.IconOffsetX, Symbol.IconOffsetY, true);
    }
    if (!printing)
        view->BlitBuffer();
    return 1;
}

void CShpPointCF::DrawClassIcons(const std::vector<int>& ids, const std::string& iconFile, int image, int offsetX,
                                 int offsetY, bool scaleOffsets, const std::vector<platform::ShapeBox>* boxes,
                                 const std::vector<char>* readable)
{
    if (ids.empty() || !TargetView || !OutputDC || iconFile.empty() || !ShpHandle)
        return;
    if (!QFileInfo(QString::fromStdString(iconFile)).isFile())
        return;
    IconGroup.LoadFile(iconFile);
    IconGroup.Current = image;
    const CIcon* icon = IconGroup.GetCurrentIcon();
    if (icon && (ShapeType == SHPT_POINT || ShapeType == SHPT_POINTZ)) {
        // On a printer two pixels come off the size before halving: a width of 32 gives a half
        // width of 15 instead of 16, then scaled. The icon is drawn 2 * hw wide, so it stays
        // centred and an odd width loses a pixel.
        const int p = OutputDC->IsPrinting() ? 2 : 0;
        const int hw = ScaledToOutput((icon->Width - p) / 2);
        const int hh = ScaledToOutput((icon->Height - p) / 2);
        const int ox = scaleOffsets ? ScaledToOutput(offsetX) : offsetX;
        const int oy = scaleOffsets ? ScaledToOutput(offsetY) : offsetY;
        for (const RecordPoint& at : RecordPoints(ids, boxes, readable)) {
            int x = 0;
            int y = 0;
            TargetView->WorldToDevice(at.x, at.y, &x, &y);
            icon->Draw(OutputDC, x + ox - hw, y + oy - hh, 2 * hw, 2 * hh);
        }
    }
    // BeginPointDraw loads its icon only into an empty group, so nothing of this file may stay
    // behind.
    IconGroup.Clear();
}

int CShpPointCF::EditStyle()
{
    CPointClassifyDlg dialog;
    Classification.ToDialog(dialog, FileName);
    dialog.IconPath = Symbol.IconPath;
    dialog.IconStyle = IconStyle;
    dialog.IconStyleFix = IconStyleFix;
    dialog.IconSize = IconSize;
    dialog.IconSizeFix = IconSizeFix;
    dialog.OffsetX = Symbol.IconOffsetX;
    dialog.OffsetY = Symbol.IconOffsetY;
    if (dialog.DoModal() == IDCANCEL)
        return 0;

    if (dialog.IconPath != Symbol.IconPath) {
        Symbol.IconPath = dialog.IconPath;
        LoadIconFileList(IconFileList, Symbol.IconPath, "*.ico");
    }
    Classification.FromDialog(dialog);
    IconStyle = dialog.IconStyle;
    IconStyleFix = dialog.IconStyleFix;
    IconSize = dialog.IconSize;
    IconSizeFix = dialog.IconSizeFix;
    Symbol.IconOffsetX = dialog.OffsetX;
    Symbol.IconOffsetY = dialog.OffsetY;
    // Classes need a field. Without one both flags go back to fixed, so that Draw takes the
    // single-icon path; the other settings stay applied and the result is still 1.
    if (Classification.Settings.FieldNo == -1) {
        ShpClassification::ShowNoFieldMessage();
        IconStyleFix = 1;
        IconSizeFix = 1;
    }
    return 1;
}

void CShpPointCF::WriteXml(CXml* document, CXmlNode parent)
{
    CXmlNode layer = AppendLayerHead(document, parent);
    Classification.WriteSettings(layer);
    AppendXmlText(layer, "IconPath", Symbol.IconPath);
    AppendXmlInt(layer, "IconStyle", IconStyle);
    AppendXmlInt(layer, "IconStyleFix", IconStyleFix);
    AppendXmlInt(layer, "IconSize", IconSize);
    AppendXmlInt(layer, "IconSizeFix", IconSizeFix);
    Classification.WriteClasses(layer, "IconCount", "IconData", kPointClassTail);
}

void CShpPointCF::ReadXml(CXmlNode layer)
{
    Classification.ReadLayerHead(*this, layer);
    Symbol.IconPath = WorkFileContext::ResolvePath(ReadXmlText(layer, "IconPath"));
    IconStyle = ReadXmlInt(layer, "IconStyle");
    IconStyleFix = ReadXmlInt(layer, "IconStyleFix");
    IconSize = ReadXmlInt(layer, "IconSize", 0, kMaxXmlDrawSize);
    IconSizeFix = ReadXmlInt(layer, "IconSizeFix");
    Classification.ReadClasses(layer, "IconCount", "IconData", kPointClassTail);
    // Must follow the reading of IconPath. IconStyle is not compared with the new list here;
    // IconFileAt does that at drawing time.
    LoadIconFileList(IconFileList, Symbol.IconPath, "*.ico");
}
