/*
 * Fixes the command numbers that the frame's handlers and the resource tables share, and declares
 * the accessors for those tables. The references and spans returned refer to static data that the
 * caller must not free.
 */
#pragma once
// Tablewright's resources: the field definition and series data dialogs,
// the menu, the accelerators and the command prompts.

#include "platform/desktop/command_ids.h"
#include "platform/desktop/dialog_template.h"

#include <span>

namespace tablewright {

inline constexpr UINT ID_FILE_NEW = 57600;
inline constexpr UINT ID_FILE_OPEN = 57601;
inline constexpr UINT ID_FILE_SAVE = 57603;
inline constexpr UINT ID_FILE_SAVE_AS = 57604;
inline constexpr UINT ID_FILE_PRINT_SETUP = 57606;
inline constexpr UINT ID_FILE_PRINT = 57607;
inline constexpr UINT ID_FILE_PRINT_PREVIEW = 57609;
// First and last bound one unbroken range: 57619 - 57616 + 1 = 4 slots. The frame subtracts the
// first number to get a list index, so no other command may use a number between them.
inline constexpr UINT ID_FILE_MRU_FIRST = 57616;
inline constexpr UINT ID_FILE_MRU_LAST = 57619;
inline constexpr UINT ID_EDIT_UNDO = 57643;
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_APP_EXIT = 57665;
inline constexpr UINT ID_NEXT_PANE = 57680;
inline constexpr UINT ID_PREV_PANE = 57681;
inline constexpr UINT ID_VIEW_STATUS_BAR = 59393;
inline constexpr UINT ID_LOAD_GRIDS = 32772;
inline constexpr UINT ID_FIELD_EDIT = 32778;
inline constexpr UINT ID_SERIES_DATA = 32785;

const platform::DialogTemplate& FieldSetupTemplate();
const platform::DialogTemplate& AddDataTemplate();
std::span<const platform::MenuEntry> MainMenu();
std::span<const platform::Accelerator> MainAccelerators();
std::span<const platform::CommandPrompt> CommandPrompts();

} // namespace tablewright
