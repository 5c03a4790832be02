#pragma once
// Dialog template 175, the layer display-settings dialog, and the ids of its
// controls.

#include "platform/desktop/dialog_template.h"

inline constexpr int IDD_LAYER_SETUP = 175;

inline constexpr int IDC_LAYER_TYPE = 1091;        // type name
inline constexpr int IDC_LAYER_NUMBER = 1092;      // layer number
inline constexpr int IDC_FILE_LABEL = 1108;        // "ファイル名：" or "ファイルパス："
inline constexpr int IDC_FILE_PATH = 1093;         // multi-line, read-only
inline constexpr int IDC_ALIAS_LABEL = 1107;
inline constexpr int IDC_ALIAS = 1085;             // legend name
inline constexpr int IDC_VISIBLE = 1090;
inline constexpr int IDC_OBJECT_MIN_LABEL = 1054;
inline constexpr int IDC_OBJECT_MIN = 1100;        // read-only
inline constexpr int IDC_DATA_RECT = 1106;         // check box in place of the object minimum
inline constexpr int IDC_OBJECT_MIN_UNIT = 1055;
inline constexpr int IDC_MESH_PIXELS = 1088;       // read-only
inline constexpr int IDC_MESH_UNIT = 1056;
inline constexpr int IDC_MIN_SCALE = 1086;
inline constexpr int IDC_MAX_SCALE = 1087;

const platform::DialogTemplate& LayerSetupTemplate();
