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
#include "platform/kit/byte_source.h"
#include "platform/win/output_file.h"
#include "platform/win/text.h"
#include "platform/wmsdk/asf_index_probe.h"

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

const char* NonRegularFileKind(const CString& strPath) {
  struct stat st {};
  if (strPath.IsEmpty() || ::stat(strPath, &st) != 0) return nullptr;
  if (S_ISFIFO(st.st_mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return nullptr;
}

std::unique_ptr<CMovieInfo> DescribeInput(const CString& strPath, HWND hWnd, int* pnResult) {
  // Taken before the probe: a file changed during or after it is not the one described.
  const FILE_SNAPSHOT file = SnapshotOfFile(strPath);
  // The folder it lies in is held from now on: the index copy goes there and nowhere else, even
  // when someone puts another folder at its path later.
  std::shared_ptr<const OPEN_FOLDER> folder = HoldFolderOf(strPath.GetString(), file);
  std::unique_ptr<CMovieInfo> pRecord(ProbeMovieInfo(strPath, file));
  if (!pRecord) {
    *pnResult = INPUT_NOT_MEDIA;
    return nullptr;
  }
  pRecord->m_file = file;
  pRecord->m_pFolder = std::move(folder);
  // A Windows Media file cut short (its end and index gone) still tells its length in its header,
  // where the demultiplexer gives none: the plan is made on what the file was to hold, and the
  // run then ends short where the data ends.
  if (pRecord->m_nContainerType == static_cast<int>(SOURCE_TYPE_WMASF) && pRecord->m_fDuration <= 0) {
    if (std::unique_ptr<kit::ByteSource> bytes = kit::OpenFileByteSource(strPath.GetString(), file, nullptr))
      pRecord->m_fDuration = static_cast<float>(wmsdk::AsfHeaderPlayDuration(*bytes) / 1e7);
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

int OpenIndexCopy(const CString& strCopyPath, const FILE_SNAPSHOT& written, const OPEN_FOLDER* pFolder) {
  if (!written.bValid) return -1;
  if (!pFolder) return OpenSnapshotFile(strCopyPath, written);
  // Through the folder it was written into, and only while its path still leads there: the name
  // is read again by every clip.
  if (!FolderInPlace(*pFolder)) {
    errno = ESTALE;
    return -1;
  }
  const std::string path = strCopyPath.GetString();
  const int fd = OpenInFolder(*pFolder, path.substr(path.find_last_of('/') + 1));
  if (fd < 0) return -1;
  if (!IsSameSnapshot(SnapshotOfDescriptor(fd), written)) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

std::unique_ptr<CMovieInfo> DescribeIndexCopy(const CString& strCopyPath, const FILE_SNAPSHOT& written,
                                              const CMovieInfo& original) {
  const int fd = OpenIndexCopy(strCopyPath, written, original.m_pFolder.get());
  if (fd < 0) return nullptr;
  // Described through the descriptor checked, whatever stands at the name by now.
  std::unique_ptr<CMovieInfo> pCopy(ProbeMovieInfoFrom(fd, strCopyPath));
  close(fd);
  if (!pCopy || !pCopy->m_bHasVideo || !pCopy->m_bHasAudio) return nullptr;
  pCopy->m_strFilePath = strCopyPath;
  pCopy->m_file = written;
  pCopy->m_pFolder = original.m_pFolder;
  pCopy->m_fFrameRate = original.m_fFrameRate;
  pCopy->m_nFrameRateNum = original.m_nFrameRateNum;
  pCopy->m_nFrameRateDen = original.m_nFrameRateDen;
  // A copy of an input cut short holds less than the input's header said: the run is planned on
  // the length the input was loaded with, and ends short where the copy ends.
  if (original.m_fDuration > pCopy->m_fDuration) pCopy->m_fDuration = original.m_fDuration;
  return pCopy;
}
