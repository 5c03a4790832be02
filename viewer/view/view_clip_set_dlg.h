#pragma once
// The settings of the batch mesh-image save (dialog 192): a polygon Shape
// file, an output folder and the fields of its table that name a first and
// a second sub-folder and each output file. The example line shows the
// path of the first record. The dialog checks nothing; the batch command
// refuses incomplete settings. User-interface thread only.

#include "platform/desktop/template_dialog.h"
#include "viewer/view/mesh_image_batch.h"

#include <functional>
#include <optional>
#include <string>

class CViewClipSetDlg : public platform::TemplateDialog {
public:
    static constexpr int kShapeEditId = 1183;
    static constexpr int kShapeButtonId = 1184;
    static constexpr int kUseFolder1Id = 1185;
    static constexpr int kFolderEditId = 1186;
    static constexpr int kFolderButtonId = 1187;
    static constexpr int kNameListId = 1188;
    static constexpr int kFolderList1Id = 1189;
    static constexpr int kExampleId = 1190;
    static constexpr int kFolderList2Id = 1191;
    static constexpr int kUseFolder2Id = 1192;

    explicit CViewClipSetDlg(QWidget* parent = nullptr);

    std::string ShapeFilePath;
    std::string OutputFolder;
    int FolderFieldIndex1 = -1;
    std::string FolderFieldName1;
    int UseFolderField1 = 1;
    int FolderFieldIndex2 = -1;
    std::string FolderFieldName2;
    int UseFolderField2 = 1;
    int NameFieldIndex = -1;
    std::string NameFieldName;

    // The pickers; tests replace them. Nullopt when cancelled.
    std::function<std::optional<std::string>(const std::string& current)> ChooseShapeFile;
    std::function<std::optional<std::string>(const std::string& start)> ChooseFolder;

    void OnShapeButton();
    void OnFolderButton();
    // The example of the first record as static 1190 shows it.
    void RefreshExample();

    // What the batch command takes.
    ViewClipSettings Settings() const;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void LoadFields();
    std::string ValueOfFirstRecord(int field) const;
};

