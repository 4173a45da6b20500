// Runtime classes and exceptions.
#include <map>
#include <mutex>
#include <string>

#include "platform/mfc/object.h"
#include "platform/user/winuser.h"

namespace {
// A function-local static is built on first use. The table therefore exists before any
// AFX_CLASSINIT in another translation unit registers into it during static initialisation.
std::map<std::string, CRuntimeClass*>& Classes() {
  static std::map<std::string, CRuntimeClass*> classes;
  return classes;
}
std::mutex& ClassesMutex() {
  static std::mutex m;
  return m;
}
}  // namespace

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* cls) {
  std::lock_guard lock(ClassesMutex());
  // Keyed by the class name string. A second class with the same name replaces the first entry.
  Classes()[cls->m_lpszClassName] = cls;
}

CRuntimeClass* CRuntimeClass::FromName(const char* name) {
  // A null name returns null without taking the lock.
  if (!name) return nullptr;
  std::lock_guard lock(ClassesMutex());
  auto it = Classes().find(name);
  return it == Classes().end() ? nullptr : it->second;
}

CRuntimeClass* CObject::GetThisClass() {
  // The root of every base chain: its null base ends IsDerivedFrom. 0xFFFF marks it as not
  // serializable, and it has no creator. It is not registered by name here.
  static CRuntimeClass cls{"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};
  return &cls;
}
CRuntimeClass* CObject::GetRuntimeClass() const { return GetThisClass(); }
void CObject::Serialize(CArchive&) {}

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(COleException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

BOOL CException::GetErrorMessage(LPSTR buffer, UINT max, UINT*) const {
  // snprintf truncates to max - 1 characters and always terminates the buffer.
  if (!buffer || max == 0) return FALSE;
  std::snprintf(buffer, max, "%s", "An unsupported operation was attempted.");
  return TRUE;
}

int CException::ReportError(UINT type, UINT) const {
  char text[512];
  // The 512-byte buffer bounds the message, and messageId is not used. The MessageBox result is
  // returned as is.
  GetErrorMessage(text, sizeof text);
  return MessageBox(nullptr, text, nullptr, type);
}

BOOL CFileException::GetErrorMessage(LPSTR buffer, UINT max, UINT*) const {
  if (!buffer || max == 0) return FALSE;
  // Falls back to a generic phrase when no file name was recorded.
  std::snprintf(buffer, max, "An error occurred while accessing %s.",
                m_strFileName.IsEmpty() ? "an unnamed file" : m_strFileName.GetString());
  return TRUE;
}

// Each of these throws a heap pointer; the catcher frees it with Delete().
void AfxThrowUserException() { throw new CUserException; }
void AfxThrowResourceException() { throw new CResourceException; }
void AfxThrowMemoryException() { throw new CMemoryException; }
void AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AfxThrowInvalidArgException() { throw new CInvalidArgException; }
void AfxThrowOleException(SCODE sc) {
  auto* e = new COleException;
  // m_sc is set after construction because COleException has no constructor taking it.
  e->m_sc = sc;
  throw e;
}
void AfxThrowFileException(int cause, LONG osError, LPCSTR fileName) {
  throw new CFileException(cause, osError, fileName);
}
void AfxThrowArchiveException(int cause, LPCSTR fileName) { throw new CArchiveException(cause, fileName); }
