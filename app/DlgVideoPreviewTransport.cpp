// The preview's transport: play, pause, stop, stepping, seeking with the position slider, the
// position timer with the time display, the enabling of the controls and the range markers.
#include <algorithm>
#include <chrono>
#include <thread>

#include "app/DlgVideoPreview.h"

namespace {

// Positions are in 100 ns units, 10,000,000 per second, so 25,000,000 is 2500 ms.
constexpr LONGLONG kUnitsPerSecond = 10000000;
// Stepping back (and forward without frame stepping) moves by two frames of 25 per second.
constexpr LONGLONG kStepUnitsPerFrame = kUnitsPerSecond / 25;

}  // namespace

// Without a seeking interface, or when the query returns anything but S_OK, the range start in
// milliseconds is returned instead.
int CDlgVideoPreview::GetPositionMs() {
  LONGLONG pos = 0;
  if (m_pMS && m_pMS->GetCurrentPosition(&pos) == S_OK) return static_cast<int>(pos * 1000 / kUnitsPerSecond);
  return m_nRangeStart * 1000;
}

// Returns -1 unless the preview is opened with a control interface, so -1 matches no graph state;
// the zero timeout reads the state without waiting for a transition.
int CDlgVideoPreview::GetGraphState() {
  if (m_nState != PREVIEW_OPENED || !m_pMC) return -1;
  OAFilterState state = -1;
  m_pMC->GetState(0, &state);
  return static_cast<int>(state);
}

bool CDlgVideoPreview::CanSeek() {
  DWORD caps = 0;
  return m_pMS && SUCCEEDED(m_pMS->GetCapabilities(&caps)) && (caps & AM_SEEKING_CanSeekAbsolute);
}

bool CDlgVideoPreview::CanSeekDirection(bool bForward) {
  DWORD caps = 0;
  if (!m_pMS || FAILED(m_pMS->GetCapabilities(&caps))) return false;
  return (caps & (bForward ? AM_SEEKING_CanSeekForwards : AM_SEEKING_CanSeekBackwards)) != 0;
}

HRESULT CDlgVideoPreview::SeekTo(int ms) {
  if (!m_pMS) return E_FAIL;
  // 1 ms is 10,000 units, so 1500 ms becomes 15,000,000. Only the current position moves; the stop
  // position is left alone.
  LONGLONG pos = static_cast<LONGLONG>(ms) * 10000;
  HRESULT hr = m_pMS->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning);
  // Each seek, failed or not, blocks the calling thread for 50 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return hr;
}

// Takes whole seconds, counted from the range start in relative mode; 3725 shows as 01:02:05.
void CDlgVideoPreview::SetTimeDisplay(int seconds) {
  if (m_bRelativeTime) seconds -= m_nRangeStart;
  CTimeSpan span(0, 0, 0, seconds);
  m_ctrlTime.SetDisplayText(span.Format("%H:%M:%S"));
}

// The slider has 500 steps over the duration in seconds, one step being duration * 2 ms; with 100
// s, 50,000 ms is step 250.
void CDlgVideoPreview::SeekToMs(int ms, BOOL bFromSlider) {
  const int duration = SafeDuration();
  bool clamped = false, done = false;
  if (CanSeek()) {
    if (m_bRangeMarkers) {
      if (ms < m_nRangeStart * 1000) {
        ms = m_nRangeStart * 1000;
        clamped = true;
      } else if (ms > m_nRangeStop * 1000) {
        // A target past the range stop lands one millisecond inside it: a 60 s stop gives 59,999.
        ms = m_nRangeStop * 1000 - 1;
        clamped = true;
      }
    }
    done = SUCCEEDED(SeekTo(ms));
  }
  const int slider = m_ctrlSlider.GetPos();
  const int p = GetPositionMs();
  int shown;
  // A clamped target, or no successful seek on media with a stream, puts the slider back at the
  // real position and shows that position.
  if (clamped || (!done && (m_bHasVideo || m_bHasAudio))) {
    const int base = m_bRelativeTime ? p - m_nRangeStart * 1000 : p;
    m_ctrlSlider.SetPos(base / (duration * 2));
    shown = p;
  } else if (bFromSlider) {
    // From the slider, the thumb sets the shown time: step 250 of 100 s shows 50,000 ms. Relative
    // mode adds the range start, so a 10 s start gives (25,000 + 5,000) * 2 = 60,000 ms.
    shown = m_bRelativeTime ? (duration * slider + m_nRangeStart * 500) * 2 : duration * slider * 2;
  } else {
    shown = p;
  }
  SetTimeDisplay(shown / 1000);
}

void CDlgVideoPreview::ShowPosition(int ms) {
  const int duration = SafeDuration();
  SetTimeDisplay(ms / 1000);
  // While the thumb is dragged only the time changes, so timer ticks do not pull the thumb away.
  if (m_bSliderDragging) return;
  // Relative mode spreads the steps over the range: a range of 10–60 s and 35,000 ms give (35,000
  // - 10,000) / 100 = step 250.
  if (m_bRelativeTime && m_nRangeStop > m_nRangeStart)
    m_ctrlSlider.SetPos((ms - m_nRangeStart * 1000) / ((m_nRangeStop - m_nRangeStart) * 2));
  else
    m_ctrlSlider.SetPos(ms / (duration * 2));
}

void CDlgVideoPreview::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  if (pScrollBar && pScrollBar->m_hWnd == m_ctrlSlider.m_hWnd &&
      (nSBCode == TB_PAGEUP || nSBCode == TB_PAGEDOWN || nSBCode == TB_THUMBTRACK))
    m_bSliderDragging = 1;
  CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

// Relative mode maps the released step over the range: 10–60 s and step 250 give (12,500 + 5,000)
// * 2 = 35,000 ms. With no duration nothing is sought.
void CDlgVideoPreview::OnSliderReleased(NMHDR*, LRESULT* pResult) {
  const int s = m_ctrlSlider.GetPos();
  if (m_nDuration > 0) {
    if (m_bRelativeTime)
      SeekToMs(((m_nRangeStop - m_nRangeStart) * s + m_nRangeStart * 500) * 2, TRUE);
    else
      SeekToMs(m_nDuration * s * 2, TRUE);
  }
  UpdateControls();
  m_bSliderDragging = 0;
  *pResult = 0;
}

void CDlgVideoPreview::OnPlay() {
  if (!m_pMC) return;
  if (m_nState == PREVIEW_OPENED) {
    const int state = GetGraphState();
    m_pMC->Run();
    // The state read before Run means only a start from stopped, with a range start past zero,
    // jumps to the range start.
    if (state == State_Stopped && m_nRangeStart > 0) SeekToRangeStart();
    // The stored id tells OnStop that the 250 ms position timer is running.
    m_nTimerID = static_cast<int>(SetTimer(IDT_PREVIEW_POSITION, 250, NULL));
  }
  UpdateControls();
}

void CDlgVideoPreview::OnPause() {
  if (m_nState == PREVIEW_OPENED) {
    // A running graph pauses, a stopped one is cued paused at the range start, and a paused one
    // resumes through the Play command. Without a control interface the state is -1 and no case
    // runs.
    switch (GetGraphState()) {
      case State_Running:
        m_pMC->Pause();
        break;
      case State_Stopped:
        m_pMC->Pause();
        SeekToRangeStart();
        break;
      case State_Paused:
        SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PREVIEW_PLAY, BN_CLICKED), reinterpret_cast<LPARAM>(m_btnPlay.m_hWnd));
        break;
    }
  }
  UpdateControls();
}

void CDlgVideoPreview::OnStop() {
  if (!m_pMC) return;
  LONGLONG start = static_cast<LONGLONG>(m_nRangeStart) * kUnitsPerSecond;
  if (m_nState == PREVIEW_OPENED) {
    // Stopped first, rewound while stopped, then stopped again once the picture at the start is
    // shown: the user sees where playback will begin, not the frame where it was stopped.
    m_pMC->Stop();
    if (m_pMS) m_pMS->SetPositions(&start, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning);
    m_pMC->StopWhenReady();
  } else {
    if (m_pMS) m_pMS->SetPositions(&start, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning);
    m_pMC->Stop();
  }
  if (m_nTimerID != -1) {
    KillTimer(IDT_PREVIEW_POSITION);
    m_nTimerID = -1;
  }
  // The display follows the rewind also when no timer ran (stopped from pause).
  if (m_hWnd && m_nState == PREVIEW_OPENED) ShowPosition(m_nRangeStart * 1000);
  UpdateControls();
}

void CDlgVideoPreview::SeekToRangeStart() {
  if (!m_bRangeMarkers && !m_bRelativeTime) return;
  // In relative mode the range start is step 0; otherwise it is start * 500 / duration, so 20 s of
  // 100 s is step 100.
  m_ctrlSlider.SetPos(m_bRelativeTime ? 0 : m_nRangeStart * 500 / SafeDuration());
  SeekToMs(m_nRangeStart * 1000, FALSE);
}

HRESULT CDlgVideoPreview::StepFrames(int nFrames) {
  if (m_nState != PREVIEW_OPENED) return S_FALSE;
  // CanSeekDirection fails without m_pMS, so every use of m_pMS below has it.
  if (!CanSeekDirection(nFrames > 0)) return E_FAIL;
  // Steps start from a paused graph. The Pause command is skipped when the graph is already
  // paused, since there it would resume playback.
  if (GetGraphState() != State_Paused)
    SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PREVIEW_PAUSE, BN_CLICKED), reinterpret_cast<LPARAM>(m_btnPause.m_hWnd));
  // Backward steps, and failed frame steps, fall through to moving the position.
  if (nFrames > 0 && m_pFS) {
    HRESULT hr = m_pFS->Step(static_cast<DWORD>(nFrames), NULL);
    if (SUCCEEDED(hr)) return hr;
  }
  LONGLONG pos = 0;
  m_pMS->GetCurrentPosition(&pos);
  // A frame is 400,000 units (1/25 s), so -2 frames moves back 80 ms.
  pos += static_cast<LONGLONG>(nFrames) * kStepUnitsPerFrame;
  // Stepping back near the start stops at the start instead of asking for a time before it.
  pos = std::max<LONGLONG>(pos, 0);
  return m_pMS->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, NULL, AM_SEEKING_NoPositioning);
}

void CDlgVideoPreview::OnNextFrame() {
  // Any success code from StepFrames, S_FALSE included, refreshes the display.
  if (CanSeekDirection(true) && StepFrames(2) >= 0) ShowPosition(GetPositionMs());
  UpdateControls();
}

void CDlgVideoPreview::OnPrevFrame() {
  if (CanSeekDirection(false) && StepFrames(-2) >= 0) ShowPosition(GetPositionMs());
  UpdateControls();
}

void CDlgVideoPreview::OnTimer(UINT_PTR nIDEvent) {
  CDialog::OnTimer(nIDEvent);
  if (nIDEvent != IDT_PREVIEW_POSITION) return;
  const int p = GetPositionMs();
  if ((m_bHasVideo || m_bHasAudio) && GetGraphState() == State_Running) ShowPosition(p);
  // At the range stop, the Stop command rewinds and ends the timer. The Pause command then finds
  // the graph stopped and cues it paused at the range start.
  if ((m_bRangeMarkers || m_bRelativeTime) && m_nRangeStop > 0 && p >= m_nRangeStop * 1000) {
    SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PREVIEW_STOP, BN_CLICKED), reinterpret_cast<LPARAM>(m_btnStop.m_hWnd));
    SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PREVIEW_PAUSE, BN_CLICKED), reinterpret_cast<LPARAM>(m_btnPause.m_hWnd));
  }
}

void CDlgVideoPreview::UpdateControls() {
  if (!m_hWnd || !m_btnPlay.m_hWnd) return;
  if (!m_strPath.IsEmpty() && m_nState != PREVIEW_CLOSING) {
    const int st = GetGraphState();
    m_btnPlay.EnableWindow(st != State_Running);
    m_btnPause.EnableWindow(st != State_Stopped);
    m_btnStop.EnableWindow(st != State_Stopped);
    m_btnMarkChapter.EnableWindow(TRUE);
    m_ctrlSlider.EnableWindow(TRUE);
    const int p = GetPositionMs();
    const bool ranged = m_bRangeMarkers || m_bRelativeTime;
    // The range ends are in milliseconds, computed in 64 bits; the frame buttons are enabled only
    // strictly inside them.
    const LONGLONG upper =
        ranged ? static_cast<LONGLONG>(m_nRangeStop) * 1000 : static_cast<LONGLONG>(m_nDuration) * 1000;
    const LONGLONG lower = ranged ? static_cast<LONGLONG>(m_nRangeStart) * 1000 : 0;
    m_btnNextFrame.EnableWindow(st != State_Stopped && CanSeekDirection(true) && p < upper);
    m_btnPrevFrame.EnableWindow(st != State_Stopped && CanSeekDirection(false) && p > lower);
  } else {
    CButtonST* all[] = {&m_btnPlay, &m_btnPause, &m_btnStop, &m_btnNextFrame, &m_btnPrevFrame, &m_btnMarkChapter};
    for (CButtonST* button : all) button->EnableWindow(FALSE);
    m_ctrlSlider.SetPos(2 * m_nRangeStart);
    m_ctrlSlider.EnableWindow(FALSE);
  }
}

// ---- range markers (off in this program; kept working for a host that turns them on) ----

void CDlgVideoPreview::GetMarkerRect(bool bStart, CRect* pRect) {
  const int duration = SafeDuration();
  CRect slider;
  m_ctrlSlider.GetWindowRect(&slider);
  ScreenToClient(&slider);
  CRect channel;
  m_ctrlSlider.GetChannelRect(&channel);
  const int x0 = slider.left + (slider.Width() - channel.Width()) / 2;
  if (bStart) {
    // A 400-pixel channel and a start of 25 s of 100 s put x 100 pixels in. Each marker is a
    // 9-pixel square just above the slider, the start marker left of x and the stop marker right
    // of it.
    const int x = x0 + channel.Width() * m_nRangeStart / duration;
    pRect->SetRect(x - 9, slider.top - 10, x, slider.top - 1);
  } else {
    const int x = x0 + channel.Width() * m_nRangeStop / duration;
    pRect->SetRect(x, slider.top - 10, x + 9, slider.top - 1);
  }
}

void CDlgVideoPreview::PaintRangeMarkers(CDC* pDC) {
  CRect r;
  GetMarkerRect(true, &r);
  if (m_imgStartMarker.IsValid()) m_imgStartMarker.Draw(pDC->m_hDC, r.left, r.top, r.Width(), r.Height());
  GetMarkerRect(false, &r);
  if (m_imgStopMarker.IsValid()) m_imgStopMarker.Draw(pDC->m_hDC, r.left, r.top, r.Width(), r.Height());
}

void CDlgVideoPreview::OnLButtonDown(UINT nFlags, CPoint point) {
  if (m_bRangeMarkers && !m_strPath.IsEmpty()) {
    CRect start, stop;
    GetMarkerRect(true, &start);
    GetMarkerRect(false, &stop);
    // The stop marker is tested first, so it wins where the markers overlap; capture keeps mouse
    // moves arriving when the cursor is outside the dialog.
    if (stop.PtInRect(point))
      m_nMarkerDrag = 2;
    else if (start.PtInRect(point))
      m_nMarkerDrag = 1;
    if (m_nMarkerDrag) SetCapture();
  }
  CDialog::OnLButtonDown(nFlags, point);
}

void CDlgVideoPreview::OnLButtonUp(UINT nFlags, CPoint point) {
  if (m_nMarkerDrag) {
    m_nMarkerDrag = 0;
    ::ReleaseCapture();
  }
  CDialog::OnLButtonUp(nFlags, point);
}

void CDlgVideoPreview::OnMouseMove(UINT nFlags, CPoint point) {
  CDialog::OnMouseMove(nFlags, point);
  if (!m_nMarkerDrag) return;
  const int duration = SafeDuration();
  CRect channel;
  m_ctrlSlider.GetChannelRect(&channel);
  // The channel is carried from slider coordinates through screen coordinates to dialog
  // coordinates, the ones point uses.
  m_ctrlSlider.ClientToScreen(&channel);
  ScreenToClient(&channel);
  if (channel.Width() <= 0) return;
  const int x = std::clamp(static_cast<int>(point.x), static_cast<int>(channel.left), static_cast<int>(channel.right));
  // Clamped to the channel, 100 pixels into a 400-pixel channel of 100 s gives 25 s; a zero-width
  // channel has already returned above.
  const int value = (x - channel.left) * duration / channel.Width();
  CRect before;
  GetMarkerRect(m_nMarkerDrag == 1, &before);
  // The range keeps at least one second between start and stop.
  if (m_nMarkerDrag == 1)
    m_nRangeStart = std::min(value, m_nRangeStop - 1);
  else
    m_nRangeStop = std::max(value, m_nRangeStart + 1);
  m_ctrlSlider.SetSelection(m_nRangeStart * 500 / duration, m_nRangeStop * 500 / duration);
  m_ctrlSlider.Invalidate();
  const int p = GetPositionMs();
  // A position left outside the new range is pulled in, because SeekToMs clamps and markers are on
  // during any drag.
  if (p < m_nRangeStart * 1000 || p > m_nRangeStop * 1000) SeekToMs(p, FALSE);
  CRect after;
  GetMarkerRect(m_nMarkerDrag == 1, &after);
  InvalidateRect(&before, TRUE);
  InvalidateRect(&after, TRUE);
  // Each move is posted to the parent: wParam is 0 for the start or 1 for the stop, and lParam
  // holds the new seconds.
  if (CWnd* parent = GetParent())
    parent->PostMessage(WM_PREVIEW_MARKER_MOVED, m_nMarkerDrag == 1 ? 0 : 1,
                        m_nMarkerDrag == 1 ? m_nRangeStart : m_nRangeStop);
}
