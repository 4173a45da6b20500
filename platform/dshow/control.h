// The graph's control faces: run control, event queue, positions, and the video window, video,
// audio and frame-step faces that the graph answers and forwards to its renderers.
#pragma once

#include "platform/dshow/evcode.h"
#include "platform/dshow/strmif.h"

using OAFilterState = LONG;
using OAHWND = LONG_PTR;
using OAEVENT = LONG_PTR;
using REFTIME = double;

// Automation booleans: true is -1 (all bits set), not 1. A LONG flag compared with C++ true is
// compared with 1 and so misses an OATRUE of -1. Testing against OAFALSE avoids that.
inline constexpr LONG OATRUE = -1;
inline constexpr LONG OAFALSE = 0;

// Run, Pause and Stop move the whole graph between states, and GetState reports the state as an
// OAFilterState. The order of the methods fixes the vtable slots that every caller and
// implementation shares. Entries here and in every face below must not be moved, inserted or
// removed.
struct IMediaControl : IUnknown {
  // This is the interface identifier that becomes kIID. QueryInterface compares requests against
  // it, and the IID_ constants at the end of the file refer to it.
  SCISSEL_INTERFACE_IID("56A868B1-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // VFW_S_STATE_INTERMEDIATE when the transition has not finished within the timeout.
  virtual HRESULT GetState(LONG msTimeout, OAFilterState* pfs) = 0;
  // RenderFile builds the chain of filters needed to play the named file. AddSourceFilter adds
  // only the file's source filter and returns it through IDispatch.
  virtual HRESULT RenderFile(BSTR strFilename) = 0;
  virtual HRESULT AddSourceFilter(BSTR strFilename, IDispatch** ppUnk) = 0;
  // Both collections come back as counted IDispatch pointers, which the caller releases by COM
  // rule.
  virtual HRESULT get_FilterCollection(IDispatch** ppUnk) = 0;
  virtual HRESULT get_RegFilterCollection(IDispatch** ppUnk) = 0;
  virtual HRESULT StopWhenReady() = 0;
};

// This is the reading side of the graph's event queue, and the codes it returns are those in
// evcode.h. GetEventHandle gives a handle that a caller can wait on instead of polling GetEvent.
struct IMediaEvent : IUnknown {
  SCISSEL_INTERFACE_IID("56A868B6-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT GetEventHandle(OAEVENT* hEvent) = 0;
  // E_ABORT when no event arrives within the timeout.
  virtual HRESULT GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) = 0;
  // Blocks for up to msTimeout until playback ends, then writes the ending event code to pEvCode.
  virtual HRESULT WaitForCompletion(LONG msTimeout, LONG* pEvCode) = 0;
  // Cancelling default handling makes the graph pass that code to the caller rather than acting on
  // it itself. RestoreDefaultHandling undoes this for the same code.
  virtual HRESULT CancelDefaultHandling(LONG lEvCode) = 0;
  virtual HRESULT RestoreDefaultHandling(LONG lEvCode) = 0;
  // Each event taken by GetEvent is handed back here with the same code and both params, so that
  // params the queue allocated for it can be freed.
  virtual HRESULT FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) = 0;
};

// This is the only flag given here for SetNotifyFlags. While it is set, queued events do not
// produce a message to the notify window.
inline constexpr LONG AM_MEDIAEVENT_NONOTIFY = 0x01;

// Derives from IMediaEvent, so its vtable extends that one and a single pointer serves both sets
// of methods.
struct IMediaEventEx : IMediaEvent {
  SCISSEL_INTERFACE_IID("56A868C0-0AD4-11CE-B03A-0020AF0BA770");
  // When events are queued, lMsg is posted to hwnd, and lInstanceData travels with it so the
  // receiver can tell which graph sent it.
  virtual HRESULT SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) = 0;
  virtual HRESULT SetNotifyFlags(LONG lNoNotifyFlags) = 0;
  virtual HRESULT GetNotifyFlags(LONG* lplNoNotifyFlags) = 0;
};

// This is the writing side of the queue: filters call Notify to add an event, and clients take it
// out with GetEvent. For EC_COMPLETE, the sink filter travels as param2.
struct IMediaEventSink : IUnknown {
  SCISSEL_INTERFACE_IID("56A868A2-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) = 0;
};

// REFTIME values are seconds held in a double, so 2.5 means two and a half seconds into the
// stream.
struct IMediaPosition : IUnknown {
  SCISSEL_INTERFACE_IID("56A868B2-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT get_Duration(REFTIME* plength) = 0;
  virtual HRESULT put_CurrentPosition(REFTIME llTime) = 0;
  virtual HRESULT get_CurrentPosition(REFTIME* pllTime) = 0;
  virtual HRESULT get_StopTime(REFTIME* pllTime) = 0;
  virtual HRESULT put_StopTime(REFTIME llTime) = 0;
  virtual HRESULT get_PrerollTime(REFTIME* pllTime) = 0;
  virtual HRESULT put_PrerollTime(REFTIME llTime) = 0;
  // Rate is a multiple of normal speed: 1.0 plays normally and 2.0 plays twice as fast.
  virtual HRESULT put_Rate(double dRate) = 0;
  virtual HRESULT get_Rate(double* pdRate) = 0;
  // Both answers are written as OATRUE or OAFALSE into the LONG.
  virtual HRESULT CanSeekForward(LONG* pCanSeekForward) = 0;
  virtual HRESULT CanSeekBackward(LONG* pCanSeekBackward) = 0;
};

// Every property is a put/get pair of LONG or OAHWND values. The graph forwards these calls to its
// video renderer.
struct IVideoWindow : IUnknown {
  SCISSEL_INTERFACE_IID("56A868B4-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT put_Caption(BSTR strCaption) = 0;
  virtual HRESULT get_Caption(BSTR* strCaption) = 0;
  virtual HRESULT put_WindowStyle(LONG WindowStyle) = 0;
  virtual HRESULT get_WindowStyle(LONG* WindowStyle) = 0;
  virtual HRESULT put_WindowStyleEx(LONG WindowStyleEx) = 0;
  virtual HRESULT get_WindowStyleEx(LONG* WindowStyleEx) = 0;
  virtual HRESULT put_AutoShow(LONG AutoShow) = 0;
  virtual HRESULT get_AutoShow(LONG* AutoShow) = 0;
  virtual HRESULT put_WindowState(LONG WindowState) = 0;
  virtual HRESULT get_WindowState(LONG* WindowState) = 0;
  virtual HRESULT put_BackgroundPalette(LONG BackgroundPalette) = 0;
  virtual HRESULT get_BackgroundPalette(LONG* pBackgroundPalette) = 0;
  virtual HRESULT put_Visible(LONG Visible) = 0;
  virtual HRESULT get_Visible(LONG* pVisible) = 0;
  virtual HRESULT put_Left(LONG Left) = 0;
  virtual HRESULT get_Left(LONG* pLeft) = 0;
  virtual HRESULT put_Width(LONG Width) = 0;
  virtual HRESULT get_Width(LONG* pWidth) = 0;
  virtual HRESULT put_Top(LONG Top) = 0;
  virtual HRESULT get_Top(LONG* pTop) = 0;
  virtual HRESULT put_Height(LONG Height) = 0;
  virtual HRESULT get_Height(LONG* pHeight) = 0;
  // OAHWND is LONG_PTR, so a full window handle fits on 64-bit builds. Setting an owner places the
  // video inside that window.
  virtual HRESULT put_Owner(OAHWND Owner) = 0;
  virtual HRESULT get_Owner(OAHWND* Owner) = 0;
  // The drain window receives the mouse and keyboard messages that reach the video window.
  virtual HRESULT put_MessageDrain(OAHWND Drain) = 0;
  virtual HRESULT get_MessageDrain(OAHWND* Drain) = 0;
  // The getter comes before the setter here, unlike the other pairs. This is vtable order, so the
  // two must not be swapped.
  virtual HRESULT get_BorderColor(LONG* Color) = 0;
  virtual HRESULT put_BorderColor(LONG Color) = 0;
  virtual HRESULT get_FullScreenMode(LONG* FullScreenMode) = 0;
  virtual HRESULT put_FullScreenMode(LONG FullScreenMode) = 0;
  virtual HRESULT SetWindowForeground(LONG Focus) = 0;
  // The owner passes its own window messages through here, so the video window can react to
  // changes it does not receive itself.
  virtual HRESULT NotifyOwnerMessage(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) = 0;
  // The last two values are width and height, not right and bottom. For example, (10, 20, 320,
  // 240) spans x from 10 to 330 and y from 20 to 260.
  virtual HRESULT SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) = 0;
  virtual HRESULT GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) = 0;
  virtual HRESULT GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) = 0;
  virtual HRESULT GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) = 0;
  // Gives the position the window returns to when it leaves the minimized or maximized state.
  virtual HRESULT GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) = 0;
  virtual HRESULT HideCursor(LONG HideCursor) = 0;
  virtual HRESULT IsCursorHidden(LONG* CursorHidden) = 0;
};

// The source rectangle selects part of the decoded image in video pixels, and the destination
// rectangle places it in the window. For example, source (0, 0, 160, 120) of a 320x240 video with
// destination (0, 0, 320, 240) shows the top-left quarter at double size.
struct IBasicVideo : IUnknown {
  SCISSEL_INTERFACE_IID("56A868B5-0AD4-11CE-B03A-0020AF0BA770");
  // This is seconds per frame, so 0.04 means 1 / 0.04 = 25 frames per second.
  virtual HRESULT get_AvgTimePerFrame(REFTIME* pAvgTimePerFrame) = 0;
  virtual HRESULT get_BitRate(LONG* pBitRate) = 0;
  virtual HRESULT get_BitErrorRate(LONG* pBitErrorRate) = 0;
  // These give the video's native size, independent of both rectangles.
  virtual HRESULT get_VideoWidth(LONG* pVideoWidth) = 0;
  virtual HRESULT get_VideoHeight(LONG* pVideoHeight) = 0;
  virtual HRESULT put_SourceLeft(LONG SourceLeft) = 0;
  virtual HRESULT get_SourceLeft(LONG* pSourceLeft) = 0;
  virtual HRESULT put_SourceWidth(LONG SourceWidth) = 0;
  virtual HRESULT get_SourceWidth(LONG* pSourceWidth) = 0;
  virtual HRESULT put_SourceTop(LONG SourceTop) = 0;
  virtual HRESULT get_SourceTop(LONG* pSourceTop) = 0;
  virtual HRESULT put_SourceHeight(LONG SourceHeight) = 0;
  virtual HRESULT get_SourceHeight(LONG* pSourceHeight) = 0;
  virtual HRESULT put_DestinationLeft(LONG DestinationLeft) = 0;
  virtual HRESULT get_DestinationLeft(LONG* pDestinationLeft) = 0;
  virtual HRESULT put_DestinationWidth(LONG DestinationWidth) = 0;
  virtual HRESULT get_DestinationWidth(LONG* pDestinationWidth) = 0;
  virtual HRESULT put_DestinationTop(LONG DestinationTop) = 0;
  virtual HRESULT get_DestinationTop(LONG* pDestinationTop) = 0;
  virtual HRESULT put_DestinationHeight(LONG DestinationHeight) = 0;
  virtual HRESULT get_DestinationHeight(LONG* pDestinationHeight) = 0;
  virtual HRESULT SetSourcePosition(LONG Left, LONG Top, LONG Width, LONG Height) = 0;
  virtual HRESULT GetSourcePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) = 0;
  // Resetting makes the source cover the whole video again. The matching destination reset and the
  // IsUsingDefault pair use the same full-size defaults.
  virtual HRESULT SetDefaultSourcePosition() = 0;
  virtual HRESULT SetDestinationPosition(LONG Left, LONG Top, LONG Width, LONG Height) = 0;
  virtual HRESULT GetDestinationPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) = 0;
  virtual HRESULT SetDefaultDestinationPosition() = 0;
  virtual HRESULT GetVideoSize(LONG* pWidth, LONG* pHeight) = 0;
  // Copies up to Entries palette entries starting at StartIndex, and reports in pRetrieved how
  // many were written.
  virtual HRESULT GetVideoPaletteEntries(LONG StartIndex, LONG Entries, LONG* pRetrieved, LONG* pPalette) = 0;
  // pBufferSize carries the size of the pDIBImage buffer in bytes, although the buffer is typed as
  // LONGs.
  virtual HRESULT GetCurrentImage(LONG* pBufferSize, LONG* pDIBImage) = 0;
  // The answer is the HRESULT itself: S_OK when the default rectangle is in use, S_FALSE when it
  // is not.
  virtual HRESULT IsUsingDefaultSource() = 0;
  virtual HRESULT IsUsingDefaultDestination() = 0;
};

struct IBasicAudio : IUnknown {
  SCISSEL_INTERFACE_IID("56A868B3-0AD4-11CE-B03A-0020AF0BA770");
  // Volume in hundredths of a decibel, -10000 (silence) to 0; balance -10000 (left) to 10000.
  virtual HRESULT put_Volume(LONG lVolume) = 0;
  // The getter uses the same scale as put_Volume, so -1000 reads as 10 dB below full volume.
  virtual HRESULT get_Volume(LONG* plVolume) = 0;
  virtual HRESULT put_Balance(LONG lBalance) = 0;
  virtual HRESULT get_Balance(LONG* plBalance) = 0;
};

// Step advances dwFrames frames, and its end is reported through the event queue as
// EC_STEP_COMPLETE. CanStep asks whether one frame (bMultiple OAFALSE) or several can be stepped.
// CancelStep abandons a step that is still under way.
struct IVideoFrameStep : IUnknown {
  SCISSEL_INTERFACE_IID("E46A9787-2B71-444D-A4B5-1FAB7B708D6A");
  virtual HRESULT Step(DWORD dwFrames, IUnknown* pStepObject) = 0;
  virtual HRESULT CanStep(LONG bMultiple, IUnknown* pStepObject) = 0;
  virtual HRESULT CancelStep() = 0;
};

// Override declarations of the two window faces, for the classes that implement them (the graph,
// which forwards them, and the Video Renderer).
#define SCISSEL_IVIDEOWINDOW_OVERRIDES                                                           \
  HRESULT put_Caption(BSTR v) override;                                                          \
  HRESULT get_Caption(BSTR* v) override;                                                         \
  HRESULT put_WindowStyle(LONG v) override;                                                      \
  HRESULT get_WindowStyle(LONG* v) override;                                                     \
  HRESULT put_WindowStyleEx(LONG v) override;                                                    \
  HRESULT get_WindowStyleEx(LONG* v) override;                                                   \
  HRESULT put_AutoShow(LONG v) override;                                                         \
  HRESULT get_AutoShow(LONG* v) override;                                                        \
  HRESULT put_WindowState(LONG v) override;                                                      \
  HRESULT get_WindowState(LONG* v) override;                                                     \
  HRESULT put_BackgroundPalette(LONG v) override;                                                \
  HRESULT get_BackgroundPalette(LONG* v) override;                                               \
  HRESULT put_Visible(LONG v) override;                                                          \
  HRESULT get_Visible(LONG* v) override;                                                         \
  HRESULT put_Left(LONG v) override;                                                             \
  HRESULT get_Left(LONG* v) override;                                                            \
  HRESULT put_Width(LONG v) override;                                                            \
  HRESULT get_Width(LONG* v) override;                                                           \
  HRESULT put_Top(LONG v) override;                                                              \
  HRESULT get_Top(LONG* v) override;                                                             \
  HRESULT put_Height(LONG v) override;                                                           \
  HRESULT get_Height(LONG* v) override;                                                          \
  HRESULT put_Owner(OAHWND v) override;                                                          \
  HRESULT get_Owner(OAHWND* v) override;                                                         \
  HRESULT put_MessageDrain(OAHWND v) override;                                                   \
  HRESULT get_MessageDrain(OAHWND* v) override;                                                  \
  HRESULT get_BorderColor(LONG* v) override;                                                     \
  HRESULT put_BorderColor(LONG v) override;                                                      \
  HRESULT get_FullScreenMode(LONG* v) override;                                                  \
  HRESULT put_FullScreenMode(LONG v) override;                                                   \
  HRESULT SetWindowForeground(LONG Focus) override;                                              \
  HRESULT NotifyOwnerMessage(OAHWND hwnd, LONG uMsg, LONG_PTR wParam, LONG_PTR lParam) override; \
  HRESULT SetWindowPosition(LONG Left, LONG Top, LONG Width, LONG Height) override;              \
  HRESULT GetWindowPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;      \
  HRESULT GetMinIdealImageSize(LONG* pWidth, LONG* pHeight) override;                            \
  HRESULT GetMaxIdealImageSize(LONG* pWidth, LONG* pHeight) override;                            \
  HRESULT GetRestorePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;     \
  HRESULT HideCursor(LONG v) override;                                                           \
  HRESULT IsCursorHidden(LONG* v) override;

// Expands inside a class body into overrides of every IBasicVideo method. If an entry is missing,
// the class stays abstract. If a signature differs, the override keyword stops the build.
#define SCISSEL_IBASICVIDEO_OVERRIDES                                                                       \
  HRESULT get_AvgTimePerFrame(REFTIME* v) override;                                                         \
  HRESULT get_BitRate(LONG* v) override;                                                                    \
  HRESULT get_BitErrorRate(LONG* v) override;                                                               \
  HRESULT get_VideoWidth(LONG* v) override;                                                                 \
  HRESULT get_VideoHeight(LONG* v) override;                                                                \
  HRESULT put_SourceLeft(LONG v) override;                                                                  \
  HRESULT get_SourceLeft(LONG* v) override;                                                                 \
  HRESULT put_SourceWidth(LONG v) override;                                                                 \
  HRESULT get_SourceWidth(LONG* v) override;                                                                \
  HRESULT put_SourceTop(LONG v) override;                                                                   \
  HRESULT get_SourceTop(LONG* v) override;                                                                  \
  HRESULT put_SourceHeight(LONG v) override;                                                                \
  HRESULT get_SourceHeight(LONG* v) override;                                                               \
  HRESULT put_DestinationLeft(LONG v) override;                                                             \
  HRESULT get_DestinationLeft(LONG* v) override;                                                            \
  HRESULT put_DestinationWidth(LONG v) override;                                                            \
  HRESULT get_DestinationWidth(LONG* v) override;                                                           \
  HRESULT put_DestinationTop(LONG v) override;                                                              \
  HRESULT get_DestinationTop(LONG* v) override;                                                             \
  HRESULT put_DestinationHeight(LONG v) override;                                                           \
  HRESULT get_DestinationHeight(LONG* v) override;                                                          \
  HRESULT SetSourcePosition(LONG Left, LONG Top, LONG Width, LONG Height) override;                         \
  HRESULT GetSourcePosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;                 \
  HRESULT SetDefaultSourcePosition() override;                                                              \
  HRESULT SetDestinationPosition(LONG Left, LONG Top, LONG Width, LONG Height) override;                    \
  HRESULT GetDestinationPosition(LONG* pLeft, LONG* pTop, LONG* pWidth, LONG* pHeight) override;            \
  HRESULT SetDefaultDestinationPosition() override;                                                         \
  HRESULT GetVideoSize(LONG* pWidth, LONG* pHeight) override;                                               \
  HRESULT GetVideoPaletteEntries(LONG StartIndex, LONG Entries, LONG* pRetrieved, LONG* pPalette) override; \
  HRESULT GetCurrentImage(LONG* pBufferSize, LONG* pDIBImage) override;                                     \
  HRESULT IsUsingDefaultSource() override;                                                                  \
  HRESULT IsUsingDefaultDestination() override;

// These are references bound to each face's kIID, so both names refer to the same GUID object.
// constexpr requires kIID to have static storage.
inline constexpr const GUID& IID_IMediaControl = IMediaControl::kIID;
inline constexpr const GUID& IID_IMediaEventEx = IMediaEventEx::kIID;
inline constexpr const GUID& IID_IMediaEventSink = IMediaEventSink::kIID;
inline constexpr const GUID& IID_IVideoWindow = IVideoWindow::kIID;
inline constexpr const GUID& IID_IBasicVideo = IBasicVideo::kIID;
inline constexpr const GUID& IID_IBasicAudio = IBasicAudio::kIID;
