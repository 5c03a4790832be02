// The "Layers" section of the map work file.
#include "viewer/legend/legend_view.h"

#include "platform/desktop/message_box.h"
#include "platform/system/number_text.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/layer/image_obj.h"
#include "viewer/layer/kept_layer.h"
#include "viewer/layer/work_file_context.h"
#include "viewer/legend/legend_host.h"
#include "viewer/panes/prog_status_bar.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QSlider>

#include <functional>

namespace {

constexpr int kSerialGpsCode = 156;

// Two background layers were once stored under other names.
std::string CurrentDefinedLayerName(const std::string& name)
{
    if (name == "メッシュ索引図")
        return "日本索引図";
    if (name == "ETOPO1索引図")
        return "世界索引図";
    return name;
}

// Mesh-tiled and tiled layers open their files per cell while drawing.
bool IsMeshLayerCode(int code)
{
    return (code >= 106 && code <= 109) || (code >= 221 && code <= 223) || code == 231 || code == 241;
}

QString FileMessage(const std::string& file, const char* reason)
{
    return QStringLiteral("「%1」%2").arg(QString::fromStdString(file), QString::fromUtf8(reason));
}

QString UnknownDefinedLayerMessage(const std::string& name)
{
    return QString::asprintf("%s %s %s \r\n %s \r\n %s \r\n %s", "マップファイルXMLの定義レイヤー名", name.c_str(),
                             "が変更されます。", "「メッシュ索引図」->「日本索引図」", "「ETOPO1索引図」->「世界索引図」",
                             "名前定義を変更ください。");
}

// One message for each group of layers, the files one a line.
QString ListMessage(const QString& heading, const std::vector<std::string>& files)
{
    QString text = heading;
    for (const std::string& file : files)
        text += QStringLiteral("\n") + QString::fromStdString(file);
    return text;
}

// The element a layer has just appended, or null when it appended none.
CXmlNode LastLayerElement(CXmlNode layers, std::size_t countBefore)
{
    const std::vector<CXmlNode> children = layers.Children();
    if (children.size() <= countBefore)
        return {};
    return children.back();
}

} // namespace

void CLegendView::WriteLayersXml(CXml* document, CXmlNode parent)
{
    if (!document || parent.IsNull())
        throw XmlElementMissing("Layers");
    const int count = topLevelItemCount();
    CXmlNode layers = parent.AppendElement("Layers");
    layers.AppendTextElement("LayerNums", std::to_string(count));
    for (int i = count - 1; i >= 0; --i) {
        CBaseObj* layer = LayerOf(topLevelItem(i));
        if (!layer)
            continue;
        const std::size_t before = layers.Children().size();
        layer->WriteXml(document, layers);
        // A data path read as a relative text is stored as that text again.
        const CXmlNode element = LastLayerElement(layers, before);
        for (const char* key : {"FileName", "SavePath"}) {
            CXmlNode path = element.Child(key);
            if (path.IsNull())
                continue;
            const std::string text = path.Text();
            const std::string stored = WorkFileContext::StoredPath(text);
            if (stored != text)
                path.SetText(stored);
        }
    }
}

void CLegendView::ReadLayersXml(const std::vector<CXmlNode>& nodes, QStringList* notices)
{
    CProgStatusBar* status = m_host ? m_host->StatusBar() : nullptr;
    QProgressBar* progress = status ? status->GetProgressCtrl() : nullptr;
    auto setProgress = [progress](int value) {
        if (progress)
            progress->setValue(value);
    };
    // The bar is left clean however the section ends.
    struct Reset {
        std::function<void()> run;
        ~Reset() { run(); }
    } reset {[this, setProgress] {
        ShowPaneText(QString());
        setProgress(0);
    }};

    setProgress(0);
    // The messages wait for the end of the section, and with `notices` for
    // the caller: a box's event loop would lay the map out before it is read.
    QStringList told;
    std::vector<std::string> unshown; // kept: files this system cannot decode
    std::vector<std::string> unopened; // kept: files that did not open
    struct Tell {
        QStringList* told;
        std::vector<std::string>* unshown;
        std::vector<std::string>* unopened;
        QStringList* notices;
        ~Tell()
        {
            if (!unshown->empty())
                told->push_back(ListMessage(
                    QStringLiteral("次のファイルはこのシステムで表示できません。レイヤーは保存時にそのまま残ります。"), *unshown));
            if (!unopened->empty())
                told->push_back(ListMessage(
                    QStringLiteral("次のレイヤーのファイルが開けませんでした。レイヤーは保存時にそのまま残ります。"), *unopened));
            if (notices) {
                *notices += *told;
                return;
            }
            for (const QString& text : *told)
                platform::AfxMessageBox(text);
        }
    } tell {&told, &unshown, &unopened, notices};
    // A layer that cannot be used here stays in the legend as its element.
    const auto keep = [this](CXmlNode node) {
        auto kept = std::make_unique<CKeptLayer>();
        kept->ReadXml(node);
        InsertLayerAtTop(std::move(kept));
    };
    const int n = static_cast<int>(nodes.size());
    for (int i = 0; i < n; ++i) {
        const CXmlNode node = nodes[static_cast<std::size_t>(i)];
        const int code = platform::LeadingInteger(node.RequiredChildText("Index"));
        const std::string name = CurrentDefinedLayerName(node.RequiredChildText("Name"));
        ShowPaneText(QString::fromStdString(name));
        if (n > 1)
            setProgress(i * 100 / (n - 1));

        if (code < 99) {
            const int level = platform::LeadingInteger(node.RequiredChildText("Range"));
            const int index = DefinedLayerIndexOf(name);
            if (index < 0) {
                told.push_back(UnknownDefinedLayerMessage(name));
                keep(node);
                continue;
            }
            std::unique_ptr<CImageObj> created = CreateDefinedLayer(index, level);
            if (!created) {
                told.push_back(FileMessage(name, "の定義レイヤーはこのシステムで表示できません。"));
                keep(node);
                continue;
            }
            CImageObj* layer = created.get();
            layer->ReadXml(node);
            layer->LayerKind = 99;
            InsertLayerAtTop(std::move(created));
            m_defined = layer;
            if (CDrawCtrl* view = m_host ? m_host->MapView() : nullptr)
                layer->AttachView(view);
            if (QSlider* slider = m_host ? m_host->LevelSlider() : nullptr) {
                slider->setEnabled(true);
                slider->setValue(1);
                slider->setRange(1, layer->GetLevelCount());
                slider->setValue(level);
                slider->repaint();
            }
            continue;
        }

        const std::string fileName = node.RequiredChildText("FileName");
        ShowPaneText(QString::fromStdString(fileName));
        // The serial GPS layer's text names no file; a tiled layer is known
        // by its root folder.
        const std::string checked = LayerPathToCheck(code, node);
        if (code != kSerialGpsCode) {
            const std::string path = WorkFileContext::ResolvePath(checked);
            if (path.empty() || !QFileInfo::exists(QString::fromStdString(path))) {
                told.push_back(FileMessage(checked, "がありません。XMLのファイル保存先を確認ください。"));
                keep(node);
                continue;
            }
        }
        const bool mesh = IsMeshLayerCode(code);
        const int meshLevel = mesh ? platform::LeadingInteger(node.RequiredChildText("Meshu")) : 0;
        std::unique_ptr<CBaseObj> layer = Factory().CreateFileLayer(code, meshLevel);
        if (!layer) {
            told.push_back(FileMessage(fileName, "が読めません。<Index>番号が間違います。"));
            keep(node);
            continue;
        }
        layer->ReadXml(node);
        const std::string path = code == kSerialGpsCode ? fileName : WorkFileContext::ResolvePath(fileName);
        if (mesh) {
            // They find their files from these while drawing.
            if (layer->FileName == fileName)
                layer->FileName = path;
            const std::string savePath = node.ChildText("SavePath");
            if (!savePath.empty() && layer->SavePath == savePath)
                layer->SavePath = WorkFileContext::ResolvePath(savePath);
            if (layer->CannotBeShown())
                unshown.push_back(checked);
            InsertLayerAtTop(std::move(layer));
        } else if (layer->Open(path)) {
            InsertLayerAtTop(std::move(layer));
        } else if (layer->CannotBeShown()) {
            // Dropping it would lose it from the map at the next save.
            unshown.push_back(fileName);
            InsertLayerAtTop(std::move(layer));
        } else {
            unopened.push_back(layer->OpenFailureText.empty() ? fileName
                                                                : fileName + "（" + layer->OpenFailureText + "）");
            keep(node);
        }
    }
}
