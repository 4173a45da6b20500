// Helpers of the preview tests: the runtime, a preview with test seams, waiting while the window
// queue is pumped, and reading the frame index the video window shows.
#pragma once

#include <QApplication>
#include <QImage>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/DlgVideoPreview.h"
#include "platform/user/hooks.h"

namespace preview_test {

QApplication& App();
// Registers the streaming runtime, the filter kit, the window presenter and the test resources.
bool RuntimeReady();

// Pumps the window queue until `done` holds or `ms` pass; returns whether it held.
bool PumpUntil(const std::function<bool()>& done, int ms = 5000);
void PumpFor(int ms);

// The index painted in a picture taken from the screen (32-bit), or -1.
int FrameIndexIn(const QImage& picture);
// The index painted in the frame the preview's video window shows, or -1.
int ShownFrameIndex(CDlgVideoPreview& preview);
// Threads of this process but the toolkit's pool (to see that a closed graph leaves none behind).
int ThreadCount();
// The names of the process's threads, for a message that says which thread outlived its graph.
std::string ThreadNames();

}  // namespace preview_test

// A preview with seams: a render step that fails or runs code inside the open, and the graph.
class CTestPreview : public CDlgVideoPreview {
 public:
  std::function<void(CTestPreview&)> duringRender;
  int failRenders = 0;
  IGraphBuilder2* Graph() { return m_pGraph; }
  IMediaSeeking* Seeking() { return m_pMS; }
  void SendCommand(UINT id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

 protected:
  HRESULT RenderMediaFile(OpenMediaData* pOMD) override {
    if (failRenders > 0) {
      --failRenders;
      return E_FAIL;
    }
    HRESULT hr = CDlgVideoPreview::RenderMediaFile(pOMD);
    if (duringRender) duringRender(*this);
    return hr;
  }
};
