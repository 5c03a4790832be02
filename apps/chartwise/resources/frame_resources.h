#pragma once
// Menu, toolbar and accelerator tables 128 of Chartwise's main frame, the
// pictures of their commands and the legend's icon strip (bitmap 138).
#include "platform/desktop/command_ids.h"

#include <QIcon>
#include <QImage>

#include <span>

namespace chartwise {

std::span<const platform::MenuEntry> MainMenu();
std::span<const UINT> MainToolBar();
std::span<const platform::Accelerator> MainAccelerators();

// The picture of a command, drawn for any size (16 x 16 on the toolbar, 32 x
// 32 on high-density screens); a null icon for a command without one.
QIcon CommandPicture(UINT id);
// The commands that have a picture: every toolbar button among them.
std::span<const UINT> PicturedCommands();
// The 21 cells of 16 x 16 that the legend's image list is cut from, on a
// transparent ground.
QImage LegendIconStrip();

} // namespace chartwise
