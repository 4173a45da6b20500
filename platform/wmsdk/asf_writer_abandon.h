#pragma once

#include "platform/com/unknown.h"
#include "platform/win/guid.h"

// The program's own word to the writer that a run ends early: a stop then drops the unfinished
// file instead of finishing it as a complete-looking one, so nobody has to remove a file by its
// name afterwards (the name may hold someone else's file by then).
struct IAsfWriterAbandon : IUnknown {
  SCISSEL_INTERFACE_IID("40E77C86-183F-4702-8D70-141801F266A6");
  // Drops the file in work at once and takes no further sample: S_OK; S_FALSE when no file was
  // open (it was finished already, or never begun).
  virtual HRESULT AbandonFile() = 0;
  // S_OK when the file begun last was finished and given its name, else S_FALSE: a run that
  // could not hear of the completion (its event found no memory) learns of the clip here.
  virtual HRESULT FileWritten() = 0;
};
