#pragma once
// Menu, toolbar and accelerator tables 128 of Chartwise's main frame.
#include "platform/command_ids.h"

#include <span>

namespace chartwise {

std::span<const platform::MenuEntry> MainMenu();
std::span<const UINT> MainToolBar();
std::span<const platform::Accelerator> MainAccelerators();

} // namespace chartwise
