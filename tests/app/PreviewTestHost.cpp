/*
 * Builds in memory the templates and bitmaps a video preview needs, plus a gradient-skinned host
 * dialog that holds one. RegisterPreviewTestResources must run before CPreviewTestHost is created,
 * because the host's template and skin come from it. Creating the host runs OnInitDialog, which
 * loads the skin and creates the caller's preview as a child at 15, 36. OnDestroy removes that
 * child before the host goes.
 */
#include "tests/app/PreviewTestHost.h"

#include <QPainter>

#include "platform/user/dialog.h"

// Red cycles through 40..239 across x and green through 60..209 down y, while blue stays fixed.
// For example, (210, 5) gives RGB(50, 65, 140).
COLORREF PreviewTestSkinColour(int x, int y) { return RGB(40 + x % 200, 60 + y % 150, 140); }

namespace {

QImage SkinImage(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      COLORREF c = PreviewTestSkinColour(x, y);
      image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
  return image;
}

// A 27 x 20 button picture: a glyph of the given colour; the shared mask decides what shows.
QImage ButtonImage(QRgb colour) {
  QImage image(27, 20, QImage::Format_RGB32);
  image.fill(qRgb(255, 255, 255));
  QPainter p(&image);
  // The picture is white outside the rectangle at 4, 3 (19 x 14), which is the same rectangle the
  // mask paints black, so the glyph fills exactly the masked area.
  p.fillRect(QRect(4, 3, 19, 14), QColor::fromRgb(colour));
  return image;
}

void RegisterPreviewTemplate(HINSTANCE module) {
  user::DialogTemplate t;
  t.style = WS_CHILD | DS_SETFONT | DS_CONTROL;
  t.cx = 173;
  t.cy = 154;
  auto add = [&](const char* cls, int id, DWORD style) {
    // Every control gets WS_VISIBLE and the same 18 x 12 size at the origin.
    t.items.push_back({style | WS_VISIBLE, 0, 0, 0, 18, 12, id, cls, ""});
  };
  for (int id : {IDC_PREVIEW_PLAY, IDC_PREVIEW_PAUSE, IDC_PREVIEW_STOP, IDC_PREVIEW_NEXT_FRAME, IDC_PREVIEW_PREV_FRAME,
                 IDC_PREVIEW_MARK_CHAPTER})
    add("Button", id, BS_PUSHBUTTON | WS_TABSTOP);
  add("msctls_trackbar32", IDC_PREVIEW_POSITION, TBS_HORZ | TBS_NOTICKS | TBS_ENABLESELRANGE | WS_TABSTOP);
  add("Static", IDC_PREVIEW_TIME, SS_LEFT);
  user::RegisterDialogResource(module, IDD_VIDEO_PREVIEW, t);
}

void RegisterPreviewBitmaps(HINSTANCE module) {
  QImage mask(27, 20, QImage::Format_RGB32);
  mask.fill(qRgb(255, 255, 255));
  QPainter(&mask).fillRect(QRect(4, 3, 19, 14), Qt::black);
  user::RegisterBitmapResource(module, IDB_PREVIEW_MASK, mask);
  // Active, normal and disabled pictures of each button: red, green and grey glyphs.
  const UINT active[] = {204, 210, 201, 207, 211, 215};
  const UINT normal[] = {205, 202, 200, 208, 213, 214};
  const UINT disabled[] = {206, 203, 199, 209, 212, 216};
  // The three arrays run in parallel: index i holds the three states of one button, each
  // registered as its own bitmap.
  for (int i = 0; i < 6; ++i) {
    user::RegisterBitmapResource(module, active[i], ButtonImage(qRgb(220, 30, 30)));
    user::RegisterBitmapResource(module, normal[i], ButtonImage(qRgb(30, 200, 30)));
    user::RegisterBitmapResource(module, disabled[i], ButtonImage(qRgb(128, 128, 128)));
  }
  QImage marker(9, 9, QImage::Format_RGB32);
  marker.fill(qRgb(255, 255, 255));
  QPainter(&marker).fillRect(QRect(2, 2, 5, 5), Qt::yellow);
  user::RegisterBitmapResource(module, IDB_RANGE_START, marker);
  user::RegisterBitmapResource(module, IDB_RANGE_STOP, marker);
}

}  // namespace

void RegisterPreviewTestResources() {
  HINSTANCE module = AfxGetResourceHandle();
  // These are checked against the resource module, so a template or bitmaps already there are
  // kept. The host's own resources below go to the instance and are registered on every call.
  if (!user::FindDialogResource(module, MAKEINTRESOURCE(IDD_VIDEO_PREVIEW))) RegisterPreviewTemplate(module);
  if (!user::FindBitmapResource(module, MAKEINTRESOURCE(IDB_PREVIEW_MASK))) RegisterPreviewBitmaps(module);

  user::DialogTemplate host;
  host.style = WS_POPUP | DS_SETFONT;
  host.cx = 194;  // 291 x 309 pixels: room for the preview at 15, 36
  host.cy = 190;
  host.title = "Scissel preview";
  user::RegisterDialogResource(AfxGetInstanceHandle(), IDD_PREVIEW_TEST_HOST, host);
  user::RegisterBitmapResource(AfxGetInstanceHandle(), IDB_PREVIEW_TEST_SKIN, SkinImage(291, 309));
}

BEGIN_MESSAGE_MAP(CPreviewTestHost, CBitmapDialog)
ON_MESSAGE(WM_PAINT_HOST_BACKGROUND, OnPaintHostBackground)
ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CPreviewTestHost::CreateWithPreview() {
  if (!Create(IDD_PREVIEW_TEST_HOST)) return FALSE;
  MoveWindow(100, 100, 291, 309, TRUE);
  ShowWindow(SW_SHOW);
  // OnInitDialog returns TRUE even when the preview fails to create, so success is read from the
  // preview's window handle.
  return m_preview.m_hWnd != NULL;
}

BOOL CPreviewTestHost::OnInitDialog() {
  CBitmapDialog::OnInitDialog();
  LoadBackgroundBitmap(IDB_PREVIEW_TEST_SKIN);
  if (!m_preview.Create(IDD_VIDEO_PREVIEW, this)) return TRUE;
  m_preview.ShowWindow(SW_SHOW);
  m_preview.MoveWindow(15, 36, 260, 250, TRUE);
  m_preview.SetVideoHost(m_hWnd);
  return TRUE;
}

LRESULT CPreviewTestHost::OnPaintHostBackground(WPARAM wParam, LPARAM) {
  // wParam carries a device context, and the host paints its bitmap background into it through its
  // own erase handler.
  return OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
}

void CPreviewTestHost::OnDestroy() {
  // Only the window is destroyed, because the preview object belongs to the caller. The check
  // skips a preview that was never created.
  if (m_preview.m_hWnd) m_preview.DestroyWindow();
  CBitmapDialog::OnDestroy();
}
