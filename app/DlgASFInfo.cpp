/*
 * Shows the Windows Media notice. Once CDialog::OnInitDialog has bound m_link, it sets the SDK
 * page as both the link's label and its target.
 */
#include "app/DlgASFInfo.h"

#include "resources/resource.h"

const char* const kWindowsMediaSdkPage =
    "https://learn.microsoft.com/windows/win32/wmformat/windows-media-format-11-sdk";

BEGIN_MESSAGE_MAP(CDlgASFInfo, CDialog)
END_MESSAGE_MAP()

CDlgASFInfo::CDlgASFInfo(CWnd* pParent) : CDialog(IDD_ASF_INFO, pParent) {}
CDlgASFInfo::~CDlgASFInfo() = default;

void CDlgASFInfo::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // Subclasses IDC_ASF_LINK into m_link, which OnInitDialog then fills.
  DDX_Control(pDX, IDC_ASF_LINK, m_link);
}

BOOL CDlgASFInfo::OnInitDialog() {
  CDialog::OnInitDialog();
  m_link.SetLabel(kWindowsMediaSdkPage);
  m_link.SetTarget(kWindowsMediaSdkPage);
  return TRUE;
}
