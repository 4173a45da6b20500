/*
 * Tests the registry emulation through its Win32 calls. It covers key paths that create and open
 * regardless of case, value storage, and the size protocol of RegQueryValueEx. It also covers
 * conversion between wide and narrow strings, enumeration order, deletion with stale handles,
 * per-handle access rights and concurrent use. A fixture gives each test its own key under
 * HKEY_CURRENT_USER, named after the test, and deletes that tree afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/hresult.h"
#include "platform/win/registry.h"

namespace {

// Each test works below its own key so that the shared tree does not couple them.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Because the path ends in the running test's name, each test's SetUp creates a distinct key,
    // for example one ending in DeletionAndStaleHandles.
    m_path = std::string("Software\\ScisselTest\\") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr),
        ERROR_SUCCESS);
  }
  // The handle is closed before the tree is deleted, and the wide path is built by widening each
  // char, which is enough for ASCII test names.
  void TearDown() override {
    RegCloseKey(m_key);
    std::wstring wide(m_path.begin(), m_path.end());
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, wide.c_str()), ERROR_SUCCESS);
  }
  // An ASSERT inside a void helper ends only the helper, not the calling test.
  void SetDword(HKEY key, const char* name, DWORD v) {
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v), ERROR_SUCCESS);
  }

  std::string m_path;
  // m_key is opened with KEY_ALL_ACCESS, so tests can create sub keys and values under it.
  HKEY m_key = nullptr;
};

}  // namespace

TEST_F(Registry, CreateOpenIsCaseInsensitiveAndBuildsThePath) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  // One call builds all three missing levels, and disposition tells a newly created key from an
  // existing one that was opened.
  ASSERT_EQ(RegCreateKeyExA(m_key, "Media Type\\Extensions\\.avi", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExA(m_key, "MEDIA TYPE\\extensions\\.AVI", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);

  // Opening from the root with a differently cased full path reaches the same key, and a failed
  // open leaves the out handle null.
  std::string full = m_path + "\\media type\\Extensions";
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, full.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  HKEY again = nullptr;
  EXPECT_EQ(RegOpenKeyExW(key, L".Avi", 0, KEY_READ, &again), ERROR_SUCCESS);
  RegCloseKey(again);
  EXPECT_EQ(RegOpenKeyExA(key, ".mkv", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(again, nullptr);
  RegCloseKey(key);
  // The roots are separate trees.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, full.c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ValuesRoundTripWithTheSizeProtocol) {
  const char text[] = "{E436EBB5-524F-11CE-9F53-0020AF0BA770}";
  ASSERT_EQ(RegSetValueExA(m_key, "Source Filter", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  SetDword(m_key, "xvid", 1);
  const BYTE blob[] = {1, 2, 3, 0, 5};
  ASSERT_EQ(RegSetValueExA(m_key, "FilterData", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  // A null data pointer asks only for the type and size; for REG_SZ the size includes the
  // terminator, so it equals sizeof text.
  EXPECT_EQ(RegQueryValueExA(m_key, "source filter", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, sizeof text);
  std::vector<BYTE> buf(size);
  // One byte too few gives ERROR_MORE_DATA and writes the needed size back into small.
  DWORD small = size - 1;
  EXPECT_EQ(RegQueryValueExA(m_key, "Source Filter", nullptr, &type, buf.data(), &small), ERROR_MORE_DATA);
  EXPECT_EQ(small, sizeof text);
  EXPECT_EQ(RegQueryValueExA(m_key, "Source Filter", nullptr, &type, buf.data(), &size), ERROR_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(buf.data()), text);

  DWORD value = 0, cb = sizeof value;
  EXPECT_EQ(RegQueryValueExA(m_key, "XVID", nullptr, &type, reinterpret_cast<BYTE*>(&value), &cb), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 1u);
  BYTE out[8];
  cb = sizeof out;
  EXPECT_EQ(RegQueryValueExA(m_key, "FilterData", nullptr, &type, out, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, sizeof blob);
  EXPECT_EQ(std::memcmp(out, blob, sizeof blob), 0);

  EXPECT_EQ(RegQueryValueExA(m_key, "missing", nullptr, &type, nullptr, &cb), ERROR_FILE_NOT_FOUND);
  // Data without a size pointer is rejected, while a query for the type alone, with both pointers
  // null, succeeds.
  EXPECT_EQ(RegQueryValueExA(m_key, "xvid", nullptr, &type, out, nullptr), ERROR_INVALID_PARAMETER);
  // Only the type asked for.
  type = 0;
  EXPECT_EQ(RegQueryValueExA(m_key, "xvid", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);

  // Overwriting keeps one value, with the new type.
  ASSERT_EQ(RegSetValueExA(m_key, "XVID", 0, REG_BINARY, blob, 2), ERROR_SUCCESS);
  DWORD count = 0;
  EXPECT_EQ(RegQueryInfoKeyA(m_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // The three values are Source Filter, FilterData and the xvid entry, which the XVID write
  // matched regardless of case and turned into REG_BINARY.
  EXPECT_EQ(count, 3u);

  // The default value has an empty name.
  ASSERT_EQ(RegSetValueExA(m_key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("Name"), 5), ERROR_SUCCESS);
  cb = sizeof out;
  // A null name on set and an empty name on query address the same default value; the cb of 5 is
  // Name plus its terminator.
  EXPECT_EQ(RegQueryValueExA(m_key, "", nullptr, &type, out, &cb), ERROR_SUCCESS);
  EXPECT_EQ(cb, 5u);
}

TEST_F(Registry, WideAndNarrowFormsSeeTheSameStrings) {
  const wchar_t wide[] = L"caf\u00e9";
  ASSERT_EQ(RegSetValueExW(m_key, L"FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide), sizeof wide),
            ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(m_key, "friendlyname", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);  // "caf" + two UTF-8 bytes + terminator
  char narrow[8];
  size = sizeof narrow;
  EXPECT_EQ(RegQueryValueExA(m_key, "FriendlyName", nullptr, nullptr, reinterpret_cast<BYTE*>(narrow), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(narrow, "caf\xc3\xa9");
  wchar_t back[8];
  size = sizeof back;
  EXPECT_EQ(RegQueryValueExW(m_key, L"FriendlyName", nullptr, nullptr, reinterpret_cast<BYTE*>(back), &size),
            ERROR_SUCCESS);
  // The wide query returns the original byte count, so the string survives the round trip through
  // storage.
  EXPECT_EQ(size, sizeof wide);
  EXPECT_STREQ(back, wide);

  const char multi[] = "a\0bc\0";  // REG_MULTI_SZ keeps its inner terminators
  ASSERT_EQ(RegSetValueExA(m_key, "List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi), sizeof multi),
            ERROR_SUCCESS);
  wchar_t wideList[8];
  size = sizeof wideList;
  EXPECT_EQ(RegQueryValueExW(m_key, L"List", nullptr, nullptr, reinterpret_cast<BYTE*>(wideList), &size),
            ERROR_SUCCESS);
  // sizeof multi is 6, counting the literal's own terminator, so six wide characters come back,
  // ending in two terminators.
  EXPECT_EQ(size, 6 * sizeof(wchar_t));
  EXPECT_EQ(std::wstring(wideList, 6), std::wstring(L"a\0bc\0\0", 6));
}

TEST_F(Registry, EnumerationOrderAndProtocol) {
  for (const char* name : {"Zeta", "alpha", "Beta"}) {
    HKEY k;
    RegCreateKeyExA(m_key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegCloseKey(k);
  }
  SetDword(m_key, "second", 2);
  SetDword(m_key, "first", 1);

  std::vector<std::string> keys;
  char name[64];
  for (DWORD i = 0;; ++i) {
    DWORD len = sizeof name;
    LSTATUS rc = RegEnumKeyExA(m_key, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(len, std::strlen(name));
    keys.push_back(name);
  }
  // Sub keys were created as Zeta, alpha, Beta but enumerate in alphabetical order that ignores
  // case.
  EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "Beta", "Zeta"}));
  DWORD len = 5;  // "alpha" needs 6 with its terminator
  EXPECT_EQ(RegEnumKeyExA(m_key, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  wchar_t wname[8];
  len = 8;
  EXPECT_EQ(RegEnumKeyExW(m_key, 2, wname, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(wname, L"Zeta");
  DWORD subKeys = 0, maxKey = 0, valueCount = 0, maxName = 0, maxData = 0;
  EXPECT_EQ(RegQueryInfoKeyW(m_key, nullptr, nullptr, nullptr, &subKeys, &maxKey, nullptr, &valueCount, &maxName,
                             &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  // The reported lengths exclude terminators: 5 for alpha, 6 for second, and 4 bytes for a DWORD.
  EXPECT_EQ(maxKey, 5u);
  EXPECT_EQ(valueCount, 2u);
  EXPECT_EQ(maxName, 6u);
  EXPECT_EQ(maxData, 4u);

  std::vector<std::string> values;
  for (DWORD i = 0;; ++i) {
    DWORD nameLen = sizeof name, type = 0, data = 0, cb = sizeof data;
    LSTATUS rc = RegEnumValueA(m_key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(&data), &cb);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    values.push_back(std::string(name) + "=" + std::to_string(data));
  }
  // Unlike keys, values enumerate in the order they were set, so second comes before first.
  EXPECT_EQ(values, (std::vector<std::string>{"second=2", "first=1"}));
  DWORD nameLen = sizeof name, cb = 2;
  BYTE small[2];
  EXPECT_EQ(RegEnumValueA(m_key, 0, name, &nameLen, nullptr, nullptr, small, &cb), ERROR_MORE_DATA);
  // On ERROR_MORE_DATA, cb is raised to the 4 bytes the DWORD needs.
  EXPECT_EQ(cb, 4u);
}

TEST_F(Registry, DeletionAndStaleHandles) {
  HKEY child = nullptr, grandchild = nullptr;
  RegCreateKeyExA(m_key, "child\\grandchild", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &grandchild, nullptr);
  RegOpenKeyExA(m_key, "child", 0, KEY_ALL_ACCESS, &child);
  SetDword(child, "v", 1);

  EXPECT_EQ(RegDeleteKeyA(m_key, "child"), ERROR_ACCESS_DENIED);  // has a sub key
  EXPECT_EQ(RegDeleteValueA(child, "V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(child, "v"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(m_key, "child\\GRANDCHILD"), ERROR_SUCCESS);
  DWORD type;
  // A handle to a deleted key stays open, but operations on it return ERROR_KEY_DELETED; closing
  // it still succeeds.
  EXPECT_EQ(RegQueryValueExA(grandchild, "x", nullptr, &type, nullptr, nullptr), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(grandchild), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(m_key, "child"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(m_key, "child"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegFlushKey(child), ERROR_KEY_DELETED);
  RegCloseKey(child);

  // A second close of the same handle fails, as does an invented handle, while closing a
  // predefined root succeeds.
  EXPECT_EQ(RegCloseKey(child), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegFlushKey(m_key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
}

TEST_F(Registry, AccessRightsOfAHandleAreKept) {
  HKEY readOnly = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, KEY_READ, &readOnly), ERROR_SUCCESS);
  DWORD v = 1;
  // A handle's rights are those asked for when it was opened, so a KEY_READ handle can neither set
  // values nor create sub keys.
  EXPECT_EQ(RegSetValueExA(readOnly, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExA(readOnly, "new", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_ACCESS_DENIED);
  RegCloseKey(readOnly);
}

TEST_F(Registry, ConcurrentWritersAndReaders) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      // Each thread cycles through ten names (i % 10), so 4 threads give 40 distinct keys;
      // repeated creates reopen existing keys, which is why the count is 40 and not 800.
      for (int i = 0; i < 200; ++i) {
        HKEY k;
        std::string name = "k" + std::to_string(t) + "_" + std::to_string(i % 10);
        if (RegCreateKeyExA(m_key, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != ERROR_SUCCESS)
          continue;
        DWORD v = static_cast<DWORD>(i);
        RegSetValueExA(k, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
        char buf[32];
        DWORD len = sizeof buf;
        // The enumeration runs while other threads add keys, so reads overlap writes; its result
        // is ignored.
        RegEnumKeyExA(m_key, 0, buf, &len, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(k);
      }
    });
  for (auto& t : threads) t.join();
  DWORD subKeys = 0;
  RegQueryInfoKeyA(m_key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  EXPECT_EQ(subKeys, 40u);
}
