/*
 * Creates a toolbar common control and fills it from a toolbar resource. LoadToolBar finds the
 * button layout, loads the matching bitmap strip into an image list that the object owns, and adds
 * one button per command, with command 0 becoming a separator. The object destroys its window and
 * then its image list when it goes away.
 */
#include "platform/mfc/toolbar.h"

#include "platform/mfc/app.h"

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

CToolBar::~CToolBar() {
  // The window goes first because the control still refers to m_images until it is destroyed.
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  if (m_images) ImageList_Destroy(m_images);
}

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) { return CreateEx(parent, 0, style, CRect(0, 0, 0, 0), id); }

BOOL CToolBar::CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, CRect, UINT id) {
  // Bar alignment bits are the class library's own; the window keeps the control's styles.
  DWORD windowStyle = (style & (WS_CHILD | WS_VISIBLE | WS_DISABLED)) | ctrlStyle | WS_CHILD;
  // The borders rectangle is ignored and the window always starts at 100 by 26 pixels.
  return CWnd::CreateEx(0, TOOLBARCLASSNAME, nullptr, windowStyle, CRect(0, 0, 100, 26), parent, id);
}

BOOL CToolBar::LoadToolBar(UINT id) {
  HINSTANCE module = AfxGetResourceHandle();
  const user::ToolbarTemplate* t = user::FindToolbarResource(module, id);
  if (!t) {
    module = AfxGetInstanceHandle();
    t = user::FindToolbarResource(module, id);
  }
  // Fails before loading anything if no template exists in either module or the window has not
  // been created.
  if (!t || !m_hWnd) return FALSE;
  // The bitmap comes from the same module where the template was found.
  HBITMAP strip = ::LoadBitmap(module, MAKEINTRESOURCE(id));
  if (!strip) return FALSE;
  HIMAGELIST images = ImageList_Create(t->cx, t->cy, ILC_MASK | ILC_COLOR24, 0, 4);
  int added = ImageList_AddMasked(images, strip, RGB(192, 192, 192));
  ::DeleteObject(strip);
  if (added < 0) {
    ImageList_Destroy(images);
    return FALSE;
  }
  std::vector<TBBUTTON> buttons;
  int image = 0;
  for (UINT command : t->commands) {
    TBBUTTON b{};
    b.idCommand = static_cast<int>(command);
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = command ? BTNS_BUTTON : BTNS_SEP;
    // Only real commands use up image slots. For commands {A, 0, B} the images are 0, -1
    // (separator) and 1.
    b.iBitmap = command ? image++ : -1;
    buttons.push_back(b);
  }
  SendMessage(TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON));
  SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(t->cx, t->cy));
  SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
  SendMessage(TB_ADDBUTTONS, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
  // The previous image list is freed only after the control has been given the new one.
  if (m_images) ImageList_Destroy(m_images);
  m_images = images;
  return TRUE;
}

UINT CToolBar::GetItemID(int index) const {
  TBBUTTON b{};
  // An index the control does not have returns 0, the same value a separator gives.
  if (!SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b))) return 0;
  return static_cast<UINT>(b.idCommand);
}
