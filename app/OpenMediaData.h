// An open request of the preview: a title and subtitle paths, and for files the file names and
// the time to start at.
#pragma once

#include "platform/mfc/afxwin.h"
#include "platform/win/types.h"

class OpenMediaData {
 public:
  virtual ~OpenMediaData() = default;
  CString title;
  CStringList subs{10};
};

class OpenFileData : public OpenMediaData {
 public:
  CStringList fns{10};
  LONGLONG rtStart = 0;  // 100 ns units
};
