// CObject with runtime classes (dynamic, creatable and serializable kinds) and the exception
// classes, thrown as heap pointers and freed with Delete() by whoever catches them.
#pragma once

#include <cstring>

#include "platform/atl/cstring.h"
#include "platform/win/hresult.h"
#include "platform/win/types.h"

class CObject;
class CArchive;

// One static instance per class, built by that class's GetThisClass and linked to its base class's
// instance.
struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // 0xFFFF when not serializable
  // Null for classes made with IMPLEMENT_DYNAMIC; set by IMPLEMENT_DYNCREATE and IMPLEMENT_SERIAL.
  CObject* (*m_pfnCreateObject)();
  CRuntimeClass* m_pBaseClass;

  // Returns null for classes without a creator instead of failing.
  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  // Walks from this class through m_pBaseClass, with this class itself counting as a match. For
  // CFileException the walk is CFileException, CException, CObject, then null, so
  // IsDerivedFrom(RUNTIME_CLASS(CException)) is TRUE.
  BOOL IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
      if (c == base) return TRUE;
    return FALSE;
  }
  // The class registered under a name (every class with a runtime class registers itself).
  static CRuntimeClass* FromName(const char* name);
};

// Registers a runtime class in the name table at static initialisation.
struct AFX_CLASSINIT {
  explicit AFX_CLASSINIT(CRuntimeClass* cls);
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

// Ends in public:, so members declared after it are public unless another access specifier
// follows. It uses override, so the class must derive from CObject.
#define DECLARE_DYNAMIC(class_name)     \
 public:                                \
  static CRuntimeClass* GetThisClass(); \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

// Adds the friend extraction operator that IMPLEMENT_SERIAL defines.
#define DECLARE_SERIAL(class_name) \
  DECLARE_DYNCREATE(class_name)    \
  friend CArchive& operator>>(CArchive& ar, class_name*& object);

// The class record is a function-local static, so it is built on first call, and that call also
// builds the base records through base_class_name::GetThisClass. The namespace-scope AFX_CLASSINIT
// then registers the record under the stringised class name during static initialisation.
#define SCISSEL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, creator)             \
  CRuntimeClass* class_name::GetThisClass() {                                                    \
    static CRuntimeClass cls{#class_name, static_cast<int>(sizeof(class_name)), schema, creator, \
                             base_class_name::GetThisClass()};                                   \
    return &cls;                                                                                 \
  }                                                                                              \
  CRuntimeClass* class_name::GetRuntimeClass() const { return class_name::GetThisClass(); }      \
  static const AFX_CLASSINIT _init_##class_name(class_name::GetThisClass());

// Schema 0xFFFF and a null creator: the class has runtime type information but cannot be created
// or serialized.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  SCISSEL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

// Needs an accessible default constructor, since CreateObject does new class_name.
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)         \
  CObject* class_name::CreateObject() { return new class_name; } \
  SCISSEL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

// The operator reads through CArchive::ReadObject with the expected class and casts the result to
// class_name*.
#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                   \
  CObject* class_name::CreateObject() { return new class_name; }                                 \
  SCISSEL_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject) \
  CArchive& operator>>(CArchive& ar, class_name*& object) {                                      \
    object = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                 \
    return ar;                                                                                   \
  }

// The constructor is protected, so only derived classes can be instantiated.
class CObject {
 public:
  virtual ~CObject() = default;
  static CRuntimeClass* GetThisClass();
  virtual CRuntimeClass* GetRuntimeClass() const;
  // TRUE when the object's own class is cls or derives from it.
  BOOL IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
  // Only IMPLEMENT_SERIAL can give a schema other than 0xFFFF.
  virtual BOOL IsSerializable() const { return GetRuntimeClass()->m_wSchema != 0xFFFF; }
  virtual void Serialize(CArchive& ar);

 protected:
  CObject() = default;
};

// ---- exceptions ----

class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  // Only valid for heap-allocated exceptions, such as those the AfxThrow functions create with
  // new.
  void Delete() { delete this; }
  virtual BOOL GetErrorMessage(LPSTR buffer, UINT max, UINT* helpContext = nullptr) const;
  virtual int ReportError(UINT type = 0x10 /* MB_ICONERROR */, UINT messageId = 0) const;

 protected:
  // Protected, so the base exception is never thrown by itself.
  CException() = default;
};

class CUserException : public CException {
  DECLARE_DYNAMIC(CUserException)
};

class CResourceException : public CException {
  DECLARE_DYNAMIC(CResourceException)
};

class CMemoryException : public CException {
  DECLARE_DYNAMIC(CMemoryException)
};

class CNotSupportedException : public CException {
  DECLARE_DYNAMIC(CNotSupportedException)
};

class CInvalidArgException : public CException {
  DECLARE_DYNAMIC(CInvalidArgException)
};

// An error carried as an HRESULT (what AfxThrowOleException gives).
class COleException : public CException {
  DECLARE_DYNAMIC(COleException)
 public:
  // The code passed to AfxThrowOleException; it defaults to 0.
  SCODE m_sc = 0;
};

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  enum {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile
  };
  // The name is kept as given; GetErrorMessage substitutes a generic phrase when it is empty.
  explicit CFileException(int cause = none, LONG osError = -1, LPCSTR fileName = nullptr)
      : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}
  BOOL GetErrorMessage(LPSTR buffer, UINT max, UINT* helpContext = nullptr) const override;
  // One of the enum values above.
  int m_cause;
  LONG m_lOsError;
  CString m_strFileName;
};

class CArchiveException : public CException {
  DECLARE_DYNAMIC(CArchiveException)
 public:
  // There is no GetErrorMessage override, so this exception reports the base class's generic
  // message.
  enum { none, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };
  explicit CArchiveException(int cause = none, LPCSTR fileName = nullptr) : m_cause(cause), m_strFileName(fileName) {}
  int m_cause;
  CString m_strFileName;
};

// Each of these always throws a heap-allocated exception pointer and never returns.
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowOleException(SCODE sc);
[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, LPCSTR fileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, LPCSTR fileName = nullptr);
