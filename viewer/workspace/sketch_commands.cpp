// The map view's sketch commands: save (62113), load (62162), delete all
// (62123), and the file work they share.
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/xml.h"
#include "viewer/workspace/sketch_files.h"
#include "viewer/workspace/sketch_list.h"
#include "viewer/workspace/sketch_objects.h"
#include "viewer/workspace/zq_view_view.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QString>

namespace {

const QString kXmlUnreadable = QStringLiteral(
    "ChartwiseのXMLファイルは読めません。\r\nXML形式は正しくありません。タグが編集した場合、前後対応を確認ください");
const QString kXmlReadError = QStringLiteral("XMLファイルの読み込みエラーです、正しいXMLファイルを確かめください。");

QString FileName(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName();
}

// "shp", "xml" or "gpx" in lower case when the path ends in one of them.
QString EndingOf(const std::string& path)
{
    // The last three characters decide, whatever their case: "a.SHP" gives "shp" and "a.txt" gives
    // an empty string.
    const QString ending = QString::fromStdString(path).right(3).toLower();
    return ending == "shp" || ending == "xml" || ending == "gpx" ? ending : QString();
}

void ReportUnwritten(const std::string& path)
{
    platform::AfxMessageBox(QStringLiteral("「%1」%2").arg(FileName(path), QStringLiteral("に書き込めません。")),
                            MB_ICONERROR);
}

} // namespace

// The path's ending picks the writer. A failed write ends in a message box and not in a return
// value, so a caller cannot tell whether the file was written.
void SaveSketchFile(CZqViewView* view, const std::string& path)
{
    const QString ending = EndingOf(path);
    if (ending == "shp") {
        // One shape save can fail for several sets, and each failed set gets its own message.
        // Replaced characters add one warning however many texts they touched.
        const SketchShapeReport report = WriteSketchShapes(view->Sketches, path, view);
        for (const std::string& set : report.failedSets)
            ReportUnwritten(set);
        if (report.replacedTexts > 0)
            platform::AfxMessageBox(
                QStringLiteral("「%1」%2").arg(FileName(path),
                                              QStringLiteral("Shapeファイルに書けない文字を「?」に置き換えました。")),
                MB_ICONWARNING);
    } else if (ending == "gpx") {
        if (!SaveSketchGpxFile(view->Sketches, path, view))
            ReportUnwritten(path);
    } else if (ending == "xml") {
        if (!SaveSketchXmlFile(view->Sketches, path, view))
            ReportUnwritten(path);
    }
}

// Only the XML branch can end in NotLoaded or ReadError. The other branches, and an extension that
// matches none of the three, end in Read.
SketchLoadResult LoadSketchFile(CZqViewView* view, const std::string& path)
{
    const QString extension = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    if (extension == "shp") {
        ReadSketchShapes(view->Sketches, path);
    } else if (extension == "gpx") {
        ReadSketchGpx(view->Sketches, path, view);
    } else if (extension == "xml") {
        CXml document;
        // The document is parsed before the sketch list is touched, so NotLoaded means the list is
        // as it was.
        if (!LoadSketchXmlDocument(document, path)) {
            platform::AfxMessageBox(kXmlUnreadable);
            return SketchLoadResult::NotLoaded;
        }
        // "//Object" picks the Object elements at any depth. The list has already been handed to
        // the reader when this fails, which is why ReadError is kept apart from NotLoaded: the
        // load command still redraws after it.
        if (!ReadSketchXml(view->Sketches, document.SelectNodes("//Object"))) {
            platform::AfxMessageBox(kXmlReadError);
            return SketchLoadResult::ReadError;
        }
    }
    return SketchLoadResult::Read;
}

// --- The view's side ---------------------------------------------------------------------

void CZqViewView::DrawSketchObjects(DeviceContext* dc)
{
    // A null `dc` keeps the output the view already has. One that is given stays set after the
    // call, so a caller that needs the earlier output must put it back.
    if (dc)
        SetOutputDC(dc);
    ::DrawSketchObjects(this);
}

void CZqViewView::OnSaveSketchObjects()
{
    if (Sketches.ObjectCount() < 1) {
        platform::MessageBox(QStringLiteral("画面データーがありません"), QStringLiteral("画面作成データー保存"));
        return;
    }
    QFileDialog dialog(this, QStringLiteral("名前を付けて保存"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // With this option off, Qt asks before an existing file is replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // Added to a name typed without a suffix: "route" becomes "route.gpx", so SaveSketchFile finds
    // a format.
    dialog.setDefaultSuffix(QStringLiteral("gpx"));
    dialog.setNameFilters({QStringLiteral("GPX(*.gpx)"), QStringLiteral("Shape(*.shp)"), QStringLiteral("XML(*.xml)")});
    if (const QString last = platform::LastFileFolder("Sketch"); !last.isEmpty())
        dialog.setDirectory(last);
    // Cancelling leaves the remembered folder and the mouse mode as they were.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    platform::RememberFileFolder("Sketch", dialog.selectedFiles().front());
    MouseMode = MouseTool::Pan;
    SaveSketchFile(this, dialog.selectedFiles().front().toStdString());
}

void CZqViewView::OnLoadSketchObjects()
{
    QFileDialog dialog(this, QStringLiteral("開く"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    dialog.setNameFilters({QStringLiteral("GPX(*.gpx)"), QStringLiteral("Shape(*.shp)"), QStringLiteral("XML(*.xml)"),
                           QStringLiteral("全て(*.*)")});
    if (const QString last = platform::LastFileFolder("Sketch"); !last.isEmpty())
        dialog.setDirectory(last);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    platform::RememberFileFolder("Sketch", dialog.selectedFiles().front());
    // ReadError goes on to the drawing below, because the list may have changed before the reader
    // failed.
    if (LoadSketchFile(this, dialog.selectedFiles().front().toStdString()) == SketchLoadResult::NotLoaded)
        return;
    // The output is switched to the window for this one drawing and then put back, so that later
    // drawing goes where it went before.
    DeviceContext* previous = GetOutputDC();
    SetOutputDC(GetWindowDC());
    ::DrawSketchObjects(this);
    SetOutputDC(previous);
    Invalidate();
}

void CZqViewView::OnDeleteAllSketchObjects()
{
    // The tracking state is reset together with the list, so no points gathered before the delete
    // are left behind.
    Sketches.DeleteAll();
    Tracking = 0;
    TrackPoints.clear();
    // The back buffer still shows the deleted figures until the layers are
    // drawn again.
    RedrawAll = 1;
    Invalidate();
}
