// Saving and loading the sketch list as a file, by its ending: the work the
// map view's commands save (62113) and load (62162) share.
#include "platform/desktop/message_box.h"
#include "platform/formats/xml.h"
#include "viewer/sketch/sketch_canvas.h"
#include "viewer/sketch/sketch_files.h"
#include "viewer/sketch/sketch_list.h"
#include "viewer/sketch/sketch_objects.h"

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
    const QString ending = QString::fromStdString(path).right(3).toLower();
    return ending == "shp" || ending == "xml" || ending == "gpx" ? ending : QString();
}

void ReportUnwritten(const std::string& path)
{
    // Both values go in with a single arg call, which fills %1 and %2 in one pass, so a file named
    // "a%2.xml" is shown as it is.
    platform::AfxMessageBox(QStringLiteral("「%1」%2").arg(FileName(path), QStringLiteral("に書き込めません。")),
                            MB_ICONERROR);
}

} // namespace

void SaveSketchFile(SketchCanvas* view, const std::string& path)
{
    const QString ending = EndingOf(path);
    if (ending == "shp") {
        const SketchShapeReport report = WriteSketchShapes(view->Sketches, path, view);
        // One path can stand for up to four Shape sets, so each failed set gets its own message,
        // while the other two forms have a single file to name.
        for (const std::string& set : report.failedSets)
            ReportUnwritten(set);
    } else if (ending == "gpx") {
        if (!SaveSketchGpxFile(view->Sketches, path, view))
            ReportUnwritten(path);
    } else if (ending == "xml") {
        if (!SaveSketchXmlFile(view->Sketches, path, view))
            ReportUnwritten(path);
    }
}

SketchLoadResult LoadSketchFile(SketchCanvas* view, const std::string& path)
{
    const QString extension = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    if (extension == "shp") {
        ReadSketchShapes(view->Sketches, path);
    } else if (extension == "gpx") {
        ReadSketchGpx(view->Sketches, path, view);
    } else if (extension == "xml") {
        CXml document;
        // The document is loaded before the list is touched, so a failure here leaves the view's
        // sketches as they were.
        if (!LoadSketchXmlDocument(document, path)) {
            platform::AfxMessageBox(kXmlUnreadable);
            return SketchLoadResult::NotLoaded;
        }
        // The expression finds Object elements at any depth but not the enclosing Objects element.
        // Objects read before a failure are already in the list, hence a result of its own: the
        // caller may still have something new to draw.
        if (!ReadSketchXml(view->Sketches, document.SelectNodes("//Object"))) {
            platform::AfxMessageBox(kXmlReadError);
            return SketchLoadResult::ReadError;
        }
    }
    // The Shape and GPX readers return no result, so their branches end here whatever they found,
    // as does a path with another extension.
    return SketchLoadResult::Read;
}
