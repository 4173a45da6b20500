#include "engine/shared/ClipNames.h"

CString NumberedOutputName(const CString& strPath, int n) {
  // The extension is what follows the last '.' of the file name itself (after the last '/'); a
  // dot in a folder name is not one, and a name without extension is numbered at its end.
  int slash = strPath.ReverseFind('/');
  int dot = strPath.ReverseFind('.');
  CString name;
  if (dot > slash)
    name.Format("%s_%d.%s", strPath.Left(dot).GetString(), n, strPath.Mid(dot + 1).GetString());
  else
    name.Format("%s_%d", strPath.GetString(), n);
  return name;
}
