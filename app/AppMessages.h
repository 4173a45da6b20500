// Messages, timers and notification codes the main dialog, its progress window, the preview and
// the index copy thread exchange.
#pragma once

#include "engine/windowsmedia/RecompressMessages.h"  // the index copy's progress and end
#include "platform/win/messages.h"                   // WM_APP
#include "platform/win/types.h"

inline constexpr UINT WM_GRAPH_EVENT = 0x0B79;            // the run's graph has events
inline constexpr UINT WM_PROGRESS_CANCEL = 0x09DF;        // Cancel in the progress window
inline constexpr UINT WM_PAINT_HOST_BACKGROUND = 0x09DE;  // the preview asks its host to paint
inline constexpr UINT WM_SCISSEL_IGNORED = 0x0B09;        // answered with 0
inline constexpr UINT WM_STOP_SIGNAL = WM_APP + 1;        // the system asks the program to end

inline constexpr UINT_PTR IDT_SPLIT_PROGRESS = 121;
inline constexpr UINT SPLIT_PROGRESS_INTERVAL = 1000;  // milliseconds
