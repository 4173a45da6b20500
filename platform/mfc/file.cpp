/*
 * Wraps a C stdio stream in CFile, picking the fopen mode from the open flags and turning stream
 * failures into thrown CFileExceptions. CArchive sits on a CFile that it neither closes nor
 * deletes. When storing, bytes collect in m_pending and reach the file at 4096 bytes or on Flush
 * and Close; when loading, reads go straight to the file. Strings are a DWORD length followed by
 * their bytes, and objects are a class name, a schema and whatever Serialize writes, which
 * ReadObject reverses by creating the named class. An archive must be closed before its file,
 * since its destructor drops pending bytes.
 */
#include "platform/mfc/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {
// 1u << 24 is 16,777,216 bytes.
constexpr UINT kMaxStoredString = 1u << 24;  // a longer length in an archive is damage, not text
}

CFile::CFile(LPCSTR fileName, UINT openFlags) {
  CFileException error;
  if (!Open(fileName, openFlags, &error)) AfxThrowFileException(error.m_cause, error.m_lOsError, fileName);
}

CFile::~CFile() {
  if (m_file) std::fclose(m_file);
}

BOOL CFile::Open(LPCSTR fileName, UINT openFlags, CFileException* error) {
  if (m_file) Close();
  if (!fileName || !*fileName) {
    if (error) *error = CFileException(CFileException::badPath, -1, fileName);
    return FALSE;
  }
  const char* mode = "rb";
  UINT access = openFlags & 3;
  // The access bits and creation flags pick the mode. modeCreate alone truncates ("wb", or "w+b"
  // for read-write). With modeNoTruncate added, a writer gets "a+b" and a reader "rb". Without
  // modeCreate, any writer gets "r+b", which needs the file to exist.
  if (openFlags & modeCreate)
    mode =
        (openFlags & modeNoTruncate) ? (access == modeRead ? "rb" : "a+b") : (access == modeReadWrite ? "w+b" : "wb");
  else if (access == modeWrite || access == modeReadWrite)
    mode = "r+b";
  m_file = std::fopen(fileName, mode);
  if (!m_file) {
    // ENOENT and EACCES keep their own causes; every other errno is reported as generic.
    int cause = errno == ENOENT   ? CFileException::fileNotFound
                : errno == EACCES ? CFileException::accessDenied
                                  : CFileException::genericException;
    if (error) *error = CFileException(cause, errno, fileName);
    return FALSE;
  }
  if ((openFlags & modeCreate) && (openFlags & modeNoTruncate)) std::fseek(m_file, 0, SEEK_SET);
  m_path = fileName;
  return TRUE;
}

BOOL CFile::OpenDescriptor(int descriptor, LPCSTR fileName, CFileException* error) {
  if (m_file) Close();
  // The duplicate carries close-on-exec, and it is the one fclose later closes, so the caller's
  // descriptor stays open; a negative descriptor fails as invalidFile.
  const int copy = descriptor >= 0 ? fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1;
  m_file = copy >= 0 ? fdopen(copy, "r+b") : nullptr;
  if (!m_file) {
    const int err = errno;
    if (copy >= 0) close(copy);
    if (error) *error = CFileException(CFileException::invalidFile, err, fileName);
    return FALSE;
  }
  m_path = fileName ? fileName : "";
  return TRUE;
}

void CFile::Close() {
  if (!m_file) return;
  int r = std::fclose(m_file);
  // m_file is cleared before the throw, so a second Close or the destructor will not close the
  // stream again.
  m_file = nullptr;
  if (r != 0) AfxThrowFileException(CFileException::genericException, errno, m_path);
}

void CFile::Abort() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

UINT CFile::Read(void* buffer, UINT count) {
  if (!m_file) AfxThrowFileException(CFileException::invalidFile, -1, m_path);
  size_t n = std::fread(buffer, 1, count, m_file);
  // A short count at end of file is simply returned; only a stream error throws.
  if (n < count && std::ferror(m_file)) AfxThrowFileException(CFileException::hardIO, errno, m_path);
  return static_cast<UINT>(n);
}

void CFile::Write(const void* buffer, UINT count) {
  if (!m_file) AfxThrowFileException(CFileException::invalidFile, -1, m_path);
  if (std::fwrite(buffer, 1, count, m_file) != count)
    AfxThrowFileException(errno == ENOSPC ? CFileException::diskFull : CFileException::hardIO, errno, m_path);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  if (!m_file) AfxThrowFileException(CFileException::invalidFile, -1, m_path);
  int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  if (fseeko(m_file, offset, whence) != 0) AfxThrowFileException(CFileException::badSeek, errno, m_path);
  return static_cast<ULONGLONG>(ftello(m_file));
}

ULONGLONG CFile::GetPosition() const {
  if (!m_file) AfxThrowFileException(CFileException::invalidFile, -1, m_path);
  return static_cast<ULONGLONG>(ftello(m_file));
}

ULONGLONG CFile::GetLength() const {
  if (!m_file) AfxThrowFileException(CFileException::invalidFile, -1, m_path);
  struct stat st {};
  // Buffered writes are flushed first so that st_size includes them.
  std::fflush(m_file);
  if (fstat(fileno(m_file), &st) != 0) AfxThrowFileException(CFileException::genericException, errno, m_path);
  return static_cast<ULONGLONG>(st.st_size);
}

void CFile::Flush() {
  if (m_file && std::fflush(m_file) != 0) AfxThrowFileException(CFileException::hardIO, errno, m_path);
}

CString CFile::GetFileName() const {
  std::string path = m_path.GetString();
  // "/tmp/a.txt" gives "a.txt"; a path without a slash is returned whole.
  size_t slash = path.rfind('/');
  return CString(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
}

BOOL CFile::GetStatus(LPCSTR fileName, CFileStatus& status) {
  // The status is reset first, so a failed call leaves it zeroed.
  status = CFileStatus{};
  struct stat st {};
  if (!fileName || stat(fileName, &st) != 0) return FALSE;
  status.m_size = st.st_size;
  status.m_mtime = st.st_mtime;
  if (S_ISDIR(st.st_mode)) status.m_attribute |= directory;
  if (!(st.st_mode & S_IWUSR)) status.m_attribute |= readOnly;
  char full[PATH_MAX];
  // The canonical path from realpath is preferred, with the name as given as the fallback, and the
  // copy is cut to fit the array with room for the terminator.
  std::string name = realpath(fileName, full) ? full : fileName;
  size_t n = name.copy(status.m_szFullName, sizeof status.m_szFullName - 1);
  status.m_szFullName[n] = 0;
  return TRUE;
}

void CFile::Remove(LPCSTR fileName) {
  if (!fileName || std::remove(fileName) != 0)
    AfxThrowFileException(errno == ENOENT ? CFileException::fileNotFound : CFileException::accessDenied, errno,
                          fileName);
}

void CFile::Rename(LPCSTR oldName, LPCSTR newName) {
  if (!oldName || !newName || std::rename(oldName, newName) != 0)
    AfxThrowFileException(CFileException::accessDenied, errno, oldName);
}

// ---- CArchive ----

CArchive::CArchive(CFile* file, UINT mode) : m_file(file), m_mode(mode) {
  if (!file) AfxThrowInvalidArgException();
}

CArchive::~CArchive() {
  // Bytes still pending are written when the archive is closed; a destructor cannot report a
  // failure, so a forgotten Close loses them visibly rather than half-writing them.
  m_pending.clear();
}

void CArchive::Flush() {
  if (m_mode != store || m_pending.empty()) return;
  m_file->Write(m_pending.data(), static_cast<UINT>(m_pending.size()));
  // The buffer is cleared only after Write returns, so a throwing write leaves the bytes pending.
  m_pending.clear();
}

void CArchive::Close() {
  Flush();
  m_file->Flush();
}

UINT CArchive::Read(void* buffer, UINT count) {
  if (m_mode != load) AfxThrowArchiveException(CArchiveException::writeOnly);
  return m_file->Read(buffer, count);
}

void CArchive::Write(const void* buffer, UINT count) {
  if (m_mode != store) AfxThrowArchiveException(CArchiveException::readOnly);
  const auto* bytes = static_cast<const BYTE*>(buffer);
  m_pending.insert(m_pending.end(), bytes, bytes + count);
  // For example, 4000 pending bytes plus a 100-byte write make 4100, and all 4100 are written in
  // one call.
  if (m_pending.size() >= 4096) Flush();
}

CArchive& CArchive::operator<<(const CString& s) {
  *this << static_cast<DWORD>(s.GetLength());
  // No terminator is stored: "abc" becomes a length of 3 followed by its three bytes.
  Write(s.GetString(), static_cast<UINT>(s.GetLength()));
  return *this;
}

CArchive& CArchive::operator>>(CString& s) {
  DWORD length = 0;
  *this >> length;
  // The length is checked before allocating, so a damaged length cannot request a huge string.
  if (length > kMaxStoredString) AfxThrowArchiveException(CArchiveException::badIndex);
  std::string text(length, '\0');
  if (Read(text.data(), length) != length) AfxThrowArchiveException(CArchiveException::endOfFile);
  s = text.c_str();
  return *this;
}

void CArchive::WriteObject(const CObject* object) {
  // A null object is stored as an empty name, which ReadObject turns back into nullptr.
  if (!object) {
    *this << CString("");
    return;
  }
  const CRuntimeClass* cls = object->GetRuntimeClass();
  *this << CString(cls->m_lpszClassName) << static_cast<WORD>(cls->m_wSchema);
  const_cast<CObject*>(object)->Serialize(*this);
}

CObject* CArchive::ReadObject(const CRuntimeClass* expected) {
  CString name;
  WORD schema = 0;
  *this >> name;
  if (name.IsEmpty()) return nullptr;
  *this >> schema;
  CRuntimeClass* cls = CRuntimeClass::FromName(name);
  // The named class must exist, be creatable and derive from expected when one is given; after
  // that, the stored schema must match the class's schema exactly.
  if (!cls || !cls->m_pfnCreateObject || (expected && !cls->IsDerivedFrom(expected)))
    AfxThrowArchiveException(CArchiveException::badClass);
  if (schema != cls->m_wSchema) AfxThrowArchiveException(CArchiveException::badSchema);
  CObject* object = cls->CreateObject();
  // If Serialize throws, the new object is deleted and the exception passes on; otherwise the
  // caller owns the returned object.
  try {
    object->Serialize(*this);
  } catch (...) {
    delete object;
    throw;
  }
  return object;
}
