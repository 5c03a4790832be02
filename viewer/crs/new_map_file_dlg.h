#pragma once
// The new-map dialog "マップ新規作成": the user chooses the map's base file
// (Shape, TIFF/GeoTIFF, JPEG 2000; ECW and MrSID are refused as unreadable
// here), the dialog shows its facts and the coordinate system detected for
// it, and the user may take another candidate EPSG code or pick any system
// with the picker. OK checks the file first and then the system; a file
// without projection information may go on in plain coordinates after a
// question. After IDOK the frame reads Facts (see new_map_detection.h).

#include "platform/desktop/template_dialog.h"
#include "viewer/crs/new_map_detection.h"

#include <string>

class CNewMapFileDlg : public platform::TemplateDialog {
public:
    explicit CNewMapFileDlg(QWidget* parent = nullptr);

    NewMapFileFacts Facts;

    // What "..." does once its file dialog has given a path.
    void ChooseBaseFile(const std::string& path);

    static constexpr int kFileNameId = 1185;
    static constexpr int kBrowseFileId = 1187;
    static constexpr int kCandidatesId = 1184;
    static constexpr int kPickCrsId = 1186;
    static constexpr int kInfoListId = 1166;
    static constexpr int kProj4Id = 1171;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnBrowseFile();
    void OnPickCrs();
    void OnSelchangeCandidate(int index);
    void FillInfoList();
    void ClearShownFile();

    CandidateBox candidates_;
};
