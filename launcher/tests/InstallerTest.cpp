#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <utility>
#include <vector>

#include "launcher/tests/CabinetMaker.h"
#include "platform/Files.h"
#include "platform/Installer.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"

using namespace platform;
using launcher::test::MakeCabinet;
namespace fs = std::filesystem;

namespace {

constexpr const char* kPackage = "\\NAND Flash\\QuorlinCab.CAB";

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_root.Host("NAND Flash"));
    fs::create_directories(m_root.Host("Temp"));
    WriteHost("NAND Flash/Quorlin.exe", "old program");
  }
  void WriteHost(const std::string& relative, const std::string& bytes) {
    fs::create_directories(m_root.Host(relative).parent_path());
    std::ofstream(m_root.Host(relative), std::ios::binary) << bytes;
  }
  std::string ReadHost(const std::string& relative) {
    std::ifstream in(m_root.Host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every file below the root (and the root's parent), relative to the root.
  std::vector<std::string> Tree() {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(m_root.Path()))
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), m_root.Path()).string());
    std::sort(files.begin(), files.end());
    return files;
  }
  InstallResult Install(const std::string& cabinet) {
    EXPECT_EQ(ReplaceFileBytes(kPackage, cabinet), FileResult::Ok);
    return InstallPackage(kPackage);
  }

  test::TempRoot m_root;
};

TEST_F(InstallerTest, InstallsEveryEntryBelowNandFlashAndRemovesThePackage) {
  for (bool zip : {false, true}) {
    SCOPED_TRACE(zip ? "deflated" : "stored");
    const std::string cab =
        MakeCabinet({{"Quorlin.exe", "new program"}, {"Font\\English.dll", "strings"}, {"readme.txt", ""}}, zip);
    ASSERT_EQ(Install(cab), InstallResult::Ok);
    EXPECT_EQ(ReadHost("NAND Flash/Quorlin.exe"), "new program");
    EXPECT_EQ(ReadHost("NAND Flash/Font/English.dll"), "strings");
    EXPECT_TRUE(fs::exists(m_root.Host("NAND Flash/readme.txt")));
    EXPECT_FALSE(FileExists(kPackage));
    EXPECT_FALSE(fs::exists(m_root.Host("Temp/PackageStaging")));
  }
}

TEST_F(InstallerTest, EntryNamesThatLeaveNandFlashRefuseTheWholePackage) {
  const std::string longName = std::string(120, 'n') + "\\" + std::string(179, 'n');  // 300 characters
  const std::string justTooLong(248, 'm');  // "\NAND Flash\" + 248 = 260 characters
  const struct {
    const char* what;
    std::string name;
    InstallResult result = InstallResult::BadEntryName;
  } kCases[] = {
      {"dot-dot slash", "../x"},
      {"absolute slash", "/etc/x"},
      {"dot-dot backslash", "..\\x"},
      {"drive letter", "C:\\x"},
      {"leading backslash", "\\x.txt"},
      {"climbing after a folder", "ab\\..\\..\\x"},
      {"dot component", "ab\\.\\x"},
      {"empty component", "ab\\\\x"},
      {"mixed separators", "ab/../../x"},
      {"device name", "COM1:"},
      {"trailing dot", "abc."},
      {"wildcard", "ab*x"},
      {"control character", "ab\x01x"},
      {"delete character", "ab\x7Fx"},
      {"C1 control character", "ab\xC2\x85x"},
      {"control character in a folder's name", "Fo\x1Ent\\English.dll"},
      {"very long", longName, InstallResult::Damaged},  // past the cabinet format's name limit
      {"one past the path limit", justTooLong},
  };
  const std::vector<std::string> before = Tree();
  // Names beside the device root that a climbing entry would reach; /tmp is shared, so
  // only their creation counts.
  const fs::path outside[] = {m_root.Path().parent_path() / "x", m_root.Path().parent_path() / "etc"};
  const bool existedBefore[] = {fs::exists(outside[0]), fs::exists(outside[1])};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(IsSafePackageEntryName(c.name));
    // A harmless entry first: nothing of the package may be installed.
    const std::string cab = MakeCabinet({{"Quorlin.exe", "new program"}, {c.name, "hostile"}});
    EXPECT_EQ(Install(cab), c.result);
    DeleteFile(kPackage);
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(ReadHost("NAND Flash/Quorlin.exe"), "old program");
    EXPECT_EQ(fs::exists(outside[0]), existedBefore[0]);
    EXPECT_EQ(fs::exists(outside[1]), existedBefore[1]);
  }
  EXPECT_TRUE(IsSafePackageEntryName(std::string(247, 'm')));
  EXPECT_TRUE(IsSafePackageEntryName("Font/English.dll"));
}

// Names that differ only in case are one name on the unit: two entries for one file, a
// folder spelled two ways, or a name that is one entry's file and another's folder refuse
// the package before anything changes. One folder spelled the same way twice is fine.
TEST_F(InstallerTest, NamesThatAreOneButForCaseRefuseThePackage) {
  const struct {
    const char* what;
    std::vector<launcher::test::Entry> entries;
    InstallResult result;
  } kCases[] = {
      {"two entries for one file", {{"Font\\A.dll", "1"}, {"font/a.DLL", "2"}}, InstallResult::BadEntryName},
      {"a folder spelled two ways", {{"NewDir\\a.txt", "a"}, {"newdir\\b.txt", "b"}}, InstallResult::BadEntryName},
      {"a folder spelled two ways below", {{"A\\Sub\\a.txt", "a"}, {"A\\SUB\\b.txt", "b"}},
       InstallResult::BadEntryName},
      {"a file, then a folder of its name", {{"Notes", "a file"}, {"notes\\page.txt", "b"}},
       InstallResult::BadEntryName},
      {"a folder, then a file of its name", {{"Notes\\page.txt", "b"}, {"NOTES", "a file"}},
       InstallResult::BadEntryName},
      {"one folder spelled the same way", {{"NewDir\\a.txt", "a"}, {"NewDir\\b.txt", "b"}}, InstallResult::Ok},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_root.Host("NAND Flash"));
    WriteHost("NAND Flash/Quorlin.exe", "old program");
    const std::vector<std::string> before = Tree();
    EXPECT_EQ(Install(MakeCabinet(c.entries)), c.result);
    DeleteFile(kPackage);
    if (c.result == InstallResult::Ok) {
      EXPECT_EQ(ReadHost("NAND Flash/NewDir/a.txt") + ReadHost("NAND Flash/NewDir/b.txt"), "ab");
    } else {
      EXPECT_EQ(Tree(), before);
    }
    EXPECT_FALSE(fs::exists(m_root.Host("Temp/PackageStaging")));
  }
}

// An entry's name is UTF-8 where the entry carries the cabinet's UTF-8 mark, and
// ISO-8859-1 where it does not (each byte its own character): either way the file is made
// under its UTF-8 name, and a name that holds a C1 control character, or that is marked
// UTF-8 but is not, refuses the package.
TEST_F(InstallerTest, EntryNamesAreReadAsTheirMarkSays) {
  const struct {
    const char* what;
    std::string name;
    bool utf8Mark;
    const char* installedAs;  // null: the package is refused
  } kCases[] = {
      {"a raw C1 byte, unmarked", "Nel\x85.txt", false, nullptr},
      {"a C1 character, marked", "Nel\xC2\x85.txt", true, nullptr},
      {"bytes that are no UTF-8, marked", "\xFF\xFE", true, nullptr},
      {"a lone continuation byte, marked", "a\x80" "b", true, nullptr},
      {"Latin-1 letters, unmarked", "\xFF\xFE", false, "\xC3\xBF\xC3\xBE"},
      {"a Latin-1 umlaut, unmarked", "Men\xFC.txt", false, "Men\xC3\xBC.txt"},
      {"a UTF-8 umlaut, marked", "Men\xC3\xBC.txt", true, "Men\xC3\xBC.txt"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_root.Host("NAND Flash"));
    WriteHost("NAND Flash/Quorlin.exe", "old program");
    const std::vector<std::string> before = Tree();
    const InstallResult result = Install(MakeCabinet({{"Quorlin.exe", "new program"}, {c.name, "entry"}}, false, c.utf8Mark));
    DeleteFile(kPackage);
    if (!c.installedAs) {
      EXPECT_EQ(result, InstallResult::BadEntryName);
      EXPECT_EQ(Tree(), before);
      continue;
    }
    EXPECT_EQ(result, InstallResult::Ok);
    std::vector<std::string> expected{"NAND Flash/" + std::string(c.installedAs), "NAND Flash/Quorlin.exe"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(), expected);
    EXPECT_EQ(ReadHost("NAND Flash/" + std::string(c.installedAs)), "entry");
  }
}

TEST_F(InstallerTest, DamagedCabinetsChangeNothing) {
  const std::string good = MakeCabinet({{"Quorlin.exe", std::string(3000, 'p')}, {"extra.dat", "more"}});
  std::string flipped = good;
  flipped[flipped.size() - 100] ^= 0x10;  // inside the stored data
  const struct {
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"bit flipped in the data", flipped},
      {"truncated data", good.substr(0, good.size() - 10)},
      {"truncated headers", good.substr(0, 40)},
      {"no cabinet at all", "MSCF but nothing more"},
      {"empty file", ""},
  };
  const std::vector<std::string> before = Tree();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(Install(c.bytes), InstallResult::Ok);
    DeleteFile(kPackage);
    EXPECT_EQ(Tree(), before);
    EXPECT_EQ(ReadHost("NAND Flash/Quorlin.exe"), "old program");
  }
}

TEST_F(InstallerTest, AFailedMovePutsBackWhatWasReplaced) {
  // "Font" is a file, so "Font\English.dll" cannot be placed after Quorlin.exe was.
  WriteHost("NAND Flash/Font", "a file, not a folder");
  const std::string cab = MakeCabinet({{"Quorlin.exe", "new program"}, {"Font\\English.dll", "strings"}});
  EXPECT_EQ(Install(cab), InstallResult::MoveFailed);
  EXPECT_EQ(ReadHost("NAND Flash/Quorlin.exe"), "old program");
  EXPECT_EQ(ReadHost("NAND Flash/Font"), "a file, not a folder");
  EXPECT_TRUE(FileExists(kPackage));  // a failed install leaves the package to its caller

  // Nor does a file take the place of a folder.
  fs::remove(m_root.Host("NAND Flash/Font"));
  fs::create_directories(m_root.Host("NAND Flash/Font"));
  WriteHost("NAND Flash/Font/English.dll", "strings");
  EXPECT_EQ(Install(MakeCabinet({{"Quorlin.exe", "new program"}, {"Font", "a file"}})), InstallResult::MoveFailed);
  EXPECT_EQ(ReadHost("NAND Flash/Quorlin.exe"), "old program");
  EXPECT_EQ(ReadHost("NAND Flash/Font/English.dll"), "strings");
}

TEST_F(InstallerTest, CommandLineNamesThePackage) {
  ASSERT_EQ(ReplaceFileBytes(kPackage, MakeCabinet({{"Quorlin.exe", "new program"}})), FileResult::Ok);
  EXPECT_EQ(RunPackageInstaller("/noaskdest /noui /silent "), static_cast<DWORD>(InstallResult::BadArguments));
  EXPECT_EQ(RunPackageInstaller("/noaskdest /noui /silent \"\\NAND Flash\\Missing.CAB\""),
            static_cast<DWORD>(InstallResult::CannotOpen));
  EXPECT_EQ(RunPackageInstaller("/noaskdest /noui /silent \"\\NAND Flash\\QuorlinCab.CAB\""), 0u);
  EXPECT_EQ(ReadHost("NAND Flash/Quorlin.exe"), "new program");
}

TEST_F(InstallerTest, APackageLargerThanTheFreeSpaceIsRefused) {
  const std::string cab = MakeCabinet({{"Quorlin.exe", std::string(5000, 'p')}});
  SetFreeDiskSpaceLimit(4000);
  EXPECT_EQ(Install(cab), InstallResult::NoRoom);
  SetFreeDiskSpaceLimit(std::nullopt);
  EXPECT_EQ(ReadHost("NAND Flash/Quorlin.exe"), "old program");
}

// Every entry's checksums are checked before the sizes are judged against the room: a
// bit flipped in an entry's length (byte 47 is the top byte of the first entry's length)
// is damage, not a lack of room.
TEST_F(InstallerTest, ADamagedLengthIsDamageNotALackOfRoom) {
  for (bool zip : {false, true}) {
    SCOPED_TRACE(zip ? "deflated" : "stored");
    std::string cab = MakeCabinet({{"Quorlin.exe", std::string(5000, 'p')}}, zip);
    ASSERT_EQ(cab[47], '\0');
    cab[47] = '\x01';
    SetFreeDiskSpaceLimit(1000000);
    EXPECT_EQ(Install(cab), InstallResult::Damaged);
    SetFreeDiskSpaceLimit(std::nullopt);
    DeleteFile(kPackage);
    EXPECT_EQ(ReadHost("NAND Flash/Quorlin.exe"), "old program");
    EXPECT_FALSE(fs::exists(m_root.Host("Temp/PackageStaging")));
  }
}

// Every file below the root with its bytes.
std::map<std::string, std::string> Contents(const fs::path& root) {
  std::map<std::string, std::string> contents;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::ifstream in(e.path(), std::ios::binary);
    contents[fs::relative(e.path(), root).string()] =
        e.is_directory() ? "(folder)" : std::string(std::istreambuf_iterator<char>(in), {});
  }
  return contents;
}

// No checksum covers an entry's length, but the entries of a folder tile its unpacked
// data: each starts where the one before ends and the last ends where the data ends. A
// bit flipped in a length that makes an entry shorter (byte 44 is the low byte of the
// first entry's length: 1126 becomes 1122) or longer is damage: nothing of the package
// is installed, and every file stays byte for byte as it was.
TEST_F(InstallerTest, ALengthThatDoesNotTileItsFolderIsDamageAndChangesNothing) {
  std::string table;
  for (int i = 0; table.size() < 1126; ++i) table += Format("%d,%d\r\n", i, 100 + i * 7 % 90);
  table.resize(1126);
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> entries;
    size_t byte;
    char mask;
  } kCases[] = {
      {"one entry, four bytes short", {{"CalCh2.txt", table}}, 44, 0x04},
      {"one entry, one byte long", {{"CalCh2.txt", table}}, 44, 0x01},
      {"first of two entries short", {{"CalCh2.txt", table}, {"Quorlin.exe", "new program"}}, 44, 0x04},
      {"first of two entries long", {{"CalCh2.txt", table}, {"Quorlin.exe", "new program"}}, 45, 0x01},
  };
  WriteHost("NAND Flash/CalCh2.txt", "the unit's table");
  for (bool zip : {false, true}) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.what) + (zip ? ", deflated" : ", stored"));
      std::string cab = MakeCabinet(c.entries, zip);
      ASSERT_EQ(static_cast<unsigned char>(cab[44]) | static_cast<unsigned char>(cab[45]) << 8, 1126);
      cab[c.byte] = static_cast<char>(cab[c.byte] ^ c.mask);
      ASSERT_EQ(ReplaceFileBytes(kPackage, cab), FileResult::Ok);
      const std::map<std::string, std::string> before = Contents(m_root.Path());
      EXPECT_EQ(InstallPackage(kPackage), InstallResult::Damaged);
      EXPECT_EQ(CheckPackage(kPackage), InstallResult::Damaged);
      EXPECT_EQ(Contents(m_root.Path()), before);
      DeleteFile(kPackage);
    }
  }
  // Unchanged, the same packages install.
  for (const auto& c : kCases) {
    ASSERT_EQ(Install(MakeCabinet(c.entries, true)), InstallResult::Ok) << c.what;
    EXPECT_EQ(ReadHost("NAND Flash/CalCh2.txt"), table);
  }
}

// A failed install removes the folders it made for its entries: a package of
// "NewDir\a.txt" and "Help" (a folder on the unit) leaves no "NewDir".
TEST_F(InstallerTest, AFailedInstallRemovesTheFoldersItMade) {
  WriteHost("NAND Flash/Help/English/page.bmp", "picture");
  WriteHost("NAND Flash/Old/kept.txt", "kept");
  const std::map<std::string, std::string> before = Contents(m_root.Host("NAND Flash"));
  const std::string cab = MakeCabinet(
      {{"NewDir\\a.txt", "a"}, {"NewDir\\Sub\\b.txt", "b"}, {"Old\\New\\c.txt", "c"}, {"Help", "a file"}});
  EXPECT_EQ(Install(cab), InstallResult::MoveFailed);
  DeleteFile(kPackage);  // a failed install leaves the package to its caller
  EXPECT_EQ(Contents(m_root.Host("NAND Flash")), before);
  EXPECT_FALSE(fs::exists(m_root.Host("Temp/PackageStaging")));
}

// A package may spell a name of the unit otherwise ("calch2.TXT" for "CalCh2.txt"): the
// file keeps the unit's spelling, whether the install fails and is rolled back or goes
// through, and so do the folders it goes through.
TEST_F(InstallerTest, AnInstallKeepsTheUnitsSpellingOfTheNamesItReplaces) {
  const struct {
    const char* what;
    std::vector<launcher::test::Entry> entries;
    InstallResult result;
    std::map<std::string, std::string> after;
  } kCases[] = {
      {"rolled back",
       {{"calch2.TXT", "a new table"}, {"FONT\\english.DLL", "new strings"}, {"Help", "a file"}},
       InstallResult::MoveFailed,
       {{"CalCh2.txt", "the unit's table"}, {"Font", "(folder)"}, {"Font/English.dll", "strings"}, {"Help", "(folder)"},
        {"Help/English", "(folder)"}, {"Help/English/page.bmp", "picture"}, {"Quorlin.exe", "old program"}}},
      {"installed",
       {{"calch2.TXT", "a new table"}, {"FONT\\english.DLL", "new strings"}},
       InstallResult::Ok,
       {{"CalCh2.txt", "a new table"}, {"Font", "(folder)"}, {"Font/English.dll", "new strings"}, {"Help", "(folder)"},
        {"Help/English", "(folder)"}, {"Help/English/page.bmp", "picture"}, {"Quorlin.exe", "old program"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_root.Host("NAND Flash"));
    WriteHost("NAND Flash/Quorlin.exe", "old program");
    WriteHost("NAND Flash/CalCh2.txt", "the unit's table");
    WriteHost("NAND Flash/Font/English.dll", "strings");
    WriteHost("NAND Flash/Help/English/page.bmp", "picture");
    EXPECT_EQ(Install(MakeCabinet(c.entries)), c.result);
    DeleteFile(kPackage);
    EXPECT_EQ(Contents(m_root.Host("NAND Flash")), c.after);
    EXPECT_FALSE(fs::exists(m_root.Host("Temp/PackageStaging")));
  }
}

// An install cut off leaves its staging folder: the list of the files to move, and for
// each entry its new file staged ("newN") and the file it replaces moved aside ("oldN"),
// as far as the moves had come. The next installation, or the launcher's start, finishes
// those moves or, where one fails, puts back every replaced file; then the folder goes.
TEST_F(InstallerTest, AnInstallCutOffIsFinishedOrRolledBack) {
  const struct {
    const char* what;
    const char* list;                                 // null: the cut came before the moves
    const char* listName;                             // Commit.lst, or Rollback.lst once a rollback began
    std::vector<std::pair<std::string, std::string>> staged;  // under Temp/PackageStaging
    std::vector<std::pair<std::string, std::string>> nand;    // in NAND Flash before
    std::vector<std::pair<std::string, std::string>> after;   // in NAND Flash after
  } kCases[] = {
      {"cut before the moves", nullptr, "", {{"new0", "new table"}}, {{"CalCh2.txt", "old table"}},
       {{"CalCh2.txt", "old table"}}},
      {"cut between moving the old file aside and the new one in",
       "replace CalCh2.txt\nreplace Quorlin.exe\nend 2\n", "Commit.lst",
       {{"new0", "new table"}, {"old0", "old table"}, {"new1", "new program"}},
       {{"Quorlin.exe", "old program"}},
       {{"CalCh2.txt", "new table"}, {"Quorlin.exe", "new program"}}},
      {"a default laid out meanwhile", "replace CalCh2.txt\nend 1\n", "Commit.lst", {{"new0", "new table"}, {"old0", "old table"}},
       {{"CalCh2.txt", "default table"}}, {{"CalCh2.txt", "new table"}}},
      {"cut after the last move", "replace CalCh2.txt\nend 1\n", "Commit.lst", {{"old0", "old table"}}, {{"CalCh2.txt", "new table"}},
       {{"CalCh2.txt", "new table"}}},
      {"a move that cannot be finished", "replace CalCh2.txt\nadd Font\\English.dll\nfolder Font\nend 3\n", "Commit.lst",
       {{"new0", "new table"}, {"old0", "old table"}, {"new1", "strings"}},
       {{"Font", "a file where the folder belongs"}},
       {{"CalCh2.txt", "old table"}, {"Font", "a file where the folder belongs"}}},
      // A rollback, cut anywhere, is taken up again from where it was: an entry it put
      // back (its new file staged again) is never taken for a file the package added.
      {"a rollback cut before it put anything back", "replace Font\\English.dll\nreplace Help\nend 2\n", "Rollback.lst",
       {{"old0", "old strings"}, {"new1", "a file"}},
       {{"Font/English.dll", "new strings"}, {"Help/page.bmp", "picture"}},
       {{"Font/English.dll", "old strings"}, {"Help/page.bmp", "picture"}}},
      {"a rollback cut between staging a new file again and putting the old one back",
       "replace Font\\English.dll\nreplace Help\nend 2\n", "Rollback.lst",
       {{"new0", "new strings"}, {"old0", "old strings"}, {"new1", "a file"}},
       {{"Help/page.bmp", "picture"}}, {{"Font/English.dll", "old strings"}, {"Help/page.bmp", "picture"}}},
      {"a rollback cut after it put the first entry back", "replace Font\\English.dll\nreplace Help\nend 2\n",
       "Rollback.lst",
       {{"new0", "new strings"}, {"new1", "a file"}},
       {{"Font/English.dll", "old strings"}, {"Help/page.bmp", "picture"}},
       {{"Font/English.dll", "old strings"}, {"Help/page.bmp", "picture"}}},
      {"a rollback of a file the package added", "add Added.txt\nreplace Help\nend 2\n", "Rollback.lst",
       {{"new1", "a file"}}, {{"Added.txt", "added"}, {"Help/page.bmp", "picture"}}, {{"Help/page.bmp", "picture"}}},
      {"a rollback of a file the package added in a folder it made", "add New\\Sub\\a.txt\nreplace Help\nfolder New\nfolder New\\Sub\nend 4\n",
       "Rollback.lst", {{"new1", "a file"}}, {{"New/Sub/a.txt", "added"}, {"Help/page.bmp", "picture"}},
       {{"Help/page.bmp", "picture"}}},
      // A rollback takes a file away only where the install put it: over a file it moved
      // aside, or where the list says it added it; never the launcher's program.
      {"a rollback of a replaced file with nothing staged", "replace CalCh2.txt\nend 1\n", "Rollback.lst", {},
       {{"CalCh2.txt", "the unit's table"}}, {{"CalCh2.txt", "the unit's table"}}},
      {"a rollback naming the launcher with nothing staged", "replace brisvane.exe\nend 1\n", "Rollback.lst", {},
       {{"brisvane.exe", "launcher"}}, {{"brisvane.exe", "launcher"}}},
      {"a rollback naming the launcher as added", "add brisvane.exe\nend 1\n", "Rollback.lst", {},
       {{"brisvane.exe", "launcher"}}, {{"brisvane.exe", "launcher"}}},
      {"a rollback naming the launcher with its old file aside", "add brisvane.exe\nend 1\n", "Rollback.lst",
       {{"old0", "old launcher"}}, {{"brisvane.exe", "new launcher"}}, {{"brisvane.exe", "old launcher"}}},
      // A list naming a file that is gone while the file it replaced is staged: the unit
      // is never left without it (the launcher's program above all).
      {"a done entry whose file is gone", "replace brisvane.exe\nend 1\n", "Commit.lst", {{"old0", "launcher"}}, {},
       {{"brisvane.exe", "launcher"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_root.Host("NAND Flash"));
    fs::remove_all(m_root.Host("Temp"));
    fs::create_directories(m_root.Host("NAND Flash"));
    fs::create_directories(m_root.Host("Temp/PackageStaging"));
    if (c.list) WriteHost(std::string("Temp/PackageStaging/") + c.listName, c.list);
    for (const auto& [name, bytes] : c.staged) WriteHost("Temp/PackageStaging/" + name, bytes);
    for (const auto& [name, bytes] : c.nand) WriteHost("NAND Flash/" + name, bytes);
    // The program marks its tables read-only; the installer made the copies, so the mark
    // does not keep them.
    for (const auto& entry : fs::directory_iterator(m_root.Host("Temp/PackageStaging")))
      fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    const CutInstallation cut = RecoverCutInstallation();
    EXPECT_EQ(cut.keptAs, "");
    EXPECT_FALSE(cut.stagingLeft);
    for (const auto& [name, bytes] : c.after) EXPECT_EQ(ReadHost("NAND Flash/" + name), bytes) << name;
    std::vector<std::string> expected;
    for (const auto& entry : c.after) expected.push_back("NAND Flash/" + entry.first);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Tree(), expected);
    for (const auto& e : fs::recursive_directory_iterator(m_root.Host("NAND Flash")))
      EXPECT_FALSE(e.is_directory() && fs::is_empty(e.path())) << e.path() << " is an empty folder";
    EXPECT_FALSE(fs::exists(m_root.Host("Temp/PackageStaging")));
  }
}

}  // namespace

namespace {

// A staging folder the start cannot read as a whole list of its moves (none, one cut
// off, garbage) may hold the unit's files moved aside: it is never removed, but set
// aside under a name of its own, the next free one when one was set aside before. A
// file moved aside whose name is known (from the list's whole lines, or else from the
// package still present) goes back where the unit has none.
TEST_F(InstallerTest, AStagingFolderWithoutAWholeListIsSetAsideAndWhatItsNamesTellIsPutBack) {
  constexpr const char* kUpdate = "\\NAND Flash\\UPDATE.BIN";
  const struct {
    const char* what;
    const char* list;  // null: none
    bool package;      // UPDATE.BIN (CalCh2.txt, Quorlin.exe) still present
    std::vector<std::pair<std::string, std::string>> staged;
    std::vector<std::pair<std::string, std::string>> after;  // in NAND Flash (beside Quorlin.exe, UPDATE.BIN)
    std::vector<std::string> kept;                            // in the folder set aside
    const char* listName = "Commit.lst";
  } kCases[] = {
      {"a table moved aside, no list, the package present", nullptr, true,
       {{"new0", "new table"}, {"old0", "old table"}}, {{"CalCh2.txt", "old table"}}, {"new0"}},
      {"a table moved aside, no list, no package", nullptr, false, {{"new0", "new table"}, {"old0", "old table"}},
       {}, {"new0", "old0"}},
      {"a list cut mid-line", "replace CalCh2.txt\nreplace Quorl", false, {{"old0", "old table"}, {"new1", "new program"}},
       {{"CalCh2.txt", "old table"}}, {"Commit.lst", "new1"}},
      {"a garbage list", "\x01\x02 no names\n", false, {{"new0", "new table"}, {"old0", "old table"}}, {},
       {"Commit.lst", "new0", "old0"}},
      {"a list climbing out", "replace ../CalCh2.txt\nend 1\n", true, {{"old0", "old table"}}, {{"CalCh2.txt", "old table"}},
       {"Commit.lst"}},
      {"new files only, and a garbage list", "garbage", false, {{"new0", "new table"}}, {}, {"Commit.lst", "new0"}},
      // A list is whole only with its end mark, last, counting the lines before it.
      {"a list short of its end", "replace Font\\English.dll\n", false,
       {{"old1", "old table"}, {"new1", "new table"}}, {}, {"Commit.lst", "new1", "old1"}},
      {"a list whose count is wrong", "replace CalCh2.txt\nreplace Quorlin.exe\nend 1\n", false,
       {{"old0", "old table"}, {"new0", "new table"}, {"new1", "new program"}}, {{"CalCh2.txt", "old table"}},
       {"Commit.lst", "new0", "new1"}},
      {"a list with lines past its end", "replace CalCh2.txt\nend 1\nreplace Quorlin.exe\n", false,
       {{"old0", "old table"}}, {{"CalCh2.txt", "old table"}}, {"Commit.lst"}},
      {"a list of the earlier form", "CalCh2.txt\nQuorlin.exe\n", true, {{"old0", "old table"}, {"new1", "program"}},
       {{"CalCh2.txt", "old table"}}, {"Commit.lst", "new1"}},
      {"an empty list", "", false, {{"old0", "old table"}}, {}, {"Commit.lst", "old0"}},
      {"an empty rollback list", "", false, {{"old0", "old table"}}, {}, {"Rollback.lst", "old0"}, "Rollback.lst"},
      {"a rollback list short of its end", "replace CalCh2.txt\nadd Quorlin.exe\n", false,
       {{"old0", "old table"}, {"new0", "new table"}}, {{"CalCh2.txt", "old table"}}, {"Rollback.lst", "new0"},
       "Rollback.lst"},
  };
  const std::string package = MakeCabinet({{"CalCh2.txt", "new table"}, {"Quorlin.exe", "new program"}});
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_root.Host("Temp"));
    fs::remove(m_root.Host("NAND Flash/CalCh2.txt"));
    fs::remove(m_root.Host("NAND Flash/UPDATE.BIN"));
    if (c.package) WriteHost("NAND Flash/UPDATE.BIN", package);
    // Twice in a row: the second folder goes beside the first, which keeps what it held.
    for (const char* kept : {"Temp/PackageStaging.kept", "Temp/PackageStaging.kept2"}) {
      fs::create_directories(m_root.Host("Temp/PackageStaging"));
      if (c.list) WriteHost(std::string("Temp/PackageStaging/") + c.listName, c.list);
      for (const auto& [name, bytes] : c.staged) WriteHost("Temp/PackageStaging/" + name, bytes);
      const CutInstallation cut = RecoverCutInstallation({kUpdate});
      EXPECT_EQ(cut.keptAs, "\\" + std::string(kept).replace(4, 1, "\\"));
      EXPECT_FALSE(cut.stagingLeft);
      EXPECT_FALSE(fs::exists(m_root.Host("Temp/PackageStaging")));
      for (const auto& [name, bytes] : c.after) EXPECT_EQ(ReadHost("NAND Flash/" + name), bytes) << name;
      std::vector<std::string> expected = c.kept;
      std::vector<std::string> held;
      std::error_code ec;  // none set aside: nothing held
      for (const auto& entry : fs::directory_iterator(m_root.Host(kept), ec))
        held.push_back(entry.path().filename());
      std::sort(held.begin(), held.end());
      EXPECT_EQ(held, expected);
      for (const auto& [name, bytes] : c.staged) {
        if (fs::exists(m_root.Host(kept) / name)) {
          EXPECT_EQ(ReadHost(std::string(kept) + "/" + name), bytes);
        }
      }
      fs::remove(m_root.Host("NAND Flash/CalCh2.txt"));
    }
    EXPECT_TRUE(fs::exists(m_root.Host("Temp/PackageStaging.kept")));
  }
}

// Where no name is free to set the folder aside under, it stays as it is: nothing is
// removed, and the next recovery finds the same.
TEST_F(InstallerTest, AStagingFolderThatCannotBeSetAsideStaysWhole) {
  WriteHost("Temp/PackageStaging.kept", "");
  for (int n = 2; n <= 999; ++n) WriteHost("Temp/PackageStaging.kept" + std::to_string(n), "");
  WriteHost("Temp/PackageStaging/old0", "old table");
  for (int run = 0; run < 2; ++run) {
    const CutInstallation cut = RecoverCutInstallation();
    EXPECT_EQ(cut.keptAs, "");
    EXPECT_TRUE(cut.stagingLeft);
    EXPECT_EQ(ReadHost("Temp/PackageStaging/old0"), "old table");
  }
  // An install then says it cannot stage, and changes nothing.
  EXPECT_EQ(Install(MakeCabinet({{"Quorlin.exe", "new program"}})), InstallResult::CannotStage);
  EXPECT_EQ(ReadHost("NAND Flash/Quorlin.exe"), "old program");
  EXPECT_EQ(ReadHost("Temp/PackageStaging/old0"), "old table");
}

}  // namespace
