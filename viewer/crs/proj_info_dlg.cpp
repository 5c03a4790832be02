/*
 * Fills its list box once, while the dialog opens, from the public fields and the build kind given
 * at construction, so a field changed later no longer shows.
 */
#include "viewer/crs/proj_info_dlg.h"

namespace {

using platform::ControlKind;

constexpr platform::DialogControl kControls[] = {
    {CProjInfoDlg::kListId, ControlKind::ListBox, "", 7, 7, 300, 200},
    {IDOK, ControlKind::DefPushButton, "OK", 257, 213, 50, 14},
};

constexpr platform::DialogTemplate kTemplate{103, "地理座標系/投影座標系の詳細", 314, 234, "MS UI Gothic", 9,
                                             kControls};

} // namespace

CProjInfoDlg::CProjInfoDlg(QWidget* parent, DescriptionBuild build)
    : platform::TemplateDialog(kTemplate, parent), build_(build)
{
}

bool CProjInfoDlg::OnInitDialog()
{
    // An empty Proj4 arrives as an empty text, never as a null pointer.
    DescribeCoordinateSystem(ListBox(kListId), EPSG, CrsName, Proj4.c_str(), build_);
    return true;
}
