// The map view's sketch commands: save (62113), load (62162), delete all
// (62123).
#include "platform/desktop/file_dialog.h"
#include "platform/desktop/message_box.h"
#include "viewer/sketch/sketch_files.h"
#include "viewer/sketch/sketch_list.h"
#include "viewer/view/map_view.h"

#include <QFileDialog>

// The leading :: in the last line reaches the free function; without it the method would call
// itself. A null dc draws into whatever output context the view already has, and a given one stays
// selected after the call.
void CMapView::DrawSketchObjects(DeviceContext* dc)
{
    if (dc)
        SetOutputDC(dc);
    ::DrawSketchObjects(this);
}

void CMapView::OnSaveSketchObjects()
{
    // An empty list ends here with a message, before a file dialog opens.
    if (Sketches.ObjectCount() < 1) {
        platform::MessageBox(QStringLiteral("画面データーがありません"), QStringLiteral("画面作成データー保存"));
        return;
    }
    QFileDialog dialog(this, QStringLiteral("名前を付けて保存"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setDefaultSuffix(QStringLiteral("gpx"));
    dialog.setNameFilters({QStringLiteral("GPX(*.gpx)"), QStringLiteral("Shape(*.shp)"), QStringLiteral("XML(*.xml)")});
    if (const QString last = platform::LastFileFolder("Sketch"); !last.isEmpty())
        dialog.setDirectory(last);
    // A cancelled dialog leaves the remembered folder and the mouse tool as they were.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    platform::RememberFileFolder("Sketch", dialog.selectedFiles().front());
    // The tool changes only once a file is chosen, and before the save starts.
    MouseMode = MouseTool::Pan;
    SaveSketchFile(this, dialog.selectedFiles().front().toStdString());
}

void CMapView::OnLoadSketchObjects()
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
    // Only NotLoaded stops here; every other result goes on to draw what the list now holds.
    if (LoadSketchFile(this, dialog.selectedFiles().front().toStdString()) == SketchLoadResult::NotLoaded)
        return;
    // The sketches are drawn at once into the window's own context. The former context must come
    // back afterwards, or later drawing by the view would still go to the window.
    DeviceContext* previous = GetOutputDC();
    SetOutputDC(GetWindowDC());
    ::DrawSketchObjects(this);
    SetOutputDC(previous);
    Invalidate();
}

void CMapView::OnDeleteAllSketchObjects()
{
    // Drawn work cannot be brought back: Enter keeps it.
    if (Sketches.ObjectCount() > 0
        && platform::MessageBox(QStringLiteral("作成したデータを全て削除します。よろしいでしょうか。"),
                                QStringLiteral("全作成データ削除"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, this)
            != IDYES)
        return;
    // An empty list skips the question but still gets here, so a half-finished track is dropped
    // and the view cleared even when there was no object to delete.
    Sketches.DeleteAll();
    Tracking = 0;
    TrackPoints.clear();
    // The figures were drawn into the back buffer, where layers drawing over
    // it leave them wherever they paint nothing.
    ClearBackBuffer();
    RedrawAll = 1;
    Invalidate();
}
