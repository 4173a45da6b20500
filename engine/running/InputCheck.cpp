#include "engine/running/InputCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/building/GraphConverter.h"
#include "graph/SourceTypes.h"
#include "platform/atl/comptr.h"
#include "platform/com/classes.h"
#include "platform/dshow/control.h"
#include "platform/dshow/uuids.h"
#include "platform/win/text.h"

int CheckInputFile(const CString& strPath, int* pnErrno) {
  if (pnErrno) *pnErrno = 0;
  struct stat st {};
  if (strPath.IsEmpty() || ::stat(strPath, &st) != 0) {
    if (pnErrno) *pnErrno = strPath.IsEmpty() ? ENOENT : errno;
    return INPUT_UNREADABLE;
  }
  if (S_ISDIR(st.st_mode)) return INPUT_DIRECTORY;
  if (!S_ISREG(st.st_mode) || ::access(strPath, R_OK) != 0) return INPUT_UNREADABLE;
  return INPUT_OK;
}

std::unique_ptr<CMovieInfo> DescribeInput(const CString& strPath, HWND hWnd, int* pnResult) {
  std::unique_ptr<CMovieInfo> pRecord(ProbeMovieInfo(strPath));
  if (!pRecord) {
    *pnResult = INPUT_NOT_MEDIA;
    return nullptr;
  }
  const int nType = pRecord->m_nContainerType;
  if (nType == static_cast<int>(SOURCE_TYPE_WMASF) || nType == static_cast<int>(SOURCE_TYPE_FLV) ||
      nType == static_cast<int>(SOURCE_TYPE_REALMEDIA)) {
    auto* pConverter = new CGraphConverter(hWnd);
    pConverter->NonDelegatingAddRef();
    CMovieInfo shown;
    if (SUCCEEDED(pConverter->GetMediaInfo(strPath, &shown))) pRecord->m_fFrameRate = shown.m_fFrameRate;
    pConverter->NonDelegatingRelease();
  }
  if (nType == static_cast<int>(SOURCE_TYPE_REALMEDIA))
    *pnResult = INPUT_REALMEDIA;
  else if (nType == 0)
    *pnResult = INPUT_UNKNOWN_CONTAINER;
  else if (!pRecord->m_bHasVideo || !pRecord->m_bHasAudio)
    *pnResult = INPUT_NEEDS_VIDEO_AND_AUDIO;
  else
    *pnResult = INPUT_OK;
  if (*pnResult != INPUT_OK) pRecord.reset();
  return pRecord;
}

bool IsInputSeekable(const CString& strPath) {
  CComPtr<IGraphBuilder> pGraph;
  if (CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, UuidOf<IGraphBuilder>(),
                       reinterpret_cast<void**>(&pGraph)) != S_OK)
    return false;
  if (pGraph->RenderFile(Utf8ToWide(strPath.GetString()).c_str(), nullptr) != S_OK) return false;
  CComQIPtr<IMediaSeeking> pSeeking(pGraph);
  DWORD dwCaps = 0;
  if (!pSeeking || FAILED(pSeeking->GetCapabilities(&dwCaps))) return false;
  return (dwCaps & (AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards)) != 0;
}

bool NeedsIndexCopy(const CMovieInfo& movie) {
  return movie.m_nContainerType == static_cast<int>(SOURCE_TYPE_WMASF) && !IsInputSeekable(movie.m_strFilePath);
}

std::unique_ptr<CMovieInfo> DescribeIndexCopy(const CString& strCopyPath, const CMovieInfo& original) {
  std::unique_ptr<CMovieInfo> pCopy(ProbeMovieInfo(strCopyPath));
  if (!pCopy || !pCopy->m_bHasVideo || !pCopy->m_bHasAudio) return nullptr;
  pCopy->m_fFrameRate = original.m_fFrameRate;
  return pCopy;
}
