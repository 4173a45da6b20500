// Files, archives, collections and time spans of the class library.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <string>

#include "platform/mfc/afxwin.h"

namespace {

// Uses SCISSEL_TEST_TMP when set, otherwise /tmp. An error creating the folder is ignored, so it
// surfaces later when a file is opened. An empty name returns the folder path with a trailing
// slash.
std::string TempPath(const char* name) {
  const char* dir = std::getenv("SCISSEL_TEST_TMP");
  std::string base = dir ? dir : "/tmp";
  std::error_code ignored;
  std::filesystem::create_directories(base, ignored);
  return base + "/" + name;
}

// A minimal serializable class. IMPLEMENT_SERIAL with schema 1 lets the archive record it by class
// and create a new instance when loading.
class CPoint3 : public CObject {
  DECLARE_SERIAL(CPoint3)
 public:
  int x = 0, y = 0, z = 0;
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring())
      ar << x << y << z;
    else
      ar >> x >> y >> z;
  }
};
IMPLEMENT_SERIAL(CPoint3, CObject, 1)

TEST(MfcFile, ArchiveRoundTripAndDamagedInput) {
  std::string path = TempPath("archive.bin");
  {
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    CArchive ar(&file, CArchive::store);
    CPoint3 p;
    p.x = 1, p.y = -2, p.z = 3;
    // The writes must come in the same order as the reads below: int, double, string, then the
    // object.
    ar << 42 << 2.5 << CString("clip");
    ar.WriteObject(&p);
    ar.Close();
  }
  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus(path.c_str(), status));
  EXPECT_GT(status.m_size, 20);
  EXPECT_FALSE(status.m_attribute & CFile::directory);
  {
    CFile file(path.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    int i = 0;
    double d = 0;
    CString s;
    ar >> i >> d >> s;
    EXPECT_EQ(i, 42);
    EXPECT_EQ(d, 2.5);
    EXPECT_STREQ(s, "clip");
    CPoint3* p = nullptr;
    // Loading the pointer creates a new CPoint3, which the test owns and must delete.
    ar >> p;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->y, -2);
    delete p;
    // Reading past the end is an archive error, not garbage.
    try {
      ar >> i;
      FAIL();
    } catch (CArchiveException* e) {
      EXPECT_EQ(e->m_cause, CArchiveException::endOfFile);
      // Archive exceptions arrive as heap pointers and are released through Delete rather than
      // delete.
      e->Delete();
    }
  }
  CFileStatus dir;
  // An empty name gives the folder itself, which must report the directory attribute.
  ASSERT_TRUE(CFile::GetStatus(TempPath("").c_str(), dir));
  EXPECT_TRUE(dir.m_attribute & CFile::directory);
  EXPECT_FALSE(CFile::GetStatus(TempPath("missing.file").c_str(), dir));
  CFile missing;
  CFileException error;
  EXPECT_FALSE(missing.Open(TempPath("missing.file").c_str(), CFile::modeRead, &error));
  // A failed Open fills the supplied exception object instead of throwing.
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  CFile::Remove(path.c_str());
}

TEST(MfcCollections, ListsMapsAndTimeSpans) {
  CStringList names;
  names.AddTail(CString("a"));
  names.AddTail(CString("b"));
  POSITION pos = names.GetHeadPosition();
  EXPECT_STREQ(names.GetNext(pos), "a");
  EXPECT_STREQ(names.GetNext(pos), "b");
  EXPECT_EQ(pos, nullptr);
  CMap<int, int, CString, const CString&> map;
  map.SetAt(271, CString("Help"));
  CString value;
  EXPECT_TRUE(map.Lookup(271, value));
  EXPECT_STREQ(value, "Help");
  EXPECT_FALSE(map.Lookup(5, value));
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds.
  EXPECT_STREQ(CTimeSpan(3725).Format("%H:%M:%S"), "01:02:05");
  EXPECT_STREQ(CTimeSpan(0).Format("%H:%M:%S"), "00:00:00");
  // %D prints days unpadded and %% prints a literal percent sign.
  EXPECT_STREQ(CTimeSpan(2, 3, 4, 5).Format("%D %H%%"), "2 03%");
}

}  // namespace
