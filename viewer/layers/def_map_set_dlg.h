#pragma once
// CDefMapSetDlg: dialog 184 "定義済みレイヤー設定", the editor of one defined
// layer's section of the map ini: its data folder, file type, image size and
// start centre (chosen from the city list "csv/JapanCity.csv" beside the
// program). The layers read the section when they are next created.
//
// OK refuses, with a message, a missing folder, file type or centre, then a
// missing layer or map ini; a key that cannot be written is named with its
// file and the dialog stays open. Choosing another map ini switches the
// dialog to it and makes its folder the map-data folder.

#include "platform/desktop/template_dialog.h"
#include "viewer/layer/ini_file.h"

#include <string>

inline constexpr int IDD_DEF_MAP_SET = 184;
inline constexpr int IDC_DMS_INI = 1169;
inline constexpr int IDC_DMS_INI_BUTTON = 1157;
inline constexpr int IDC_DMS_LAYER = 1168;
inline constexpr int IDC_DMS_LAYER_BUTTON = 1156;
inline constexpr int IDC_DMS_FOLDER = 1167;
inline constexpr int IDC_DMS_FOLDER_BUTTON = 1155;
inline constexpr int IDC_DMS_CITIES = 1194;
inline constexpr int IDC_DMS_INFO = 1192;

class CDefMapSetDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    explicit CDefMapSetDlg(QWidget* parent = nullptr);

    // The layer as the selection dialog gives it (also what tests choose).
    void ChooseLayer(int index, const std::string& name);
    // A folder as the browser gives it.
    void ChooseFolder(const std::string& folder);
    void ChooseMapIni(const std::string& path);
    void ChooseCity(int row);

    // The first file of a tile cache, following the first entry down.
    static std::string FindFirstCachedFile(const std::string& folder);
    // The last image found in the folder tree.
    static std::string FindSampleImage(const std::string& folder);

    CIniFile MapIni;
    int ChosenIndex = -1;
    std::string Section;
    std::string CurrentSavePath;
    std::string CurrentFileType;
    double CurrentX = -1;
    double CurrentY = -1;
    int CurrentCentreGiven = 0;
    int CurrentWidth = -1;
    int CurrentHeight = -1;
    std::string NewSavePath;
    std::string NewFileType;
    int NewWidth = -1;
    int NewHeight = -1;
    double NewX = -1;
    double NewY = -1;
    std::string SamplePath;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnChooseMapIni();
    void OnChooseLayer();
    void OnChooseFolder();
    void LoadLayerSection();
    void RefreshInfo();
    void ProbeImageSize(const std::string& path);
    void TakeSample();
    void ReadCities();
    void Tell(const QString& text);
};

// Runs the dialog modally over `owner`.
void EditDefinedLayerSettings(QWidget* owner);
