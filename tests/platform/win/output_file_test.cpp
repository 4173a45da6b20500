// The output file rule every writer follows: a fresh temporary file beside the final name,
// renamed when complete, removed otherwise, with the system's reason for a failure.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/win/hresult.h"
#include "platform/win/output_file.h"
#include "tests/platform/win/access_lists.h"
#include "tests/platform/win/temp_dir.h"

namespace {

size_t EntryCount(const std::filesystem::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(TemporaryOutputFile, IsFreshBesideTheFinalNameAndNeverOutlivesAFailure) {
  TempDir dir("output-file");
  const std::string finalPath = dir / "clip.wmv";
  std::ofstream(finalPath) << "the old clip";
  {
    TemporaryOutputFile file;
    FILE_ERROR error;
    ASSERT_TRUE(file.Create(finalPath, &error)) << error.strText;
    EXPECT_EQ(std::filesystem::path(file.TemporaryPath()).parent_path(), dir.path());
    EXPECT_NE(file.TemporaryPath(), finalPath);
    EXPECT_EQ(std::filesystem::file_size(file.TemporaryPath()), 0u);
    // Abandoned: the temporary file goes, the old clip stays.
  }
  EXPECT_EQ(EntryCount(dir.path()), 1u);

  TemporaryOutputFile file;
  FILE_ERROR error;
  ASSERT_TRUE(file.Create(finalPath, &error));
  std::ofstream(file.TemporaryPath()) << "the new clip";
  ASSERT_TRUE(file.Commit(&error)) << error.strText;
  EXPECT_FALSE(file.IsCreated());
  std::ifstream in(finalPath);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "the new clip");
  EXPECT_EQ(EntryCount(dir.path()), 1u);

  // A folder that is not there, and a rename that cannot happen (a folder holds the final name).
  EXPECT_FALSE(file.Create(dir / "missing/clip.wmv", &error));
  EXPECT_EQ(error.nErrno, ENOENT);
  EXPECT_STREQ(HResultText(HResultFromErrno(error.nErrno)), "The system cannot find the path specified.");
  std::filesystem::create_directories(dir / "taken/inside");
  ASSERT_TRUE(file.Create(dir / "taken", &error));
  EXPECT_FALSE(file.Commit(&error));
  EXPECT_FALSE(error.strText.empty());
  EXPECT_EQ(EntryCount(dir.path()), 2u);  // the clip and the folder, no temporary file
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Another user of the folder swaps the temporary file for something else while it is written:
// the commit finds that the name no longer holds the file written and refuses, the final name
// keeps what it held, the linked file keeps its bytes, and nothing is left at the temporary name.
TEST(TemporaryOutputFile, TheCommitRefusesANameThatNoLongerHoldsTheFileWritten) {
  TempDir dir("output-file-swap");
  const std::string victim = dir / "victim.dat", finalPath = dir / "clip.avi";
  const struct {
    const char* name;
    std::function<void(const std::string& temporary)> swap;
  } cases[] = {
      {"symbolic link", [&](const std::string& t) { std::filesystem::create_symlink(victim, t); }},
      {"hard link", [&](const std::string& t) { std::filesystem::create_hard_link(victim, t); }},
      {"another file", [&](const std::string& t) { std::ofstream(t) << "not ours"; }},
      {"nothing", [&](const std::string&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(victim) << "someone else's file";
    std::ofstream(finalPath) << "the old clip";
    TemporaryOutputFile file;
    FILE_ERROR error;
    ASSERT_TRUE(file.Create(finalPath, &error)) << error.strText;
    const std::string temporary = file.TemporaryPath();
    ASSERT_EQ(write(file.Descriptor(), "the new clip", 12), 12);
    std::filesystem::remove(temporary);
    c.swap(temporary);
    EXPECT_FALSE(file.Commit(&error));
    EXPECT_NE(error.strText.find("replaced"), std::string::npos) << error.strText;
    EXPECT_EQ(HResultFromErrno(error.nErrno), HRESULT_FROM_WIN32(ERROR_FILE_INVALID));
    EXPECT_EQ(Bytes(victim), "someone else's file");
    EXPECT_EQ(Bytes(finalPath), "the old clip");
    EXPECT_FALSE(std::filesystem::is_symlink(finalPath));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
    EXPECT_EQ(EntryCount(dir.path()), 2u);
  }
}

// A link standing at the final name is replaced, never written through; what it led to stays.
TEST(TemporaryOutputFile, ALinkAtTheFinalNameIsReplacedNotFollowed) {
  TempDir dir("output-file-final-link");
  const std::string victim = dir / "victim.dat", finalPath = dir / "clip.avi";
  std::ofstream(victim) << "someone else's file";
  std::filesystem::create_symlink(victim, finalPath);
  TemporaryOutputFile file;
  FILE_ERROR error;
  ASSERT_TRUE(file.Create(finalPath, &error)) << error.strText;
  ASSERT_EQ(write(file.Descriptor(), "the new clip", 12), 12);
  ASSERT_TRUE(file.Commit(&error)) << error.strText;
  EXPECT_FALSE(std::filesystem::is_symlink(finalPath));
  EXPECT_EQ(Bytes(finalPath), "the new clip");
  EXPECT_EQ(Bytes(victim), "someone else's file");
}

// A copy beside a user's files takes its name only while it is free, whatever stands there.
TEST(TemporaryOutputFile, WithoutReplacingTakesOnlyAFreeName) {
  TempDir dir("output-file-new");
  const std::string finalPath = dir / "movie_idx.wmv";
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "a file");
    std::filesystem::remove(finalPath);
    if (link)
      std::filesystem::create_symlink("elsewhere", finalPath);
    else
      std::ofstream(finalPath) << "the user's own";
    TemporaryOutputFile file;
    file.SetNoReplace(true);
    FILE_ERROR error;
    ASSERT_TRUE(file.Create(finalPath, &error));
    std::ofstream(file.TemporaryPath()) << "the copy";
    EXPECT_FALSE(file.Commit(&error));
    EXPECT_EQ(error.nErrno, EEXIST);
    EXPECT_EQ(std::filesystem::is_symlink(finalPath), link);
    EXPECT_EQ(EntryCount(dir.path()), 1u);  // no temporary file left
  }
  std::filesystem::remove(finalPath);
  TemporaryOutputFile file;
  file.SetNoReplace(true);
  FILE_ERROR error;
  ASSERT_TRUE(file.Create(finalPath, &error));
  std::ofstream(file.TemporaryPath()) << "the copy";
  ASSERT_TRUE(file.Commit(&error)) << error.strText;
  std::string text;
  std::getline(std::ifstream(finalPath), text);
  EXPECT_EQ(text, "the copy");
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(TemporaryOutputFile, WriteFailuresGiveResultsThatSayWhy) {
  EXPECT_STREQ(HResultText(HResultFromErrno(ENOSPC)), "There is not enough space on the disk.");
  EXPECT_EQ(HResultFromErrno(EACCES), E_ACCESSDENIED);
  EXPECT_STREQ(HResultText(HResultFromErrno(EROFS)), "The media is write protected.");
  EXPECT_EQ(HResultFromErrno(0), E_FAIL);
}

}  // namespace

namespace {

// A run's folder is the one opened at its start: while it stands at its path files are made and
// named in it; once it is moved away or its path leads elsewhere (a link, another folder), no file
// is made or committed there, nor in what now stands at the path, and the reason says so.
TEST(CheckedOutputFolder, FilesGoOnlyToTheFolderOpenedWhileItStandsAtItsPath) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& elsewhere)> replace;
  } cases[] = {
      {"moved away", [](const fs::path& f, const fs::path&) { fs::rename(f, f.string() + ".moved"); }},
      {"a link to another folder",
       [](const fs::path& f, const fs::path& e) {
         fs::rename(f, f.string() + ".moved");
         fs::create_directory_symlink(e, f);
       }},
      {"another folder",
       [](const fs::path& f, const fs::path&) {
         fs::rename(f, f.string() + ".moved");
         fs::create_directory(f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("checked-folder");
    const fs::path folder = dir / "out", elsewhere = dir / "elsewhere";
    fs::create_directory(folder);
    fs::create_directory(elsewhere);
    CheckedOutputFolder checked;
    FILE_ERROR error;
    ASSERT_TRUE(checked.Open(folder.string() + "/", &error)) << error.strText;
    TemporaryOutputFile first, second;
    ASSERT_TRUE(first.Create((folder / "clip_1.mp4").string(), &error)) << error.strText;
    ASSERT_TRUE(first.Commit(&error)) << error.strText;
    ASSERT_TRUE(second.Create((folder / "clip_2.mp4").string(), &error)) << error.strText;

    c.replace(folder, elsewhere);
    EXPECT_FALSE(checked.StillInPlace(&error));
    const std::string replaced = "the output folder '" + folder.string() + "' was replaced or moved away";
    // The clip in work is not committed, and no later one is begun.
    error = FILE_ERROR();
    EXPECT_FALSE(second.Commit(&error));
    EXPECT_EQ(error.strText.rfind(replaced, 0), 0u) << error.strText;
    TemporaryOutputFile third;
    error = FILE_ERROR();
    EXPECT_FALSE(third.Create((folder / "clip_3.mp4").string(), &error));
    EXPECT_EQ(error.strText.rfind(replaced, 0), 0u) << error.strText;
    EXPECT_EQ(HResultFromErrno(error.nErrno), HRESULT_FROM_WIN32(ERROR_FILE_INVALID));
    // The folder opened holds the first clip alone; nothing went elsewhere.
    EXPECT_EQ(EntryCount(folder.string() + ".moved"), 1u);
    EXPECT_TRUE(fs::exists(folder.string() + ".moved/clip_1.mp4"));
    EXPECT_EQ(EntryCount(elsewhere), 0u);
    if (fs::is_directory(fs::symlink_status(folder))) EXPECT_EQ(EntryCount(folder), 0u);
  }
}

// A file made to follow another's access never gives anyone more: no permission bit the other file
// lacks, and no group bit for a group other than its (a folder that hands its own group down to
// new files gets no say).
TEST(TemporaryOutputFile, AFileLimitedToAnothersAccessIsNeverMoreOpen) {
  namespace fs = std::filesystem;
  TempDir dir("limited-access");
  const fs::path folder = dir / "shared";
  fs::create_directory(folder);
  // The folder's group differs from the process's, and it hands it down.
  const gid_t folderGroup = getegid() == 0 ? 65534 : getegid();
  ASSERT_EQ(chown(folder.c_str(), static_cast<uid_t>(-1), folderGroup), 0);
  ASSERT_EQ(chmod(folder.c_str(), 02777), 0);
  const mode_t saved = umask(0);
  for (const mode_t mode : {0600, 0640, 0644}) {
    SCOPED_TRACE(mode);
    FILE_ACCESS access;
    access.bValid = true;
    access.mode = mode;
    access.gid = getegid();
    TemporaryOutputFile file;
    file.LimitAccess(access);
    FILE_ERROR error;
    ASSERT_TRUE(file.Create((folder / "copy.wmv").string(), &error)) << error.strText;
    struct stat st {};
    ASSERT_EQ(fstat(file.Descriptor(), &st), 0);
    EXPECT_EQ(st.st_mode & ~mode & 07777, 0u) << std::oct << st.st_mode;
    if (st.st_mode & 070) {
      EXPECT_EQ(st.st_gid, access.gid);
    }
  }
  umask(saved);
}

// A folder whose default access list names another account (as shared media folders have) hands
// that entry to every new file: a file made to follow another's access takes that file's list in
// its place, or none when that file has none, before a byte is written; its mode stays that
// file's, narrowed by the umask.
TEST(TemporaryOutputFile, AFileLimitedToAnothersAccessTakesItsAccessListNotTheFoldersDefault) {
  namespace fs = std::filesystem;
  TempDir dir("access-list");
  const std::string plain = dir / "plain.wmv", listed = dir / "listed.wmv";
  std::ofstream(plain) << "no list";
  std::ofstream(listed) << "a list";
  chmod(plain.c_str(), 0640);
  chmod(listed.c_str(), 0640);
  SET_FACL_OR_SKIP("-m u:65534:r", listed);
  const std::string shared = dir / "shared", own = dir / "own";
  fs::create_directory(shared);
  fs::create_directory(own);
  SET_FACL_OR_SKIP("-d -m u:65534:r,g:65534:r", shared);
  const struct Case {
    const char* name;
    std::string input, folder;
    mode_t umask, mode;
    bool inputsList;  // else none
  } cases[] = {
      {"no list, default list", plain, shared, 0, 0640, false},
      {"no list, default list, umask 077", plain, shared, 077, 0600, false},
      {"a list, default list", listed, shared, 0, 0640, true},
      {"a list, no default list", listed, own, 0, 0640, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mode_t saved = umask(c.umask);
    TemporaryOutputFile file;
    file.LimitAccess(AccessOfFile(c.input.c_str()));
    FILE_ERROR error;
    ASSERT_TRUE(file.Create(c.folder + "/copy.wmv", &error)) << error.strText;
    umask(saved);
    struct stat st {};
    ASSERT_EQ(fstat(file.Descriptor(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << st.st_mode;
    EXPECT_EQ(AccessListBytes(file.TemporaryPath()), c.inputsList ? AccessListBytes(c.input) : "");
  }
}

// A folder held from the moment a file in it was looked at: files are found and removed through it
// whatever stands at its path by then, and a file is removed only when it is the very one given,
// never another file or a link someone put at its name.
TEST(HeldFolder, HoldsOnlyTheFileSeenAndRemovesOnlyThatFile) {
  namespace fs = std::filesystem;
  TempDir dir("held-folder");
  const fs::path folder = dir / "videos";
  fs::create_directory(folder);
  std::ofstream(folder / "movie.wmv") << "the input";
  std::ofstream(folder / "movie_idx.wmv") << "the copy";
  std::ofstream(dir / "theirs.wmv") << "another file";
  const FILE_SNAPSHOT input = SnapshotOfFile((folder / "movie.wmv").c_str());
  const FILE_SNAPSHOT copy = SnapshotOfFile((folder / "movie_idx.wmv").c_str());
  EXPECT_EQ(HoldFolderOf((folder / "movie.wmv").string(), copy), nullptr);
  const std::shared_ptr<const OPEN_FOLDER> held = HoldFolderOf((folder / "movie.wmv").string(), input);
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(FolderInPlace(*held));

  // Another file, then a link to the copy, at the copy's name: neither is removed, nor what the
  // link leads to.
  fs::rename(folder / "movie_idx.wmv", dir / "copy.moved");
  fs::copy_file(dir / "theirs.wmv", folder / "movie_idx.wmv");
  EXPECT_FALSE(RemoveFromFolder(*held, "movie_idx.wmv", copy));
  EXPECT_TRUE(fs::exists(folder / "movie_idx.wmv"));
  fs::remove(folder / "movie_idx.wmv");
  fs::create_symlink(dir / "copy.moved", folder / "movie_idx.wmv");
  EXPECT_FALSE(RemoveFromFolder(*held, "movie_idx.wmv", copy));
  EXPECT_TRUE(fs::exists(dir / "copy.moved"));
  fs::remove(folder / "movie_idx.wmv");
  fs::rename(dir / "copy.moved", folder / "movie_idx.wmv");

  // The folder swapped for a link to another one: the held folder is no longer in place, and the
  // copy is still removed from it, not from the other folder.
  fs::rename(folder, dir / "videos.moved");
  fs::create_directory(dir / "elsewhere");
  std::ofstream(dir / "elsewhere/movie_idx.wmv") << "theirs";
  fs::create_directory_symlink(dir / "elsewhere", folder);
  EXPECT_FALSE(FolderInPlace(*held));
  const int fd = OpenInFolder(*held, "movie_idx.wmv");
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(IsSameSnapshot(SnapshotOfDescriptor(fd), copy));
  close(fd);
  EXPECT_TRUE(RemoveFromFolder(*held, "movie_idx.wmv", copy));
  EXPECT_FALSE(fs::exists(dir / "videos.moved/movie_idx.wmv"));
  EXPECT_TRUE(fs::exists(dir / "elsewhere/movie_idx.wmv"));
}

}  // namespace
