#pragma once
// Context menus given as menu tables: shown at a global point, owned by a
// window, each item enabled as the caller's predicate says. The chosen
// command is returned, not run, so the caller routes it.

#include "platform/desktop/command_ids.h"

#include <functional>
#include <span>

class QPoint;
class QWidget;

// The command chosen from the popup of `entries` (depth 0 rows), 0 when the
// menu was closed without a choice.
UINT TrackCommandMenu(std::span<const platform::MenuEntry> entries, const QPoint& global, QWidget* owner,
                      const std::function<bool(UINT)>& enabled);
