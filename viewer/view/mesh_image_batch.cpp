/*
 * Saves the view's image of each polygon's bounding rectangle as a .tif whose path is built from
 * the polygon's attribute record. RunMeshImageBatch checks the settings and opens the shapes and
 * their table before it touches a record, so a wrong setting ends the run with a message and 0.
 * Shape i belongs to table record i: FieldValue turns its attributes into text, SafePathComponent
 * decides whether each text may be a name, and the view's SaveAreaImage writes the file. Refused
 * records are collected and reported together after the loop, so one bad record does not stop the
 * rest.
 */
#include "viewer/view/mesh_image_batch.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/shape_open.h"
#include "platform/system/text_codec.h"
#include "viewer/panes/prog_status_bar.h"
#include "viewer/view/map_view.h"

// After the headers that define BOOL: GDAL's defines TRUE and FALSE.
#include "platform/formats/dbf_code_page.h"
#include "platform/system/handles.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>

#include <set>

namespace {

void Tell(const QString& text)
{
    platform::MessageBox(text, {}, MB_OK);
}


} // namespace

std::string FieldValue(DBFHandle dbf, int record, int field)
{
    // Only the table and the field index are checked here; the caller has to pass a record that
    // exists.
    if (!dbf || field < 0 || field >= DBFGetFieldCount(dbf))
        return {};
    switch (DBFGetFieldInfo(dbf, field, nullptr, nullptr, nullptr)) {
    case FTInteger:
        return std::to_string(DBFReadIntegerAttribute(dbf, record, field));
    case FTDouble: {
        char text[64];
        // Rounds to a whole number, so 12.7 gives "13". The size limit cuts longer text at 63
        // characters.
        std::snprintf(text, sizeof text, "%.0f", DBFReadDoubleAttribute(dbf, record, field));
        return text;
    }
    default: {
        const char* raw = DBFReadStringAttribute(dbf, record, field);
        std::string utf8;
        // Text that cannot be converted from the table's encoding is returned as its raw bytes,
        // and a null pointer as an empty string.
        if (!raw || !platform::DbfTextToUtf8(platform::DbfTextEncoding(dbf), raw, utf8))
            return raw ? raw : "";
        return utf8;
    }
    }
}

std::optional<std::string> SafePathComponent(const std::string& value)
{
    // Only the exact names are refused: "..a" passes, because without a separator it cannot lead
    // out of the folder.
    if (value.empty() || value == "." || value == "..")
        return std::nullopt;
    for (char c : value) {
        if (c == '/' || c == '\\' || c == '\0')
            return std::nullopt;
    }
    return value;
}

int RunMeshImageBatch(CMapView& view, const ViewClipSettings& settings)
{
    if (settings.ShapeFilePath.empty()) {
        Tell(QString::fromUtf8("Shapeファイルを指定ください。"));
        return 0;
    }
    if (settings.OutputFolder.empty()) {
        Tell(QString::fromUtf8("保存先フォルターを指定ください。"));
        return 0;
    }
    if (settings.NameFieldName.empty() || settings.NameFieldIndex < 0) {
        Tell(QString::fromUtf8("保存先ファイル名を指定ください。"));
        return 0;
    }
    platform::ShpKeeper shp(platform::OpenShape(settings.ShapeFilePath, "rb"));
    if (!shp) {
        Tell(QString::fromUtf8("指定のShapeファイルは開くことができません。"));
        return 0;
    }
    int count = 0;
    int type = 0;
    SHPGetInfo(shp.get(), &count, &type, nullptr, nullptr);
    // Only the plain polygon type is taken; the Z and M polygon types have codes of their own and
    // are refused too.
    if (type != SHPT_POLYGON) {
        Tell(QString::fromUtf8("指定のShapeファイル型はポリゴンが必要です。"));
        return 0;
    }
    // The file names come from the table: without it there is nothing to name.
    platform::DbfKeeper dbf(DBFOpen(settings.ShapeFilePath.c_str(), "rb"));
    if (!dbf) {
        Tell(QString::fromUtf8("「%1」の属性ファイル(.dbf)が開けません。").arg(QString::fromStdString(settings.ShapeFilePath)));
        return 0;
    }

    // One absolute, cleaned root for all records lets the paths in written be compared as plain
    // text.
    const QString root = QDir::cleanPath(QDir(QString::fromStdString(settings.OutputFolder)).absolutePath());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CProgStatusBar* status = view.ProgStatusBar;
    QStringList refused;
    std::set<QString> written;
    int saved = 0;
    for (int i = 0; i < count; ++i) {
        platform::ShpObjectKeeper shape(SHPReadObject(shp.get(), i));
        if (!shape)
            continue;
        QString folder = root;
        bool safe = true;
        // Each chosen field adds one folder level. With values "A" and "12" and the name "x" the
        // file is root/A/12/x.tif; with only the second field chosen it is root/12/x.tif.
        for (int field : {settings.FolderFieldIndex1, settings.FolderFieldIndex2}) {
            if (field < 0)
                continue;
            const std::optional<std::string> part = SafePathComponent(FieldValue(dbf.get(), i, field));
            if (!part) {
                safe = false;
                break;
            }
            folder += "/" + QString::fromStdString(*part);
        }
        const std::optional<std::string> name = SafePathComponent(FieldValue(dbf.get(), i, settings.NameFieldIndex));
        if (!safe || !name) {
            refused.append(QString::fromUtf8("レコード%1: 名前に使えない属性値です").arg(i + 1));
            continue;
        }
        const QString path = folder + "/" + QString::fromStdString(*name) + ".tif";
        // This covers the current run only; files left by an earlier run are not looked for here.
        if (written.count(path)) {
            refused.append(QString::fromUtf8("レコード%1: 「%2」は前のレコードが保存しました").arg(i + 1).arg(path));
            continue;
        }
        // mkpath also succeeds when the folder already exists, so records may share one.
        if (!QDir().mkpath(folder)) {
            refused.append(QString::fromUtf8("レコード%1: フォルダー「%2」が作れません").arg(i + 1).arg(folder));
            continue;
        }
        if (status) {
            // Whole-number percent: record 2 of 3 shows 66, and the last one 100.
            if (QProgressBar* progress = status->GetProgressCtrl())
                progress->setValue((i + 1) * 100 / count);
            status->SetPaneText(0, QString::fromUtf8("ファイル：%1合成中").arg(path));
        }
        view.setFocus();
        view.SetOutputDC(view.GetWindowDC());
        written.insert(path);
        // The top edge is the larger y, so dfYMax goes before dfYMin. Only successful saves are
        // counted.
        if (view.SaveAreaImage(shape->dfXMin, shape->dfYMax, shape->dfXMax, shape->dfYMin, path.toStdString().c_str()))
            ++saved;
    }
    view.Invalidate();
    // Qt stacks override cursors, so this has to match the one set before the loop. It comes
    // before the message, which then shows with the normal cursor.
    QApplication::restoreOverrideCursor();
    if (!refused.isEmpty()) {
        // The count covers all refused records, but only the first 20 reasons are listed, to keep
        // the box readable.
        Tell(QString::fromUtf8("%1件のレコードは保存しませんでした。\n").arg(refused.size())
             + refused.mid(0, 20).join("\n"));
    }
    return saved;
}
