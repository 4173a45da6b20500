// What the preview tests and the preview demo share: a stand-in for the resource library's
// preview template and bitmaps, and a skinned host window that paints the preview's background.
#pragma once

#include "app/DlgVideoPreview.h"
#include "controls/BitmapDialog.h"

enum : UINT { IDD_PREVIEW_TEST_HOST = 720, IDB_PREVIEW_TEST_SKIN = 721 };

// The colour of the test skin at a point of the host's client area (a gradient, so that a copy
// taken from the wrong place shows).
COLORREF PreviewTestSkinColour(int x, int y);
// Registers the host template and skin, and the preview's template and bitmaps unless the
// resource library already provides them.
void RegisterPreviewTestResources();

// A skinned host that places the preview where the main window does (15, 36, 260 x 250).
class CPreviewTestHost : public CBitmapDialog {
 public:
  // The preview is the caller's (tests pass a derived one).
  explicit CPreviewTestHost(CDlgVideoPreview* preview) : CBitmapDialog(IDD_PREVIEW_TEST_HOST), m_preview(*preview) {}
  CDlgVideoPreview& Preview() { return m_preview; }
  // Creates host and preview and shows both.
  BOOL CreateWithPreview();

 protected:
  BOOL OnInitDialog() override;
  LRESULT OnPaintHostBackground(WPARAM wParam, LPARAM lParam);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

  CDlgVideoPreview& m_preview;
};
