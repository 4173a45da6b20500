// CFile over a POSIX file and CArchive, the class library's serialisation stream.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/mfc/object.h"

// Filled by CFile::GetStatus; every field is zero when the file cannot be stat'ed.
struct CFileStatus {
  long long m_size = 0;
  BYTE m_attribute = 0;  // CFile::directory, CFile::readOnly
  std::time_t m_mtime = 0;
  // GetStatus always ends it with a nul; a longer path is cut.
  char m_szFullName[MAX_PATH] = {0};
};

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  // The low two bits hold the access mode (read 0, write 1, read-write 2), which Open reads as
  // openFlags & 3.
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareDenyNone = 0x0040,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeBinary = 0x8000
  };
  enum Attribute : BYTE { normal = 0x00, readOnly = 0x01, hidden = 0x02, directory = 0x10 };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  CFile(LPCSTR fileName, UINT openFlags);
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  virtual BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr);
  // Reads and writes through a descriptor already open for both (a copy of it; the caller keeps
  // its own), so a file that was created safely is not opened again by name.
  BOOL OpenDescriptor(int descriptor, LPCSTR fileName, CFileException* error = nullptr);
  virtual void Close();
  void Abort();
  // Returns fewer bytes than asked at end of file instead of throwing.
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  void SeekToBegin() { Seek(0, begin); }
  virtual ULONGLONG GetLength() const;
  virtual ULONGLONG GetPosition() const;
  virtual void Flush();
  CString GetFilePath() const { return m_path; }
  CString GetFileName() const;
  BOOL IsOpen() const { return m_file != nullptr; }

  static BOOL GetStatus(LPCSTR fileName, CFileStatus& status);
  static void Remove(LPCSTR fileName);
  static void Rename(LPCSTR oldName, LPCSTR newName);

 private:
  std::FILE* m_file = nullptr;
  CString m_path;
};

// A one-way stream over a CFile. The mode fixed at construction decides whether Read or Write is
// allowed, and the archive never closes or deletes the CFile, which must outlive it.
class CArchive {
 public:
  enum Mode { store = 0, load = 1 };
  CArchive(CFile* file, UINT mode);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return m_mode == load; }
  BOOL IsStoring() const { return m_mode == store; }
  CFile* GetFile() const { return m_file; }
  void Flush();
  void Close();
  UINT Read(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);

  // Scalars are written as their raw in-memory bytes, so the stored layout follows the platform's
  // type sizes and byte order.
  CArchive& operator<<(BYTE v) { return Put(v); }
  CArchive& operator<<(WORD v) { return Put(v); }
  CArchive& operator<<(int v) { return Put(v); }
  CArchive& operator<<(DWORD v) { return Put(v); }
  CArchive& operator<<(LONGLONG v) { return Put(v); }
  CArchive& operator<<(float v) { return Put(v); }
  CArchive& operator<<(double v) { return Put(v); }
  CArchive& operator<<(const CString& s);
  CArchive& operator>>(BYTE& v) { return Get(v); }
  CArchive& operator>>(WORD& v) { return Get(v); }
  CArchive& operator>>(int& v) { return Get(v); }
  CArchive& operator>>(DWORD& v) { return Get(v); }
  CArchive& operator>>(LONGLONG& v) { return Get(v); }
  CArchive& operator>>(float& v) { return Get(v); }
  CArchive& operator>>(double& v) { return Get(v); }
  CArchive& operator>>(CString& s);

  // Objects are stored as their class name, schema and own data; reading creates the class named.
  void WriteObject(const CObject* object);
  // Returns nullptr for a stored null object; otherwise it returns a new object that the caller
  // must delete.
  CObject* ReadObject(const CRuntimeClass* expected);

 private:
  template <class T>
  CArchive& Put(T v) {
    Write(&v, sizeof v);
    return *this;
  }
  template <class T>
  CArchive& Get(T& v) {
    // Any short read, end of file included, throws endOfFile.
    if (Read(&v, sizeof v) != sizeof v) AfxThrowArchiveException(CArchiveException::endOfFile);
    return *this;
  }
  CFile* m_file;
  UINT m_mode;
  std::vector<BYTE> m_pending;  // stored bytes not yet written
};
