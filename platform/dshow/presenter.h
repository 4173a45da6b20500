// The narrow seam between the Video Renderer and whatever shows its frames. The window layer
// installs a factory; without one the renderer is headless (frames are consumed at the clock and
// the last one is kept for GetCurrentImage).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/win/types.h"

struct VideoFrameView {
  LONG width;
  LONG height;       // always positive
  WORD bitCount;     // 24 or 32 (B, G, R[, X] order)
  LONG stride;       // bytes from one row to the next in memory
  bool bottomUp;     // the first row in memory is the bottom one
  const BYTE* bits;  // valid only during Present
};

struct VideoWindowState {
  HWND owner = nullptr;
  LONG style = 0;
  LONG left = 0, top = 0, width = 0, height = 0;
  bool visible = true;
  bool foreground = false;
  std::wstring caption;
  // The part of the picture shown (picture pixels, top row first) and where in the window it goes
  // (client pixels). Empty: the whole picture, the whole client area.
  RECT source{};
  RECT dest{};
};

class IVideoPresenter {
 public:
  virtual ~IVideoPresenter() = default;
  // Called on the control thread whenever a window property changes.
  virtual void UpdateWindow(const VideoWindowState& state) = 0;
  // Called on a streaming thread at each frame's presentation time.
  virtual void Present(const VideoFrameView& frame) = 0;
};

using VideoPresenterFactory = std::function<std::unique_ptr<IVideoPresenter>()>;
// Installs (or, with an empty function, removes) the factory used by Video Renderers made later.
void SetVideoPresenterFactory(VideoPresenterFactory factory);
std::unique_ptr<IVideoPresenter> CreateVideoPresenter();
