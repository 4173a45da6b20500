// Graph managers with the internal filter table: the split engine's (CFGManagerCustom) and the
// preview's (CFGManagerPlayer), which also prefers the system video renderer.
#pragma once

#include "graph/FGManager.h"

class CFGManagerCustom : public CFGManager {
 public:
  CFGManagerCustom(const char* pName, IUnknown* pUnk, UINT enabledSplitters, UINT preferredDecoders);

  // DMO wrapper filters are asked for high-resolution output.
  HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
};

class CFGManagerPlayer : public CFGManagerCustom {
 public:
  CFGManagerPlayer(const char* pName, IUnknown* pUnk, UINT enabledSplitters, UINT preferredDecoders, HWND hWnd);

  // Refuses pins of the MPEG-2 demultiplexer that do not know their duration yet.
  HRESULT ConnectDirect(IPin* pPinOut, IPin* pPinIn, const AM_MEDIA_TYPE* pmt) override;

  ULONGLONG GetVideoRendererMerit() const { return m_vrmerit; }
  ULONGLONG GetAudioRendererMerit() const { return m_armerit; }

 private:
  HWND m_hWnd;
  ULONGLONG m_vrmerit;
  ULONGLONG m_armerit;
};
