/*
 * Exercises the device-path file layer on a real directory and checks what reached the disk. Tests
 * on the FilesTest fixture act through backslash paths, then look at the same files through
 * std::filesystem and plain streams, so a mistake shared by the layer's reads and writes still
 * shows. The current device root is shared by the whole process: the TempRoot made last sets it,
 * and a test that makes a second one must switch back before it uses device paths. The debug
 * output, the free-space limit and an environment variable are shared in the same way, and the
 * tests that change them put them back. Links, hard links and file marks are planted with host
 * calls, because the layer itself refuses to change anything through a link.
 */
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/testing/TestSupport.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Reads the bytes without the device layer and without translating line ends, so "\r\n" stays
// visible. A file that cannot be opened gives an empty string, so comparing with non-empty text
// also proves that the file exists.
std::string ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FilesTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so this root is made before the test
  // body runs and no files carry over from one test to the next.
  test::TempRoot root;
};

TEST_F(FilesTest, BothSpellingsOfTheNandFolderNameOneFile) {
  ASSERT_EQ(CreateDirectory("\\NAND Flash"), FileResult::Ok);
  ASSERT_EQ(ReplaceFileBytes("\\NAND Flash\\QuorlinEnv.dat", "abc"), FileResult::Ok);
  std::string data;
  // The folder and the file name are both spelled in another case than the stored one. On a
  // case-sensitive host this succeeds only if every component is matched against the names that
  // exist.
  ASSERT_EQ(ReadFileBytes("\\Nand Flash\\quorlinenv.DAT", data), FileResult::Ok);
  EXPECT_EQ(data, "abc");
  // Writing through the other spelling replaces the same file and keeps its stored name.
  ASSERT_EQ(ReplaceFileBytes("\\nand flash\\QUORLINENV.dat", "xyz"), FileResult::Ok);
  EXPECT_EQ(ReadHost(root.Host("NAND Flash/QuorlinEnv.dat")), "xyz");
  // Counts the entries directly below the root. A write that had made a second folder "nand flash"
  // beside "NAND Flash" would give 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(root.Path()), fs::directory_iterator()), 1);
}

TEST_F(FilesTest, NewFileKeepsTheCallersCase) {
  ASSERT_EQ(ReplaceFileBytes("\\Temp\\1.BMP", "x"), FileResult::NotFound);  // folder missing
  ASSERT_EQ(CreateDirectory("\\Temp"), FileResult::Ok);
  // The existing folder is found as "Temp" although the path says "temp", while the file has no
  // match yet and so is stored exactly as the caller spelled it.
  ASSERT_EQ(ReplaceFileBytes("\\temp\\Shot1.BMP", "x"), FileResult::Ok);
  EXPECT_TRUE(fs::exists(root.Host("Temp/Shot1.BMP")));
}

// Only the stick's arrival makes its folder: a write to an absent stick fails and leaves
// nothing that the storage watch could take for a stick.
TEST_F(FilesTest, TheStickFolderIsNeverMade) {
  // Refused for the folder itself and for a path below it, since making missing parents on the way
  // would otherwise bring the stick's folder into being.
  EXPECT_EQ(CreateDirectory("\\Hard Disk"), FileResult::NotFound);
  EXPECT_EQ(CreateDirectory("\\hard disk\\Marvick20x0\\Raw"), FileResult::NotFound);
  // Which error the write gives is left open; what counts is that it fails and that the next check
  // finds no folder.
  EXPECT_NE(ReplaceFileBytes("\\Hard Disk\\a.bmp", "A"), FileResult::Ok);
  EXPECT_FALSE(fs::exists(root.Host("Hard Disk")));
  // Elsewhere it is a folder like any other.
  EXPECT_EQ(CreateDirectory("\\NAND Flash\\Hard Disk\\Raw"), FileResult::Ok);
  test::InsertStick();
  // The same call that failed before the stick came now succeeds, and makes Marvick20x0 and Raw in
  // one go.
  EXPECT_EQ(CreateDirectory("\\Hard Disk\\Marvick20x0\\Raw"), FileResult::Ok);
  EXPECT_TRUE(fs::is_directory(root.Host("Hard Disk/Marvick20x0/Raw")));
}

TEST_F(FilesTest, PathsThatClimbOutOfTheRootAreRefused) {
  // A ".." is refused for being there, not for where it leads: "/a/../b" would come out as "/b",
  // inside the root, and is InvalidPath all the same. Forward slashes are tried as well as
  // backslashes.
  const struct {
    const char* path;
    FileResult expected;
  } cases[] = {
      {"\\..\\etc\\passwd", FileResult::InvalidPath},
      {"\\NAND Flash\\..\\..\\x", FileResult::InvalidPath},
      {"..", FileResult::InvalidPath},
      {"\\\\..\\x", FileResult::InvalidPath},
      {"/a/../b", FileResult::InvalidPath},
      {"", FileResult::InvalidPath},
  };
  for (const auto& c : cases) {
    fs::path host;
    EXPECT_EQ(ResolveDevicePath(c.path, host), c.expected) << c.path;
    File file;
    // Opened in the mode that would create the file, to show that the opener heeds the refusal as
    // well as the resolver.
    EXPECT_NE(file.Open(c.path, kOpenCreateAlways), FileResult::Ok) << c.path;
  }
}

// The link's target decides, not whether it exists: "Escape" leads to a real folder outside and is
// refused, "Alias" leads to a missing name inside and resolves.
TEST_F(FilesTest, SymlinkLeadingOutsideTheRootIsRefused) {
  test::TempRoot outside;  // becomes the current root; switch back below
  const fs::path target = outside.Path();
  SetDeviceRoot(root.Path());
  fs::create_symlink(target, root.Host("Escape"));
  fs::create_symlink(root.Path() / "Inner", root.Host("Alias"));  // dangling but inside
  fs::path host;
  EXPECT_EQ(ResolveDevicePath("\\Escape\\secret.txt", host), FileResult::OutsideRoot);
  // The link itself is refused as the last component too, and when it is named in another case.
  EXPECT_EQ(ResolveDevicePath("\\escape", host), FileResult::OutsideRoot);
  EXPECT_EQ(ReplaceFileBytes("\\Escape\\secret.txt", "x"), FileResult::OutsideRoot);
  EXPECT_FALSE(fs::exists(target / "secret.txt"));
  EXPECT_EQ(ResolveDevicePath("\\Alias\\x", host), FileResult::Ok);
  // A folder listing leaves such a link out as well.
  EXPECT_TRUE(FindFiles("\\Esc*").empty());
}

// Every file and folder below a host folder with its content (files) or a mark
// (folders, links), and its permission bits.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  // An example entry: a file holding "outside" with mode 0644 is stored as "outside|420", the mode
  // in decimal. For a link the target is not recorded. Two snapshots are equal when names,
  // contents and permission bits are.
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    // Asks about the entry itself without following it. With fs::status a link would be recorded
    // as whatever it leads to, and a dangling one as nothing that exists.
    const auto status = fs::symlink_status(entry.path());
    const std::string bits = std::to_string(static_cast<int>(status.permissions()));
    entries[name] = fs::is_regular_file(status) ? ReadHost(entry.path()) + "|" + bits
                    : fs::is_symlink(status)    ? "link"
                                                : "folder|" + bits;
  }
  return entries;
}

TEST_F(FilesTest, NoCallReachesOutsideTheRootThroughALink) {
  test::TempRoot outsideRoot;  // becomes the current root; switch back below
  const fs::path outside = outsideRoot.Path();
  SetDeviceRoot(root.Path());
  // A valid source inside the root, so that the copies and moves onto a link are refused because
  // of their destination and not for want of a source.
  ASSERT_EQ(ReplaceFileBytes("\\source.txt", "inside"), FileResult::Ok);
  {
    std::ofstream(outside / "existing.txt") << "outside";
  }
  fs::create_directory(outside / "folder");
  // The same links in the root and on the USB stick: live and dangling, to a file and
  // to a folder, with absolute and relative targets.
  const struct {
    const char* name;
    const char* target;  // below the outside folder
  } links[] = {{"LiveFolder", "folder"}, {"LiveFile", "existing.txt"}, {"DeadFile", "new.txt"},
               {"DeadFolder", "newfolder"}};
  std::vector<std::string> paths;
  for (const char* folder : {"", "Hard Disk"}) {
    const fs::path host = root.Path() / folder;
    fs::create_directories(host);
    // The device spelling of the same folder, ending in one separator: for the stick it is "\Hard
    // Disk\" and the link's name follows directly.
    const std::string device = std::string("\\") + folder + (*folder ? "\\" : "");
    for (const auto& link : links) {
      fs::create_symlink(outside / link.target, host / (std::string(link.name) + "Abs"));
      // A relative target counts from the folder that holds the link, so it is worked out anew for
      // each folder; the stick's links climb one level more than the root's.
      fs::create_symlink(fs::relative(outside, host) / link.target, host / (std::string(link.name) + "Rel"));
      for (const char* kind : {"Abs", "Rel"}) {
        const std::string path = device + link.name + kind;
        paths.push_back(path);                      // the link as the last component
        paths.push_back(path + "\\new.txt");        // the link in the middle
        paths.push_back(path + "\\sub\\new.txt");
      }
    }
  }
  // Taken after the links and the outside files are laid out and before the first call, so any
  // difference later comes from the calls below.
  const auto before = Snapshot(outside);
  // Each entry brings one call to the same form, a path in and a FileResult out. Copy and move
  // appear twice, with the link as destination and as source. SetDebugFile answers with a bool, so
  // its refusal is turned into the code the loop expects.
  const std::function<FileResult(const std::string&)> calls[] = {
      [](const std::string& p) { return ReplaceFileBytes(p, "x"); },
      [](const std::string& p) { File f; return f.Open(p, kOpenWrite | kOpenCreate | kOpenAppend); },
      [](const std::string& p) { File f; return f.Open(p, kOpenRead); },
      [](const std::string& p) { std::string data; return ReadFileBytes(p, data); },
      [](const std::string& p) { return CopyFile("\\source.txt", p, false); },
      [](const std::string& p) { return CopyFile(p, "\\copy.txt", false); },
      [](const std::string& p) { return MoveFile("\\source.txt", p, true); },
      [](const std::string& p) { return MoveFile(p, "\\moved.txt", true); },
      [](const std::string& p) { return CreateDirectory(p); },
      [](const std::string& p) { return SetFileAttributes(p, FILE_ATTRIBUTE_READONLY); },
      [](const std::string& p) { return DeleteFile(p); },
      [](const std::string& p) { return RemoveDirectory(p); },
      [](const std::string& p) { return SetDebugFile(p) ? FileResult::Ok : FileResult::OutsideRoot; },
  };
  // There are 48 paths: 2 folders, 4 links, 2 kinds of target and 3 positions. With 13 calls that
  // makes 624 refusals. A refused call must change nothing, which is why source.txt can serve all
  // rounds.
  for (const std::string& path : paths) {
    for (size_t k = 0; k < std::size(calls); ++k) EXPECT_EQ(calls[k](path), FileResult::OutsideRoot) << path << " call " << k;
    // These two have no result code: a refusal shows as no file information and as zero free
    // bytes.
    EXPECT_FALSE(GetFileInfo(path)) << path;
    EXPECT_EQ(GetFreeDiskSpace(path), 0u) << path;
  }
  // Debug output belongs to the whole process. It goes back to stderr here so that a log file
  // accepted by mistake would not stay in use for later tests.
  SetDebugToStderr();
  // The result codes alone would miss a call that writes first and refuses afterwards; the
  // comparison with the earlier snapshot finds it.
  EXPECT_EQ(Snapshot(outside), before);
  EXPECT_EQ(ReadHost(root.Host("source.txt")), "inside");
  EXPECT_FALSE(fs::exists(root.Host("copy.txt")) || fs::exists(root.Host("moved.txt")));
  // Listings leave the links out too.
  EXPECT_TRUE(FindFiles("\\*Abs").empty());
  EXPECT_TRUE(FindFiles("\\Hard Disk\\*Rel").empty());
  // The link leads to a real folder here, so an empty list means that the search did not go
  // through it.
  EXPECT_TRUE(FindFiles("\\Hard Disk\\LiveFolderAbs\\*").empty());
}

// Reads follow links that stay inside the root; a change never goes through a link: a
// link planted on the stick must not lead a save onto a file of the internal memory.
TEST_F(FilesTest, LinksInsideTheRootAreFollowedForReadsButRefuseChanges) {
  ASSERT_EQ(CreateDirectory("\\NAND Flash\\Setups"), FileResult::Ok);
  test::InsertStick();
  ASSERT_EQ(ReplaceFileBytes("\\NAND Flash\\Setups\\a.dat", "A"), FileResult::Ok);
  ASSERT_EQ(ReplaceFileBytes("\\Hard Disk\\source.dat", "S"), FileResult::Ok);
  fs::create_symlink("../NAND Flash", root.Host("Hard Disk/Internal"));  // relative, live
  fs::create_symlink(root.Host("NAND Flash/Setups"), root.Host("Setups"));  // absolute, live
  fs::create_symlink("NAND Flash/New.dat", root.Host("Pending"));           // relative, dangling
  fs::create_symlink("../NAND Flash/Setups/a.dat", root.Host("Hard Disk/Slot.dat"));  // a file
  std::string data;
  // The path passes the link and goes on below its target, and the names after the link are still
  // matched without regard to case.
  EXPECT_EQ(ReadFileBytes("\\hard disk\\internal\\setups\\a.dat", data), FileResult::Ok);
  EXPECT_EQ(data, "A");
  EXPECT_EQ(ReadFileBytes("\\Hard Disk\\Slot.dat", data), FileResult::Ok);
  // Here the link is on the source side of a copy, which is a read; the destination has no link in
  // it, so the copy is allowed.
  EXPECT_EQ(CopyFile("\\SETUPS\\A.DAT", "\\NAND Flash\\b.dat", true), FileResult::Ok);
  EXPECT_EQ(ReadHost(root.Host("NAND Flash/b.dat")), "A");
  // Taken after b.dat was copied, so that file is part of the state that the refused changes must
  // leave as it is.
  const auto before = Snapshot(root.Path());
  // The link stands in the middle of the path, at its end, or dangling, and on the source or the
  // destination side. All give Link rather than OutsideRoot, because the targets lie inside the
  // root.
  const std::function<FileResult()> changes[] = {
      [] { return ReplaceFileBytes("\\hard disk\\internal\\setups\\a.dat", "X"); },
      [] { return ReplaceFileBytes("\\Hard Disk\\Slot.dat", "X"); },
      [] { return ReplaceFileBytes("\\Hard Disk\\Slot.dat", "X"); },
      [] { return ReplaceFileBytes("\\Setups\\c.dat", "X"); },
      [] { return ReplaceFileBytes("\\Pending", "P"); },
      [] { return CopyFile("\\Hard Disk\\source.dat", "\\Hard Disk\\Slot.dat", false); },
      [] { return CopyFile("\\Hard Disk\\source.dat", "\\Hard Disk\\Internal\\c.dat", true); },
      [] { return MoveFile("\\Hard Disk\\source.dat", "\\Hard Disk\\Slot.dat", true); },
      [] { return MoveFile("\\Hard Disk\\Slot.dat", "\\Hard Disk\\moved.dat", true); },
      [] { return DeleteFile("\\Hard Disk\\Slot.dat"); },
      [] { return SetFileAttributes("\\Hard Disk\\Slot.dat", FILE_ATTRIBUTE_READONLY); },
      [] { return CreateDirectory("\\Hard Disk\\Internal\\New"); },
      [] { return RemoveDirectory("\\Setups"); },
      [] { return SwapInFolder("\\Hard Disk\\Internal\\Setups", "\\Hard Disk\\Swapped"); },
  };
  for (size_t k = 0; k < std::size(changes); ++k) EXPECT_EQ(changes[k](), FileResult::Link) << "change " << k;
  // Covers the whole root, so it would also show a temporary left by a refused save or changed
  // permission bits.
  EXPECT_EQ(Snapshot(root.Path()), before);
  EXPECT_EQ(FindFiles("\\Setups\\*.dat").size(), 1u);
  // A link that stays inside the root is listed under its own name and with the type of its
  // target, here a folder. Links leading outside are left out of listings altogether.
  const std::vector<FileInfo> links = FindFiles("\\Hard Disk\\Int*");
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].name, "Internal");
  EXPECT_TRUE(links[0].isDirectory);
  EXPECT_TRUE(DirectoryExists("\\Hard Disk\\Internal"));
  // A link climbing above the root is refused even when it comes back into it.
  fs::create_symlink("../" + root.Path().filename().string() + "/NAND Flash", root.Host("Roundabout"));
  // The target climbs to the root's parent and names the root again, so it ends in the real "NAND
  // Flash". The climb alone decides, and the result is OutsideRoot, not Link.
  EXPECT_EQ(ReplaceFileBytes("\\Roundabout\\x.dat", "x"), FileResult::OutsideRoot);
}

// A folder swapped in takes the old one's place in one step; the old content is left
// under the new one's name.
TEST_F(FilesTest, ASwappedInFolderReplacesTheOldOneWhole) {
  // Saving a file does not make missing folders, so both folders must be created before anything
  // is written into them.
  ASSERT_EQ(ReplaceFileBytes("\\Log\\Slot_1\\p01.csv", "old"), FileResult::NotFound);
  ASSERT_EQ(CreateDirectory("\\Log\\Slot_1"), FileResult::Ok);
  ASSERT_EQ(CreateDirectory("\\Log\\Slot_1.tmp"), FileResult::Ok);
  ASSERT_EQ(ReplaceFileBytes("\\Log\\Slot_1\\p01.csv", "old"), FileResult::Ok);
  ASSERT_EQ(ReplaceFileBytes("\\Log\\Slot_1.tmp\\p01.csv", "new"), FileResult::Ok);
  EXPECT_EQ(SwapInFolder("\\Log\\Slot_1.tmp", "\\Log\\Slot_1"), FileResult::Ok);
  EXPECT_EQ(ReadHost(root.Host("Log/Slot_1/p01.csv")), "new");
  EXPECT_EQ(ReadHost(root.Host("Log/Slot_1.tmp/p01.csv")), "old");
  // Takes the folder together with the file in it, where RemoveDirectory refuses a folder that is
  // not empty.
  EXPECT_EQ(RemoveFolderTree("\\Log\\Slot_1.tmp"), FileResult::Ok);
  EXPECT_FALSE(fs::exists(root.Host("Log/Slot_1.tmp")));
  // Into a name that is free: a plain rename.
  ASSERT_EQ(CreateDirectory("\\Log\\Slot_2.tmp"), FileResult::Ok);
  EXPECT_EQ(SwapInFolder("\\Log\\Slot_2.tmp", "\\Log\\Slot_2"), FileResult::Ok);
  EXPECT_TRUE(fs::is_directory(root.Host("Log/Slot_2")));
  EXPECT_FALSE(fs::exists(root.Host("Log/Slot_2.tmp")));
}

// The start-up removes what saves cut off left: temporaries and the folders of a swap,
// in the folder and below it; nothing else.
TEST_F(FilesTest, TheLeftoversOfCutOffSavesAreRemoved) {
  // Seven files, of which four must go: the two ".tmp" files outside a swap folder and both files
  // in "Slot_1.tmp". The p01.csv in there has an ordinary name and goes because of its folder.
  for (const char* file : {"a.dat", "a.dat.tmp", "RAW/Slot_1/Raw_Slot_1.bin.tmp", "RAW/Slot_1/Raw_Slot_1.bin",
                           "Log Data/Slot_1.tmp/p01.csv", "Log Data/Slot_1.tmp/p02.csv.tmp", "Log Data/Slot_1/p01.csv"}) {
    fs::create_directories(root.Host("NAND Flash/" + fs::path(file).parent_path().string()));
    std::ofstream(root.Host(std::string("NAND Flash/") + file)) << "x";
  }
  RemoveSaveLeftovers("\\NAND Flash");
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(root.Host("NAND Flash")))
    if (entry.is_regular_file()) left.push_back(entry.path().lexically_relative(root.Host("NAND Flash")).string());
  // The order in which a directory is walked is not defined, so the list is sorted before it is
  // compared. Capitals come first, which puts "a.dat" last.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Log Data/Slot_1/p01.csv", "RAW/Slot_1/Raw_Slot_1.bin", "a.dat"}));
  // The list above holds files alone, so an emptied "Slot_1.tmp" left behind would not show in it.
  EXPECT_FALSE(fs::exists(root.Host("NAND Flash/Log Data/Slot_1.tmp")));
}

// The kernel does not hold root to a file's permission bits, so the layer has to check the
// attribute itself before it opens, deletes or replaces.
TEST_F(FilesTest, ReadOnlyFileCannotBeWrittenOrDeletedEvenAsRoot) {
  ASSERT_EQ(ReplaceFileBytes("\\CalDual.txt", "1\r\n"), FileResult::Ok);
  ASSERT_EQ(SetFileAttributes("\\CalDual.txt", FILE_ATTRIBUTE_READONLY), FileResult::Ok);
  EXPECT_EQ(GetFileAttributes("\\caldual.txt"), FILE_ATTRIBUTE_READONLY);
  // Every way to open for writing. CreateAlways matters most, since it empties an existing file:
  // the refusal has to come before that, and the content check further down proves it.
  const unsigned writeModes[] = {kOpenWrite, kOpenCreateAlways, kOpenWrite | kOpenAppend, kOpenRead | kOpenWrite};
  for (unsigned mode : writeModes) {
    File file;
    EXPECT_EQ(file.Open("\\CalDual.txt", mode), FileResult::ReadOnly) << mode;
  }
  EXPECT_EQ(DeleteFile("\\CalDual.txt"), FileResult::ReadOnly);
  ASSERT_EQ(ReplaceFileBytes("\\Other.txt", "2"), FileResult::Ok);
  // Both calls ask to replace the target, with opposite flags: true lets MoveFile replace, while
  // for CopyFile false does and true means to fail if the target exists. A rename needs write
  // permission on the folder only, so the target's attribute has to be checked separately.
  EXPECT_EQ(MoveFile("\\Other.txt", "\\CalDual.txt", true), FileResult::ReadOnly);
  EXPECT_EQ(CopyFile("\\Other.txt", "\\CalDual.txt", false), FileResult::ReadOnly);
  File reader;
  EXPECT_EQ(reader.Open("\\CalDual.txt", kOpenRead), FileResult::Ok);
  EXPECT_EQ(ReadHost(root.Host("CalDual.txt")), "1\r\n");

  ASSERT_EQ(SetFileAttributes("\\CalDual.txt", FILE_ATTRIBUTE_NORMAL), FileResult::Ok);
  EXPECT_EQ(DeleteFile("\\CalDual.txt"), FileResult::Ok);
  if (::geteuid() != 0) GTEST_LOG_(INFO) << "not running as root; the root case is covered in CI";
}

// Whether a file could be deleted is answered without deleting it, and as the deletion
// then goes: a read-only attribute does not keep a file (it can be cleared); a folder, a
// link, a file marked immutable or append-only, or one in a folder so marked does.
TEST_F(FilesTest, CanDeleteFileAnswersAsTheDeletionGoesAndChangesNothing) {
  // Each case starts from a folder Box with a plain file x.bin, and its function changes that
  // layout. A non-empty string from it means that this host cannot produce the case.
  const struct {
    const char* what;
    std::function<std::string(test::FileMarks&)> lay;  // the reason when the case cannot be laid out
    bool deletable;
  } kCases[] = {
      {"a plain file", [](test::FileMarks&) { return std::string(); }, true},
      {"a read-only file",
       [](test::FileMarks&) {
         SetFileAttributes("\\Box\\x.bin", FILE_ATTRIBUTE_READONLY);
         return std::string();
       },
       true},
      {"a folder",
       [&](test::FileMarks&) {
         fs::remove(root.Host("Box/x.bin"));
         fs::create_directory(root.Host("Box/x.bin"));
         return std::string();
       },
       false},
      {"a link to a file beside it",
       [&](test::FileMarks&) {
         // The real file moves to y.bin and x.bin becomes a link to it, so the question is about
         // the link and not about the file it leads to.
         fs::rename(root.Host("Box/x.bin"), root.Host("Box/y.bin"));
         fs::create_symlink("y.bin", root.Host("Box/x.bin"));
         return std::string();
       },
       false},
      {"an immutable file", [&](test::FileMarks& m) { return m.Mark(root.Host("Box/x.bin"), FS_IMMUTABLE_FL); },
       false},
      {"an append-only file", [&](test::FileMarks& m) { return m.Mark(root.Host("Box/x.bin"), FS_APPEND_FL); }, false},
      {"in an immutable folder", [&](test::FileMarks& m) { return m.Mark(root.Host("Box"), FS_IMMUTABLE_FL); }, false},
      {"in an append-only folder", [&](test::FileMarks& m) { return m.Mark(root.Host("Box"), FS_APPEND_FL); }, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root.Host("Box"));
    fs::create_directories(root.Host("Box"));
    std::ofstream(root.Host("Box/x.bin")) << "bytes";
    // Declared inside the loop so that it is destroyed at the end of each round, before the next
    // remove_all; a folder still marked immutable would not let its entries be removed.
    test::FileMarks marks;
    // Setting these marks needs privileges and a file system that knows them. Where that is
    // missing the case is logged and passed over instead of failing the test.
    if (const std::string reason = c.lay(marks); !reason.empty()) {
      GTEST_LOG_(INFO) << c.what << " skipped: " << reason;
      continue;
    }
    EXPECT_EQ(CanDeleteFile("\\box\\X.BIN"), c.deletable);
    // Looks at the name itself and not at a link's target, so in the link case it is the link that
    // must still be there.
    EXPECT_TRUE(fs::exists(fs::symlink_status(root.Host("Box/x.bin")))) << "the question deleted the file";
    // DeleteFile refuses a read-only file, so the attribute is cleared first, as a caller relying
    // on the answer has to do.
    if (GetFileAttributes("\\Box\\x.bin") == FILE_ATTRIBUTE_READONLY)
      SetFileAttributes("\\Box\\x.bin", FILE_ATTRIBUTE_NORMAL);
    // The real deletion comes last because it uses up the file. Its outcome must agree with the
    // answer given before, for the cases that allow it and for those that do not.
    EXPECT_EQ(DeleteFile("\\Box\\x.bin") == FileResult::Ok, c.deletable);
  }
  EXPECT_FALSE(CanDeleteFile("\\Box\\missing.bin"));
}

TEST_F(FilesTest, TextModeWritesCrLfAndReadersAcceptBothEndings) {
  File out;
  ASSERT_EQ(out.Open("\\Cal.txt", kOpenCreateAlways | kOpenText), FileResult::Ok);
  out.Printf("%X\n", 0x1F);
  // Printed as a 32-bit value, -1 gives eight digits. In text mode each "\n" is written as "\r\n".
  out.Printf("%X\n", -1);
  out.Close();
  EXPECT_EQ(ReadHost(root.Host("Cal.txt")), "1F\r\nFFFFFFFF\r\n");

  ASSERT_EQ(ReplaceFileBytes("\\Mixed.txt", "a\r\nb\nc"), FileResult::Ok);
  File in;
  // Opened without text mode: ReadLine takes off either ending by itself, and still delivers the
  // last line "c", which has none.
  ASSERT_EQ(in.Open("\\Mixed.txt", kOpenRead), FileResult::Ok);
  std::string line;
  std::vector<std::string> lines;
  while (in.ReadLine(line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c"}));

  File text;
  ASSERT_EQ(text.Open("\\Mixed.txt", kOpenRead | kOpenText), FileResult::Ok);
  char buffer[16] = {};
  // The file has 6 bytes and 5 come back, since text mode drops the "\r" before the "\n". Read
  // fills the buffer before the string is built from it, because its result is an argument of the
  // constructor.
  EXPECT_EQ(std::string(buffer, text.Read(buffer, sizeof buffer)), "a\nb\nc");
}

TEST_F(FilesTest, OpenFlagsSeekAppendAndExclusive) {
  File f;
  ASSERT_EQ(f.Open("\\data.bin", kOpenRead), FileResult::NotFound);
  // The same object is used again after a failed open. CreateAlways together with Read lets it
  // write the digits and read them back without reopening.
  ASSERT_EQ(f.Open("\\data.bin", kOpenCreateAlways | kOpenRead), FileResult::Ok);
  f.WriteString("0123456789");
  // The offset counts from the start of the file: offset 4 in "0123456789" is the digit 4.
  ASSERT_TRUE(f.Seek(4));
  char c = 0;
  EXPECT_EQ(f.Read(&c, 1), 1u);
  EXPECT_EQ(c, '4');
  EXPECT_EQ(f.Size(), 10);
  f.Close();
  ASSERT_EQ(f.Open("\\data.bin", kOpenWrite | kOpenAppend), FileResult::Ok);
  f.WriteString("AB");
  f.Close();
  EXPECT_EQ(ReadHost(root.Host("data.bin")), "0123456789AB");
  // An exclusive create must notice a file that differs only in case; otherwise the folder would
  // end up with both data.bin and DATA.BIN.
  EXPECT_EQ(f.Open("\\DATA.BIN", kOpenCreate | kOpenWrite | kOpenExclusive), FileResult::AlreadyExists);
}

TEST_F(FilesTest, CopyMoveDeleteAndFolders) {
  // Needed first, because CreateDirectory does not make the stick's folder or anything below it
  // while the stick is absent.
  test::InsertStick();
  ASSERT_EQ(CreateDirectory("\\Hard Disk\\Setups"), FileResult::Ok);
  EXPECT_EQ(CreateDirectory("\\hard disk"), FileResult::AlreadyExists);
  ASSERT_EQ(ReplaceFileBytes("\\Hard Disk\\a.dat", "A"), FileResult::Ok);
  EXPECT_EQ(CopyFile("\\Hard Disk\\a.dat", "\\Hard Disk\\Setups\\b.dat", true), FileResult::Ok);
  // The same copy again: with true as the last argument an existing target is an error. MoveFile
  // without its flag behaves likewise on the next line.
  EXPECT_EQ(CopyFile("\\Hard Disk\\a.dat", "\\Hard Disk\\Setups\\b.dat", true), FileResult::AlreadyExists);
  EXPECT_EQ(MoveFile("\\Hard Disk\\a.dat", "\\Hard Disk\\Setups\\b.dat"), FileResult::AlreadyExists);
  EXPECT_EQ(MoveFile("\\Hard Disk\\a.dat", "\\Hard Disk\\c.dat"), FileResult::Ok);
  EXPECT_FALSE(FileExists("\\Hard Disk\\a.dat"));
  EXPECT_TRUE(FileExists("\\hard disk\\C.DAT"));
  EXPECT_TRUE(DirectoryExists("\\Hard Disk\\setups"));
  EXPECT_EQ(GetFileInfo("\\Hard Disk\\Setups\\b.dat")->size, 1u);
  EXPECT_EQ(RemoveDirectory("\\Hard Disk\\Setups"), FileResult::IoError);  // not empty
  EXPECT_EQ(DeleteFile("\\Hard Disk\\Setups\\b.dat"), FileResult::Ok);
  EXPECT_EQ(DeleteFile("\\Hard Disk\\Setups\\b.dat"), FileResult::NotFound);
  EXPECT_EQ(RemoveDirectory("\\Hard Disk\\Setups"), FileResult::Ok);
}

TEST_F(FilesTest, FindFirstNextWithWildcards) {
  CreateDirectory("\\NAND Flash");
  for (const char* name : {"SlotNo01.dat", "SlotNo02.DAT", "SlotDateNo1.dat", "other.txt"})
    ReplaceFileBytes(std::string("\\NAND Flash\\") + name, "x");
  CreateDirectory("\\NAND Flash\\Font");
  FileFinder finder;
  FileInfo info;
  std::vector<std::string> names;
  // FindFirst delivers the first match and FindNext each further one, until one returns false.
  // SlotDateNo1.dat stays out because it departs from the pattern after "Slot".
  for (bool ok = finder.FindFirst("\\nand flash\\slotno*.dat", info); ok; ok = finder.FindNext(info))
    names.push_back(info.name);
  EXPECT_EQ(names, (std::vector<std::string>{"SlotNo01.dat", "SlotNo02.DAT"}));
  // Four files and the folder Font. "*.*" matches Font although it has no dot, and the entries "."
  // and ".." are not listed.
  EXPECT_EQ(FindFiles("\\NAND Flash\\*.*").size(), 5u);
  EXPECT_EQ(FindFiles("\\NAND Flash\\SlotNo0?.dat").size(), 2u);
  // A pattern without wildcards gives the entry of that name itself, not the content of the
  // folder.
  EXPECT_TRUE(FindFiles("\\NAND Flash\\Font")[0].isDirectory);
  EXPECT_TRUE(FindFiles("\\Missing\\*").empty());

  // "?" stands for exactly one character, so "ab" is too long for it. In "*x*y" against "axbxcy"
  // the stars have to stretch until the final y is also the end of the name. Case does not matter,
  // so "*.bmp" takes "1.BMP".
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {{"*", "", true},     {"a*b", "aXXb", true}, {"a*b", "aXXc", false},
               {"?", "ab", false}, {"*.bmp", "1.BMP", true}, {"*x*y", "axbxcy", true}};
  for (const auto& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(FilesTest, AReplacingFileTakesTheTargetsPlaceOnlyWhenCommitted) {
  ASSERT_EQ(ReplaceFileBytes("\\Slot.dat", "old"), FileResult::Ok);
  {
    // Left without a commit at the end of this block, which must drop the new content and its
    // temporary and keep the old file.
    ReplacingFile file;
    ASSERT_EQ(file.Open("\\Slot.dat"), FileResult::Ok);
    file->WriteString("new, abandoned");
    // Until the commit readers see the old file.
    EXPECT_EQ(ReadHost(root.Host("Slot.dat")), "old");
  }
  EXPECT_EQ(ReadHost(root.Host("Slot.dat")), "old");
  EXPECT_FALSE(fs::exists(root.Host("Slot.dat" + std::string(kSaveTemporarySuffix))));

  ReplacingFile file;
  // Opened under another spelling, yet the commit must replace Slot.dat under its stored name. The
  // count of one entry below shows that neither a second file nor a temporary remains.
  ASSERT_EQ(file.Open("\\slot.DAT", kOpenText), FileResult::Ok);
  file->WriteString("a\nb\n");
  EXPECT_TRUE(file.Commit());
  EXPECT_EQ(ReadHost(root.Host("Slot.dat")), "a\r\nb\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(root.Path()), fs::directory_iterator()), 1);

  // A read-only target and a folder refuse the save as opening them would.
  ASSERT_EQ(SetFileAttributes("\\Slot.dat", FILE_ATTRIBUTE_READONLY), FileResult::Ok);
  // The refusal comes when the save is opened, before any content is written, and leaves no
  // temporary behind.
  EXPECT_EQ(file.Open("\\Slot.dat"), FileResult::ReadOnly);
  ASSERT_EQ(CreateDirectory("\\Folder"), FileResult::Ok);
  EXPECT_EQ(file.Open("\\Folder"), FileResult::IsDirectory);
  EXPECT_EQ(ReplaceFileBytes("\\Slot.dat", "x"), FileResult::ReadOnly);
  EXPECT_EQ(ReadHost(root.Host("Slot.dat")), "a\r\nb\r\n");
  EXPECT_FALSE(fs::exists(root.Host("Slot.dat" + std::string(kSaveTemporarySuffix))));
  ASSERT_EQ(SetFileAttributes("\\Slot.dat", FILE_ATTRIBUTE_NORMAL), FileResult::Ok);
}

TEST_F(FilesTest, AWholeFileReadRefusesAFileOverItsCapBeforeReadingIt) {
  // 512 MB without the blocks: the cap decides on the size alone.
  const fs::path big = root.Host("Big.dat");
  std::ofstream(big).put('x');
  // The file is extended to 536,870,912 bytes, against a cap of 1,048,576 bytes in the read below.
  fs::resize_file(big, 512ull << 20);
  std::string data = "kept";
  EXPECT_EQ(ReadFileBytes("\\Big.dat", data, 1 << 20), FileResult::TooLarge);
  // A refused read leaves the caller's string as it was.
  EXPECT_EQ(data, "kept");
  ASSERT_EQ(ReplaceFileBytes("\\Small.dat", "12345"), FileResult::Ok);
  // The cap is inclusive: 5 bytes pass a cap of 5 and are refused with a cap of 4.
  EXPECT_EQ(ReadFileBytes("\\Small.dat", data, 5), FileResult::Ok);
  EXPECT_EQ(data, "12345");
  EXPECT_EQ(ReadFileBytes("\\Small.dat", data, 4), FileResult::TooLarge);
}

// A hard link planted on a medium shares its bytes with a file elsewhere. No write goes
// into a file that has another name; the replacing writers (device and host files) make
// a new temporary instead of the one planted under its name.
TEST_F(FilesTest, NoWriteGoesThroughAHardLink) {
  ASSERT_EQ(CreateDirectory("\\NAND Flash"), FileResult::Ok);
  // Made with a host call, because the device layer does not create this folder.
  fs::create_directories(root.Host("Hard Disk"));  // the stick arrives
  const fs::path victim = root.Host("NAND Flash/daqC.xsvf");
  std::ofstream(victim) << "image";
  fs::create_hard_link(victim, root.Host("Hard Disk/linked.dat"));
  File file;
  // Each of these modes would change the bytes in place, and with them daqC.xsvf in the internal
  // memory, which is the same file under another name.
  for (unsigned mode : {unsigned{kOpenWrite}, kOpenCreateAlways, kOpenWrite | kOpenAppend, kOpenRead | kOpenWrite})
    EXPECT_EQ(file.Open("\\Hard Disk\\linked.dat", mode), FileResult::Link) << mode;
  ASSERT_EQ(file.Open("\\Hard Disk\\linked.dat", kOpenRead), FileResult::Ok);  // reading harms nothing
  file.Close();

  const std::string suffix(kSaveTemporarySuffix);
  // Stands where the save will put its temporary. Opening and emptying it instead of removing the
  // name would wipe the victim.
  fs::create_hard_link(victim, root.Host("Hard Disk/saved.dat" + suffix));
  EXPECT_EQ(ReplaceFileBytes("\\Hard Disk\\saved.dat", "save"), FileResult::Ok);
  fs::create_hard_link(victim, root.Host("Hard Disk/shot.png" + suffix));
  EXPECT_EQ(ReplaceHostFileBytes(root.Host("Hard Disk/shot.png"), "picture"), FileResult::Ok);
  EXPECT_EQ(ReadHost(victim), "image");
  EXPECT_EQ(ReadHost(root.Host("Hard Disk/saved.dat")), "save");
  EXPECT_EQ(ReadHost(root.Host("Hard Disk/shot.png")), "picture");
  // The file had four names: its own, linked.dat and the two planted temporaries. Removing a name
  // does not touch the bytes, so two names are left and the content is still "image".
  EXPECT_EQ(fs::hard_link_count(victim), 2u);  // the planted temporaries are gone
}

// Whatever stands under a save's temporary name goes as a name, never followed: the save
// is made, and a link's target (inside or outside the root) keeps its bytes. A folder
// there or a read-only file cannot be removed: the save is refused, not made elsewhere.
TEST_F(FilesTest, ASaveClearsItsTemporaryNameWithoutFollowingIt) {
  // Lies beside the root folder and not in it, so it has to be removed by hand at the end of the
  // test.
  const fs::path outside = root.Path().parent_path() / (root.Path().filename().string() + "-outside.dat");
  std::ofstream(outside) << "outside";
  ASSERT_EQ(CreateDirectory("\\NAND Flash"), FileResult::Ok);
  std::ofstream(root.Host("NAND Flash/inside.dat")) << "inside";
  const struct {
    const char* what;
    std::function<void(const fs::path&)> plant;
    FileResult opened;
  } cases[] = {
      {"file", [](const fs::path& at) { std::ofstream(at) << "left"; }, FileResult::Ok},
      {"link inside the root", [](const fs::path& at) { fs::create_symlink("inside.dat", at); }, FileResult::Ok},
      {"link out of the root", [&](const fs::path& at) { fs::create_symlink(outside, at); }, FileResult::Ok},
      {"dangling link", [](const fs::path& at) { fs::create_symlink("Missing.dat", at); }, FileResult::Ok},
      {"folder", [](const fs::path& at) { fs::create_directory(at); }, FileResult::IsDirectory},
      {"read-only file",
       [](const fs::path& at) {
         std::ofstream(at) << "kept";
         // Sets the mode to 0400, with no write permission for anyone, which the layer reports as
         // ReadOnly.
         fs::permissions(at, fs::perms::owner_read);
       },
       FileResult::ReadOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path temporary = root.Host("NAND Flash/QuorlinEnv.dat" + std::string(kSaveTemporarySuffix));
    c.plant(temporary);
    DebugCapture log;
    ReplacingFile file;
    ASSERT_EQ(file.Open("\\NAND Flash\\QuorlinEnv.dat"), c.opened);
    if (c.opened == FileResult::Ok) {
      file->WriteString(c.what);
      EXPECT_TRUE(file.Commit());
      EXPECT_EQ(ReadHost(root.Host("NAND Flash/QuorlinEnv.dat")), c.what);
      // A plain exists would follow a link and call a dangling one absent; asking for the entry
      // itself shows that the name is really free.
      EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    } else {
      EXPECT_TRUE(log.Contains("cannot be cleared")) << log.Text();
      // A refused save leaves what it found in place. The test then removes it with a host call so
      // that the next case can plant its own.
      EXPECT_TRUE(fs::exists(temporary));
      fs::remove(temporary);
    }
    EXPECT_EQ(ReadHost(outside), "outside");
    EXPECT_EQ(ReadHost(root.Host("NAND Flash/inside.dat")), "inside");
  }
  fs::remove(outside);
}

// The start-up sweep takes links under a temporary's name as well, never what they lead
// to; the sweep at the stick's mount takes only the names the writer makes, so that the
// user's own "*.tmp" files stay.
TEST_F(FilesTest, LeftTemporariesAreRemovedWithoutFollowingLinksAndTheUsersFilesStay) {
  const std::string suffix(kSaveTemporarySuffix);
  const fs::path outside = root.Path().parent_path() / (root.Path().filename().string() + "-outside");
  fs::create_directories(outside);
  std::ofstream(outside / "kept.tmp") << "outside";
  fs::create_directories(root.Host("Windows"));
  // Two links under temporary names, one to a real file outside and one to nothing. Both must go
  // as names, and kept.tmp is checked at the end of the test.
  fs::create_symlink(outside / "kept.tmp", root.Host("Windows/Registry.dat" + suffix));
  fs::create_symlink("Missing", root.Host("Windows/Other.dat.tmp"));
  RemoveSaveLeftovers("\\Windows");
  EXPECT_TRUE(fs::is_empty(root.Host("Windows")));

  // Saves under the stick's root and under locations chosen in folders deeper down, the
  // deepest where a device path of 260 characters ends.
  std::string deepest;
  // Gives 226 characters of nested folders. With "\Hard Disk\" before them and "x.csv" after them
  // the device path has 242 characters, and the temporary's suffix comes on top.
  for (int level = 0; level < 113; ++level) deepest += "a/";
  // Two of the eight names end in ".tmp" without being the writer's temporaries: notes.tmp and
  // mine.csv.tmp have to survive the sweep.
  const std::vector<std::string> files = {"Marvick20x0/Images/PNG/shot.png", "Marvick20x0/Images/PNG/shot2.png",
                                          "notes.tmp", "Marvick20x0/CSV/mine.csv.tmp", "SlotNo01.dat",
                                          "DATA/Sub/Marvick20x0/Images/BMP24/shot.bmp",
                                          "DATA/Sub/Deep/Marvick20x0/RAW/Transfer/raw.bin", deepest + "x.csv"};
  for (const std::string& file : files) {
    fs::create_directories(root.Host("Hard Disk/" + fs::path(file).parent_path().string()));
    std::ofstream(root.Host("Hard Disk/" + file)) << "user";
    // Each user file gets a leftover beside it, so every folder has one to remove and one to keep.
    std::ofstream(root.Host("Hard Disk/" + file + suffix)) << "left";
  }
  fs::create_symlink(outside, root.Host("Hard Disk/Elsewhere"));  // never walked
  // Carries the writer's suffix behind the link, so a sweep that walked through "Elsewhere" would
  // delete it.
  std::ofstream(outside / ("walked.dat" + suffix)) << "outside";
  fs::create_directories(root.Host("Hard Disk/folder" + suffix));  // a folder is the user's
  RemoveStickSaveLeftovers("\\Hard Disk");
  std::vector<std::string> left;  // what is not a folder, and the folder named as a temporary
  // is_directory follows links, so "Elsewhere" would count as a folder; the test for a link keeps
  // it in the list. The walk itself does not go down into it.
  for (const auto& entry : fs::recursive_directory_iterator(root.Host("Hard Disk")))
    if (!entry.is_directory() || entry.is_symlink() || entry.path().filename() == "folder" + suffix)
      left.push_back(entry.path().lexically_relative(root.Host("Hard Disk")).string());
  std::sort(left.begin(), left.end());
  // Ten entries: the eight user files, the link and the folder that bears the suffix. All eight
  // leftovers are gone.
  EXPECT_EQ(left, (std::vector<std::string>{"DATA/Sub/Deep/Marvick20x0/RAW/Transfer/raw.bin",
                                            "DATA/Sub/Marvick20x0/Images/BMP24/shot.bmp", "Elsewhere",
                                            "Marvick20x0/CSV/mine.csv.tmp", "Marvick20x0/Images/PNG/shot.png",
                                            "Marvick20x0/Images/PNG/shot2.png", "SlotNo01.dat", deepest + "x.csv",
                                            "folder" + suffix, "notes.tmp"}));
  EXPECT_EQ(ReadHost(outside / "kept.tmp"), "outside");
  EXPECT_TRUE(fs::exists(outside / ("walked.dat" + suffix)));
  fs::remove_all(outside);
}

TEST_F(FilesTest, ANameIsTakenByAnythingStandingUnderIt) {
  ASSERT_EQ(CreateDirectory("\\Spool\\Folder.pdf"), FileResult::Ok);
  std::ofstream(root.Host("Spool/File.pdf")) << "x";
  fs::create_symlink("Missing.pdf", root.Host("Spool/Dangling.pdf"));
  fs::create_symlink("File.pdf", root.Host("Spool/Link.pdf"));
  fs::create_symlink("Spool", root.Host("Linked"));
  // The answer is whether a new file could not take the name, not whether a file is there. A path
  // through a link or with ".." counts as taken although nothing called Free.pdf exists, while a
  // missing folder leaves the name free.
  const std::map<std::string, bool> cases = {
      {"\\Spool\\Free.pdf", false},     {"\\Spool\\File.pdf", true},      {"\\Spool\\folder.PDF", true},
      {"\\Spool\\Dangling.pdf", true},  {"\\Spool\\Link.pdf", true},      {"\\Linked\\Free.pdf", true},
      {"\\Spool\\..\\Free.pdf", true}, {"\\No Folder\\Free.pdf", false},
  };
  for (const auto& [path, taken] : cases) EXPECT_EQ(NameTaken(path), taken) << path;
}

TEST_F(FilesTest, FreeDiskSpaceFollowsTheTestLimit) {
  EXPECT_GT(GetFreeDiskSpace("\\"), 0u);
  // The limit holds for the whole process and replaces the measured figure, so it is lifted again
  // below before other tests ask for free space.
  SetFreeDiskSpaceLimit(1234);
  EXPECT_EQ(GetFreeDiskSpace("\\Hard Disk\\"), 1234u);
  SetFreeDiskSpaceLimit(std::nullopt);
  EXPECT_GT(GetFreeDiskSpace("\\"), 1234u);
}

TEST(DeviceRootTest, CommandLineWinsOverEnvironment) {
  // argv holds pointers to writable characters, so the arguments are arrays and not string
  // literals.
  char prog[] = "quorlin", opt[] = "--root", dir[] = "/tmp/x";
  char* argv[] = {prog, opt, dir};
  EXPECT_EQ(ChooseDeviceRoot(3, argv), fs::path("/tmp/x"));
  setenv("QUORLIN_ROOT", "/tmp/envroot", 1);
  // With a count of 1 the "--root" still present in the array is not looked at, so the environment
  // variable decides.
  EXPECT_EQ(ChooseDeviceRoot(1, argv), fs::path("/tmp/envroot"));
  // With neither option nor variable the root is the relative path "device". Removing the variable
  // also keeps it from reaching tests that run later in this process.
  unsetenv("QUORLIN_ROOT");
  EXPECT_EQ(ChooseDeviceRoot(1, argv), fs::path("device"));
}

}  // namespace
