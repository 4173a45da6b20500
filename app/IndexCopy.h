// The copy of an unindexed Windows Media file into an indexed one, made on a thread of its own.
#pragma once

#include "engine/windowsmedia/WMVRecompress.h"  // IndexCopyPath
#include "platform/atl/cstring.h"
#include "platform/win/types.h"

struct INDEX_THREAD_PARAM;
struct IWMProfile;

// Copies pParam's input into its output and posts WM_RECOMPRESS_NOTIFY (RECOMPRESS_DONE, the
// failing HRESULT or 0) to its window; exit code 1 when the copy succeeded.
unsigned IndexThreadProc(void* pParam);

// Starts IndexThreadProc on pParam; the thread handle, or NULL when no thread could be started.
HANDLE StartIndexThread(INDEX_THREAD_PARAM* pParam);

// The copy itself: S_OK when pszOutput holds the indexed copy; posts RECOMPRESS_PROGRESS to
// hNotify while it runs and leaves its status text for RecompressStatus().
HRESULT RecompressForIndex(const CString& strInput, const CString& strOutput, IWMProfile* pProfile, HWND hNotify);
// The last copy's status text.
CString RecompressStatus();
