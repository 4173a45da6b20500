// The graph manager: a graph builder around one system filter graph that chooses sources and
// connects pins by its own rules (internal filter table first, then registered filters by merit),
// records the pins it could not render, and forwards every other graph operation.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "graph/FGFilterList.h"
#include "graph/FGPinPath.h"
#include "graph/IGraphBuilder2.h"
#include "platform/dshow/mapper.h"
#include "platform/win/critsec.h"

// Bits of preferredDecoders: a set bit puts the internal decoder rows above every registered one.
inline constexpr DWORD DECODER_MPEG2VIDEO = 0x2;
// Each decoder constant is a distinct single bit, so several can be combined in one mask.
inline constexpr DWORD DECODER_REALVIDEO_ROQVIDEO = 0x4;
inline constexpr DWORD DECODER_REALAUDIO_ROQAUDIO = 0x8;
inline constexpr DWORD DECODER_MPEGAUDIO = 0x10;
inline constexpr DWORD DECODER_LPCM = 0x20;
inline constexpr DWORD DECODER_AC3 = 0x40;
inline constexpr DWORD DECODER_DTS = 0x80;
inline constexpr DWORD DECODER_AAC = 0x100;
inline constexpr DWORD DECODER_PS2AUDIO = 0x200;
inline constexpr DWORD DECODER_DIRAC = 0x400;
inline constexpr DWORD DECODER_VORBIS = 0x800;

// The manager is its own lock, since CCritSec is a base and every CAutoLock(this) locks it. Nested
// calls on the same thread re-enter it during recursive connects.
class CFGManager : public CUnknown, public IGraphBuilder2, public IGraphBuilderDeadEnd, public CCritSec {
 public:
  // pUnk is passed to CUnknown as the outer unknown.
  CFGManager(const char* pName, IUnknown* pUnk);
  ~CFGManager() override;

  // The base-class macro routes QueryInterface, AddRef and Release to the owner.
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IFilterGraph
  HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
  // These are forwarded to the inner graph under the lock and return E_UNEXPECTED without one.
  HRESULT RemoveFilter(IBaseFilter* pFilter) override;
  HRESULT EnumFilters(IEnumFilters** ppEnum) override;
  HRESULT FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
  // Refuses loops and same-class chains, then connects without inserting filters.
  HRESULT ConnectDirect(IPin* pPinOut, IPin* pPinIn, const AM_MEDIA_TYPE* pmt) override;
  HRESULT Reconnect(IPin* ppin) override;
  HRESULT Disconnect(IPin* ppin) override;
  HRESULT SetDefaultSyncSource() override;
  // IGraphBuilder
  HRESULT Connect(IPin* pPinOut, IPin* pPinIn) override;
  // Same as RenderEx with no flags.
  HRESULT Render(IPin* pPinOut) override;
  HRESULT RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
  // Passes no source-type output to AddSourceFilterEx.
  HRESULT AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) override;
  HRESULT SetLogFile(DWORD_PTR hFile) override;
  // Asks a running build to stop at its next candidate (any thread, no lock), and the inner graph.
  HRESULT Abort() override;
  HRESULT ShouldOperationContinue() override;
  // IFilterGraph2
  HRESULT AddSourceFilterForMoniker(IMoniker* pMoniker, IBindCtx* pCtx, LPCWSTR lpcwstrFilterName,
                                    IBaseFilter** ppFilter) override;
  HRESULT ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) override;
  // Accepts flags 0 or AM_RENDEREX_RENDERTOEXISTINGRENDERERS only, and no context.
  HRESULT RenderEx(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) override;
  // IGraphBuilder2
  HRESULT TestPinDirection(IPin* pPin, PIN_DIRECTION dir) override;
  HRESULT TestPinConnected(IPin* pPin) override;
  // Runs the full intelligent Connect for each free, visible input pin, so filters may be inserted
  // in between.
  HRESULT ConnectPinToFilter(IPin* pPinOut, IBaseFilter* pBF) override;
  // Links or renders each free output. S_FALSE means the filter had no free output to try.
  HRESULT ConnectFilterToPin(IBaseFilter* pBF, IPin* pPinIn) override;
  // Direct only: no filter is inserted, and no type order is given.
  HRESULT ConnectPinToFilterDirect(IPin* pPinOut, IBaseFilter* pBF, const AM_MEDIA_TYPE* pmt) override;
  // Returns the first failure, but still tries every step.
  HRESULT RemoveDownstream(IUnknown* pUnk) override;
  // Searches the objects kept from built filters.
  HRESULT FindExtraInterface(REFIID riid, void** ppv, bool bRemove) override;
  HRESULT RegisterRunningObject() override;
  HRESULT RevokeRunningObject() override;
  // IGraphBuilderDeadEnd
  size_t GetDeadEndCount() override;
  HRESULT DescribeDeadEnd(int iIndex, std::vector<std::wstring>& path, std::vector<CMediaType>& mts) override;

  HRESULT AddSourceFilterEx(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppBF, int* pnSourceType);
  // bTryTypes walks the output's own types when pmt is null. bRGB24First puts RGB24 types ahead of
  // the rest.
  HRESULT ConnectDirectPreferring(IPin* pPinOut, IPin* pPinIn, const AM_MEDIA_TYPE* pmt, bool bTryTypes,
                                  bool bRGB24First);
  HRESULT ConnectPinToFilterPreferring(IPin* pPinOut, IBaseFilter* pBF, const AM_MEDIA_TYPE* pmt, bool bTryTypes,
                                       bool bRGB24First);
  HRESULT SaveGraphToFile(LPCWSTR path);

  // Fills the list RenderFile tries, and a failure ends RenderFile.
  HRESULT CollectSourceCandidates(LPCWSTR lpcwstrFileName, CFGFilterList& fl);
  HRESULT AddSourceFromCandidate(CFGFilter* pFGF, LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                 IBaseFilter** ppBF, int* pnSourceType);

  static bool IsFfdshowVideoDecoderInstalled();

  // The candidate rows (the manager owns them).
  void AddSourceRow(CFGFilter* pFGF) { m_source.emplace_back(pFGF); }
  void AddTransformRow(CFGFilter* pFGF) { m_transform.emplace_back(pFGF); }
  const std::vector<std::unique_ptr<CFGFilter>>& GetSourceRows() const { return m_source; }
  const std::vector<std::unique_ptr<CFGFilter>>& GetTransformRows() const { return m_transform; }
  // A raw pointer with no added reference, valid while the manager holds m_pFM. It may be null.
  IFilterMapper2* GetMapper() const { return m_pFM; }

 protected:
  // Queried anew on each call. Null when there is no inner graph or it lacks the interface.
  CComQIPtr<IFilterGraph2> InnerGraph() const;
  // Read without the lock, since Abort writes it from any thread.
  bool IsAborted() const { return m_bAborted.load(); }

 private:
  // added collects every filter this candidate put into the graph, so a caller can take them out
  // again.
  HRESULT AddSourceFromCandidateImpl(CFGFilter* pFGF, LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                     IBaseFilter** ppBF, bool bAllowRetry, std::vector<CComPtr<IBaseFilter>>& added);
  HRESULT AviHandOver(const std::wstring& loadName, LPCWSTR lpcwstrFilterName, CComPtr<IBaseFilter>& pBF,
                      std::vector<CComPtr<IBaseFilter>>& added);
  HRESULT TryFilter(IPin* pPinOut, IBaseFilter* pBF, IPin* pPinIn, bool& bDeadEnd);
  void DisconnectBothEnds(IPin* pPin);
  // Removes the filters gathered by a candidate that failed.
  void RemoveAdded(std::vector<CComPtr<IBaseFilter>>& added);
  void ClearBuildState();

  CComPtr<IUnknown> m_pUnkInner;
  // A value of 0 means not registered.
  DWORD m_dwRegister = 0;
  // The chain of output pins from the outermost ConnectFilterToPin down to the pin now being
  // connected.
  CFGPinPath m_streampath;
  // Pins that could not be rendered, each with its path and media types.
  std::vector<std::unique_ptr<CFGDeadEnd>> m_deadends;
  CComPtr<IFilterMapper2> m_pFM;
  // Extra objects taken from filters that joined the graph, kept in the order found.
  CExtraObjects m_pUnks;
  // Rows owned by the manager. Connect tries m_transform before m_override, and both only as
  // borrowed candidates.
  std::vector<std::unique_ptr<CFGFilter>> m_source, m_transform, m_override;
  // Atomic because Abort writes it without the lock while a build reads it.
  std::atomic<bool> m_bAborted{false};
};
