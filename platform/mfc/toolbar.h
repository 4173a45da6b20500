// CToolBar: a toolbar loaded from a toolbar resource, here mainly the image source of owner-drawn
// menus.
#pragma once

#include "platform/mfc/wnd.h"
#include "platform/user/imagelist.h"

inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
inline constexpr DWORD CBRS_TOOLTIPS = 0x0010, CBRS_FLYBY = 0x0800, CBRS_ALIGN_LEFT = 0x1000, CBRS_ALIGN_TOP = 0x2000,
                       CBRS_ALIGN_RIGHT = 0x4000, CBRS_ALIGN_BOTTOM = 0x8000, CBRS_SIZE_DYNAMIC = 0x0400,
                       CBRS_GRIPPER = 0x00400000;

class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
};

class CToolBar : public CControlBar {
  DECLARE_DYNAMIC(CToolBar)
 public:
  ~CToolBar() override;
  BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, UINT id = AFX_IDW_TOOLBAR);
  BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                CRect borders = CRect(0, 0, 0, 0), UINT id = AFX_IDW_TOOLBAR);
  // Buttons from the toolbar resource, images from the bitmap resource of the same id (light grey
  // 192,192,192 is transparent).
  BOOL LoadToolBar(UINT id);
  int CommandToIndex(UINT command) const { return static_cast<int>(SendMessage(TB_COMMANDTOINDEX, command)); }
  UINT GetItemID(int index) const;
  int GetCount() const { return static_cast<int>(SendMessage(TB_BUTTONCOUNT)); }

 private:
  HIMAGELIST m_images = nullptr;
};
