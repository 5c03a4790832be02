// Reading and writing the map work file.
#include "viewer/frame/main_frame.h"

#include "viewer/legend/legend_view.h"
#include "viewer/panes/prog_status_bar.h"
#include "viewer/workfile/work_file.h"

#include "viewer/sketch/sketch_files.h"
#include "viewer/sketch/sketch_list.h"
#include "viewer/view/map_view.h"

#include "viewer/layer/image_obj.h"
#include "viewer/layer/work_file_context.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/xml.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSlider>

#include <exception>
#include <optional>

namespace {

constexpr const char* kUnreadable = "Chartwiseのワークファイルは読めません。\r\nXML形式は正しくありません。"
                                    "タグが編集した場合、前後対応を確認ください";
constexpr const char* kMissing = "ワークファイル「%1」は存在しません。";
constexpr const char* kNotOpened = "ワークファイル「%1」を開けません。読み取りの権限を確認ください。";
constexpr const char* kUnknownEncoding = "「%1」の文字コードはUTF-8でもShift_JISでもないので読めません。";
constexpr const char* kNotWorkFile = "Chartwiseのワークファイルではありません。";
constexpr const char* kNewerVersion = "XMLマップファイルバージョンは%1、新バージョンソフト使用ください。";
constexpr const char* kSectionError = "XMLファイルの読み込みエラーです、正しいXMLファイルを確かめください。";
constexpr const char* kNotWritten = "に書き込めません。保存先のフォルダーと書き込みの権限を確認ください。";

constexpr UINT kSaveEditedLayer = 62207;

void Tell(const QString& text) { platform::AfxMessageBox(text); }
void Tell(const char* text) { Tell(QString::fromUtf8(text)); }

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QString Absolute(const QString& path) { return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath(); }

// A data path the work file stores relative goes back as it was read.
void KeepStoredPath(CXmlNode element)
{
    CXmlNode file = element.Child("FileName");
    if (file.IsNull())
        return;
    const std::string text = file.Text();
    const std::string stored = WorkFileContext::StoredPath(text);
    if (stored != text)
        file.SetText(stored);
}

} // namespace

bool CMainFrame::ReadWorkFile(const QString& given)
{
    const QString path = Absolute(given);
    QFile file(path);
    if (path.isEmpty()) {
        Tell(kUnreadable);
        return false;
    }
    // Saying the XML is broken would send the user after the wrong fault.
    if (!QFileInfo(path).isFile()) {
        Tell(QString::fromUtf8(kMissing).arg(QDir::toNativeSeparators(path)));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        Tell(QString::fromUtf8(kNotOpened).arg(QDir::toNativeSeparators(path)));
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    std::string text;
    if (!WorkFileText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), text)) {
        Tell(QString::fromUtf8(kUnknownEncoding).arg(QFileInfo(path).fileName()));
        return false;
    }
    CXml document;
    if (!document.LoadText(text)) {
        Tell(kUnreadable);
        return false;
    }
    const CXmlNode root = document.SelectSingleNode("/ChartwiseWorkFile");
    // Without its version a file cannot be judged; it was not written by
    // this program, so it is refused before anything changes.
    const CXmlNode version = root.Child("Version");
    if (root.IsNull() || version.IsNull()) {
        Tell(kNotWorkFile);
        return false;
    }
    const std::string versionText = version.Text();
    m_workFileVersion = WorkFileVersionNumber(versionText);
    if (!WorkFileVersionAccepted(versionText, GetProgramVersion())) {
        Tell(QString::fromUtf8(kNewerVersion).arg(QString::fromStdString(versionText)));
        return false;
    }

    ClearTable();
    m_legend->ClearLayers();
    const WaitCursor wait;
    WorkFileContext::SetFolder(QFileInfo(path).absolutePath().toStdString());

    bool complete = true;
    QStringList layerNotices;
    try {
        m_view->ReadMapXml(document.SelectSingleNode("//Map"));
        m_table->ReadTableXml(document.SelectSingleNode("//Table"));
        m_table->RememberedFileName = WorkFileContext::ResolvePath(m_table->RememberedFileName);
        m_legend->ReadLayersXml(document.SelectNodes("//Layer"), &layerNotices);
        m_table->RelinkAfterLoad();
        // A map saved with sketches brings its own; one without leaves the
        // sketches drawn before it in place.
        if (!root.Child("Objects").IsNull()) {
            m_view->Sketches.DeleteAll();
            ReadSketchXml(m_view->Sketches, document.SelectNodes("/ChartwiseWorkFile/Objects/Object"));
        }
    } catch (const std::exception&) {
        // A layer reader's own failure ends the sections like a missing
        // element: what was read stays.
        complete = false;
        Tell(kSectionError);
    }

    m_view->ClearBackBuffer();
    m_view->RedrawAll = 1;
    m_view->Invalidate();
    m_view->RebuildViewBuffer();

    if (complete) {
        m_mapPath = path;
        AddRecentFile(path);
        SetDocumentTitle(path);
    } else {
        // The half-read map must not be saved over this file or the last one.
        m_mapPath.clear();
        SetDocumentTitle({});
    }
    ShowDefinedLayerName();
    RememberSavedState();
    if (CImageObj* defined = m_legend->DefinedLayer()) {
        DeviceContext* previous = m_view->GetOutputDC();
        m_view->SetOutputDC(m_view->GetWindowDC());
        defined->BuildLevelScales(m_view);
        m_view->SetOutputDC(previous);
        m_levelSlider->setValue(1);
        m_levelSlider->setRange(1, defined->GetLevelCount());
        m_levelSlider->setValue(defined->GetLevel());
        m_levelSlider->repaint();
    }
    // Only now: the boxes' event loops would lay out and draw a half-read map.
    for (const QString& notice : layerNotices)
        platform::AfxMessageBox(notice);
    return complete;
}

void CMainFrame::BuildWorkFile(CXml& document, const QString& folder, const std::string& update,
                               bool withSketches)
{
    CXmlNode root = document.CreateRoot("ChartwiseWorkFile");
    root.AppendTextElement("Version", GetProgramVersion());
    root.AppendTextElement("Update", update);
    const WorkFileContext::WriteScope scope(folder.toStdString());
    m_view->WriteMapXml(&document, root);
    m_table->WriteTableXml(&document, root);
    KeepStoredPath(root.Child("Table"));
    m_legend->WriteLayersXml(&document, root);
    // The user's sketches are kept with the map, so that closing never
    // throws them away unasked; a map without any writes what it always did.
    if (withSketches && m_view->Sketches.ObjectCount() > 0)
        WriteSketchXml(m_view->Sketches, document, root, m_view);
}

bool CMainFrame::WriteWorkFile(const QString& given)
{
    const QString path = Absolute(given);
    if (path.isEmpty())
        return false;
    CXml document;
    try {
        BuildWorkFile(document, QFileInfo(path).absolutePath(),
                      QDateTime::currentDateTime().toString("yyyy/MM/dd HH:mm:ss").toStdString(), true);
    } catch (const std::exception&) {
        Tell(QStringLiteral("「%1」%2").arg(path, QString::fromUtf8(kNotWritten)));
        return false;
    }
    if (!SaveDomIndented(&document, path.toStdString(), "UTF-8")) {
        Tell(QStringLiteral("「%1」%2").arg(path, QString::fromUtf8(kNotWritten)));
        return false;
    }
    m_mapPath = path;
    AddRecentFile(path);
    SetDocumentTitle(path);
    RememberSavedState();
    return true;
}

QByteArray CMainFrame::MapStateText()
{
    CXml document;
    try {
        BuildWorkFile(document, m_mapPath.isEmpty() ? QString() : QFileInfo(m_mapPath).absolutePath(), {}, false);
    } catch (const std::exception&) {
        // A map that cannot be written out counts as changed: the question
        // then offers the save, which reports why it fails.
        return {};
    }
    // What follows the window, the pan and zoom, the chosen level and the
    // table's current rows is no change the user would want to keep.
    static const char* const kFollowingView[] = {
        "/ChartwiseWorkFile/Map/ViewLeft", "/ChartwiseWorkFile/Map/ViewTop", "/ChartwiseWorkFile/Map/ViewRight",
        "/ChartwiseWorkFile/Map/ViewBottom", "/ChartwiseWorkFile/Map/WorldLeft", "/ChartwiseWorkFile/Map/WorldTop",
        "/ChartwiseWorkFile/Map/WorldRight", "/ChartwiseWorkFile/Map/WorldBottom",
        "/ChartwiseWorkFile/Map/WorldCenterX", "/ChartwiseWorkFile/Map/WorldCenterY",
        "/ChartwiseWorkFile/Map/PixesPerUnitX", "/ChartwiseWorkFile/Map/PixesPerUnitY",
        "/ChartwiseWorkFile/Table/FileName", "/ChartwiseWorkFile/Table/LayerName", "/ChartwiseWorkFile/Table/RowHeight",
        "/ChartwiseWorkFile/Table/ColumnWidth", "//Layer/Range", "//Layer/MeshuCode", "//Layer/PixesPerUnitX",
        "//Layer/PixesPerUnitY", "//Layer/FileType", "//Layer/ImageWidth", "//Layer/ImageHeight"};
    for (const char* path : kFollowingView) {
        for (CXmlNode node : document.SelectNodes(path))
            node.SetText({});
    }
    const std::string text = document.ToText();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void CMainFrame::RememberSavedState()
{
    m_savedState = MapStateText();
    m_newMapUnsaved = false;
    if (m_view) {
        m_view->EditModified = 0;
        m_savedSketchRevision = m_view->Sketches.Revision();
    }
}

bool CMainFrame::MapChanged()
{
    if (m_newMapUnsaved)
        return true;
    if (m_view && (m_view->EditModified || m_view->Sketches.Revision() != m_savedSketchRevision))
        return true;
    return MapStateText() != m_savedState;
}

bool CMainFrame::SaveModified()
{
    if (!MapChanged())
        return true;
    const QString name = m_mapPath.isEmpty() ? QStringLiteral("無題") : QFileInfo(m_mapPath).fileName();
    // Enter keeps the map as it is: neither a save nor the loss of the changes.
    const int answer = platform::MessageBox(QStringLiteral("「%1」への変更を保存しますか？").arg(name), {},
                                            MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3, this);
    if (answer == IDNO)
        return true;
    if (answer != IDYES)
        return false;
    if (m_view && m_view->EditModified)
        m_view->OnCmdMsg(kSaveEditedLayer);
    QString path = m_mapPath;
    if (path.isEmpty()) {
        const std::optional<QString> chosen = ChooseWorkFile(false);
        if (!chosen)
            return false;
        path = *chosen;
    }
    return WriteWorkFile(path);
}

void CMainFrame::AddRecentFile(const QString& path)
{
    m_recentFiles.Add(path);
    m_recentFiles.WriteList();
    m_recentFiles.UpdateMenu(*m_commands, kRecentFileFirst, QString::fromUtf8("最近使ったファイル"));
}

void CMainFrame::ShowDefinedLayerName()
{
    const CImageObj* defined = m_legend->DefinedLayer();
    const QString name = defined ? QString::fromStdString(defined->Name) : QString();
    // Without a defined layer the button keeps the label it starts with, not
    // a blank face.
    m_definedButton->setText(defined ? name : QStringLiteral("定義済みレイヤー選択"));
    m_statusBar->SetPaneText(m_statusBar->CommandToIndex(ID_INDICATOR_DEFINED_LAYER), name);
}
