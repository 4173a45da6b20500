/*
 * Checks the module-loading emulation. Modules registered in-process with RegisterBuiltinModule
 * are found by name regardless of case, a .dll suffix or a leading folder. Real shared objects
 * such as libm load by file name. Each load is counted until FreeLibrary gives it back. Version
 * queries return a fixed-file-info block built from a builtin module's 64-bit version, and paths
 * in the system folder name builtin modules.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/win/hresult.h"
#include "platform/win/lasterror.h"
#include "platform/win/modules.h"
#include "platform/win/version.h"

namespace {
int AddOne(int x) { return x + 1; }
}  // namespace

TEST(Modules, BuiltinModuleResolvesByNameWithoutCase) {
  // The 64-bit version's upper 32 bits become dwFileVersionMS and its lower 32 bits become
  // dwFileVersionLS, as the Versions test shows with 0x0004000900000386.
  RegisterBuiltinModule("testmod.dll", {EntryPoint("AddOne", &AddOne)}, 0x0009000000020003ull);
  HMODULE a = LoadLibraryA("TESTMOD.DLL");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(LoadLibraryA("testmod"), a);  // ".dll" is implied
  // A backslash folder path and a different case still give the same handle as the bare name.
  EXPECT_EQ(LoadLibraryW(L"C:\\Windows\\System32\\TestMod.dll"), a);
  auto fn = reinterpret_cast<int (*)(int)>(GetProcAddress(a, "AddOne"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(41), 42);
  EXPECT_EQ(GetProcAddress(a, "addone"), nullptr);  // entry point names keep their case
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // A small integer in place of a name pointer is an ordinal lookup, which gives nullptr.
  EXPECT_EQ(GetProcAddress(a, reinterpret_cast<LPCSTR>(1)), nullptr);  // ordinal

  char name[64];
  EXPECT_EQ(GetModuleFileNameA(a, name, sizeof name), std::strlen("testmod.dll"));
  EXPECT_STREQ(name, "testmod.dll");
  EXPECT_EQ(GetModuleHandleA("testmod.dll"), a);

  // There were three loads (upper-case name, bare name, wide path), while GetModuleHandleA adds
  // none. Three frees therefore succeed and a fourth fails, after which the handle resolves no
  // entry points.
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_FALSE(FreeLibrary(a));  // every load given back
  EXPECT_EQ(GetProcAddress(a, "AddOne"), nullptr);
}

TEST(Modules, RealSharedObjectThroughDlopen) {
  HMODULE m = LoadLibraryA("libm.so.6");
  ASSERT_NE(m, nullptr);
  auto cosine = reinterpret_cast<double (*)(double)>(GetProcAddress(m, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(GetProcAddress(m, "no_such_symbol_here"), nullptr);
  char path[512];
  EXPECT_GT(GetModuleFileNameA(m, path, sizeof path), 0u);
  EXPECT_NE(std::strstr(path, "libm"), nullptr);
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_FALSE(FreeLibrary(m));

  EXPECT_EQ(LoadLibraryA("no-such-library.so"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryA("nosuchbuiltin.dll"), nullptr);
  // An address that LoadLibrary never returned is refused rather than freed.
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x1000)));
}

TEST(Modules, ProgramModuleAndShortBuffers) {
  HMODULE self = GetModuleHandleA(nullptr);
  ASSERT_NE(self, nullptr);
  char path[4096];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  EXPECT_NE(std::strstr(path, "win_tests"), nullptr);
  char shortBuf[4];
  // With a 4-byte buffer the name is cut to 3 characters plus a terminator. The return equals the
  // buffer size and ERROR_INSUFFICIENT_BUFFER is set.
  EXPECT_EQ(GetModuleFileNameA(nullptr, shortBuf, sizeof shortBuf), 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(shortBuf[3], '\0');
  wchar_t wide[4096];
  EXPECT_EQ(GetModuleFileNameW(nullptr, wide, 4096), n);
}

TEST(Versions, BuiltinVersionAndNoneForOtherFiles) {
  RegisterBuiltinModule("verlib.dll", {}, 0x0004000900000386ull);
  // handle starts at 1 so the check below shows that the call sets it to 0.
  DWORD handle = 1;
  DWORD size = GetFileVersionInfoSizeA("verlib.dll", &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoA("verlib.dll", 0, size, block.data()));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length));
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(info->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(info->dwFileVersionMS, 0x00040009u);
  EXPECT_EQ(info->dwFileVersionLS, 0x00000386u);
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo", reinterpret_cast<void**>(&info), &length));
  // A buffer one byte short of the reported size is refused.
  EXPECT_FALSE(GetFileVersionInfoA("verlib.dll", 0, size - 1, block.data()));
  EXPECT_EQ(GetFileVersionNumber("VERLIB.DLL"), 0x0004000900000386ull);

  RegisterBuiltinModule("noversion.dll", {});
  EXPECT_EQ(GetFileVersionInfoSizeA("noversion.dll", nullptr), 0u);
  // A real shared object that was never registered as builtin has no version, so the number is 0.
  EXPECT_EQ(GetFileVersionNumber("/usr/lib/x86_64-linux-gnu/libm.so.6"), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeA("/no/such/file.dll", nullptr), 0u);
  EXPECT_EQ(GetFileVersionNumber(nullptr), 0u);
}

TEST(Versions, SystemModulePathsNameBuiltinModules) {
  RegisterBuiltinModule("sysver.dll", {}, 0x0009000000000000ull);
  char dir[8];
  // The first call's return is the size needed including the terminator, and the second call
  // returns the length without it, hence length + 1 equals needed.
  UINT needed = GetSystemDirectoryA(dir, sizeof dir);
  std::vector<char> buf(needed);
  UINT length = GetSystemDirectoryA(buf.data(), needed);
  ASSERT_EQ(length + 1, needed);
  std::string path = std::string(buf.data()) + "\\sysver.dll";
  EXPECT_EQ(GetFileVersionNumber(path.c_str()), 0x0009000000000000ull);
  // A system-folder path to a name that was never registered gives 0.
  EXPECT_EQ(GetFileVersionNumber((std::string(buf.data()) + "\\ddraw.dll").c_str()), 0u);
  wchar_t wide[64];
  EXPECT_EQ(GetSystemDirectoryW(wide, 64), length);
}
