#pragma once
// The icon-file page of the point symbol dialog (template 159): every .ico
// file of a folder listed with a small picture, or one .ico file, or the icon
// groups of a program file; one image of the chosen file picked by its size
// and depth, and a pixel offset.
//
// The host fills the public values, creates the page and calls Apply when OK
// is pressed on it. For a program file the page hands back the position of
// the group (IconGroupIndex) and the position of the image within it
// (IconPointID), so the layer draws the image that was chosen. Files that do
// not load are left out silently.

#include "platform/desktop/template_dialog.h"
#include "viewer/style/symbols/group_icon.h"

#include <QStringList>

#include <memory>
#include <vector>

class StyleSampleBox;
class SymbolListView;

class CIconLayerDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CIconLayerDlg(QWidget* parent = nullptr);

    QStringList Files;
    int IconFileIndex = -1;
    int IconPointID = -1;
    int IconGroupIndex = 0;
    int IconOffsetX = 0;
    int IconOffsetY = 0;
    QString IconPath;
    QString IconFileName;
    std::vector<std::unique_ptr<CGroupIcon>> Groups;
    int CurrentGroup = -1;

    void Apply();
    void SelectItem(int index);
    // What a folder chosen with the browse button does.
    void BrowseTo(const QString& folder);
    StyleSampleBox* Sample() const { return m_sample; }

protected:
    bool OnInitDialog() override;

private:
    void AddFile(const QString& path);
    void LoadFolder(const QString& folder);
    void FillList();
    void ShowGroup();
    void ResizeSample();
    void Reset();

    SymbolListView* m_list = nullptr;
    StyleSampleBox* m_sample = nullptr;
    QList<QPixmap> m_smallImages;
};
