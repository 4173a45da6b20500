// DirectX diagnostics: the provider object and its containers of named properties. This machine
// has no DirectX; the layer describes the media runtime the program is built on as the DirectX
// version it stands in for (9.0c), and registers the system modules a version probe by file looks
// at with matching file versions.
#pragma once

#include "platform/com/classes.h"
#include "platform/com/oleauto.h"

DEFINE_GUID_STR(CLSID_DxDiagProvider, "{A65B8071-3BFE-4213-9A5B-491DA4461CA7}");

inline constexpr DWORD DXDIAG_DX9_SDK_VERSION = 111;

struct DXDIAG_INIT_PARAMS {
  DWORD dwSize;
  DWORD dwDxDiagHeaderVersion;
  BOOL bAllowWHQLChecks;
  void* pReserved;
};

struct IDxDiagContainer : IUnknown {
  SCISSEL_INTERFACE_IID("7D0F462F-4064-4862-BC7F-933E5058C10F");
  virtual HRESULT GetNumberOfChildContainers(DWORD* pdwCount) = 0;
  virtual HRESULT EnumChildContainerNames(DWORD dwIndex, LPWSTR pwszContainer, DWORD cchContainer) = 0;
  virtual HRESULT GetChildContainer(LPCWSTR pwszContainer, IDxDiagContainer** ppInstance) = 0;
  virtual HRESULT GetNumberOfProps(DWORD* pdwCount) = 0;
  virtual HRESULT EnumPropNames(DWORD dwIndex, LPWSTR pwszPropName, DWORD cchPropName) = 0;
  virtual HRESULT GetProp(LPCWSTR pwszPropName, VARIANT* pvarProp) = 0;
};

struct IDxDiagProvider : IUnknown {
  SCISSEL_INTERFACE_IID("9C6B4CB0-23F8-49CC-A3ED-45A55000A6D2");
  virtual HRESULT Initialize(DXDIAG_INIT_PARAMS* pParams) = 0;
  virtual HRESULT GetRootContainer(IDxDiagContainer** ppInstance) = 0;
};

// Registers the provider class and the version-carrying system modules. Safe to call again.
void RegisterDxDiag();
