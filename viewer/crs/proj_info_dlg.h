#pragma once
// Shows the Japanese description of a coordinate system (see
// crs_description.h): the opener sets the EPSG code, the name (for a system
// without a code, code below 2000) and the PROJ.4 text before DoModal.

#include "platform/desktop/template_dialog.h"
#include "viewer/crs/crs_description.h"

#include <string>

class CProjInfoDlg : public platform::TemplateDialog {
public:
    explicit CProjInfoDlg(QWidget* parent = nullptr, DescriptionBuild build = DescriptionBuild::Chartwise);

    int EPSG = 0;
    std::string CrsName;
    std::string Proj4;

    static constexpr int kListId = 1000;

protected:
    bool OnInitDialog() override;

private:
    DescriptionBuild build_;
};
