// The component list, the name rules, URLs, settings and the staged
// download, tested through the core library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/replacement_file.h"
#include "tests/updater/http_server.h"
#include "tests/support/test_support.h"
#include "updater/component_list.h"
#include "updater/download.h"
#include "updater/settings.h"

namespace qv::updater {
namespace {

using test::ReadFile;
using test::WriteFile;

bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

TEST(UpdaterList, SplitsFixedColumnsWhateverTheLineEnds) {
  auto lines = ParseComponentList(
      "      1234 dosdef.dat\r\n"
      "0000000007|w32def.dat\n"
      "        12 name with blanks.txt\r"
      "\r\n   \t  \n"
      "123\n"
      "        99 last");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].sizeField, "      1234");
  EXPECT_EQ(lines[0].name, "dosdef.dat");
  EXPECT_EQ(lines[1].sizeField, "0000000007");
  EXPECT_EQ(lines[1].name, "w32def.dat");
  EXPECT_EQ(lines[2].name, "name with blanks.txt");
  EXPECT_EQ(lines[3].sizeField, "123");  // short line: all size, no name
  EXPECT_EQ(lines[3].name, "");
  EXPECT_EQ(lines[4].name, "last");
}

TEST(UpdaterList, SizeFieldIsAWholeNumberOrNothing) {
  struct Case {
    const char* field;
    std::optional<int64_t> size;
  } cases[] = {
      {"      1234", 1234},   {"0000000000", 0},       {"9999999999", 9999999999LL},
      {"         0", 0},      {"12", 12},              {"", std::nullopt},
      {"          ", std::nullopt}, {"  12a", std::nullopt}, {"  -5", std::nullopt},
      {"1234      ", std::nullopt}, {" +12", std::nullopt},  {"0x10", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSizeField(c.field), c.size) << '"' << c.field << '"';
}

TEST(UpdaterList, OnlyNamesInsideTheFolderPass) {
  const std::string longPart(256, 'a');
  const std::string okPart(255, 'a');
  struct Case {
    std::string name;
    bool accepted;
  } cases[] = {
      {"dosdef.dat", true},
      {"lang/english.qvl", true},
      {"..data", true},
      {"a..b", true},
      {okPart, true},
      {"", false},
      {"/etc/passwd", false},
      {"..", false},
      {".", false},
      {"../escape.txt", false},
      {"lang/../../escape.txt", false},
      {"lang/..", false},
      {"./x", false},
      {"a//b", false},
      {"lang/", false},
      {"..\\escape.txt", false},
      {"C:evil.exe", false},
      {"tab\there", false},
      {std::string("nul\0x", 5), false},
      {longPart, false},
      {"lang/" + longPart, false},
      {std::string(1025, 'b').replace(100, 1, "/").replace(600, 1, "/"), false},
  };
  for (const Case& c : cases) {
    std::string why = CheckComponentName(c.name);
    EXPECT_EQ(why.empty(), c.accepted) << '"' << c.name << "\": " << why;
  }
}

TEST(UpdaterList, ServerNamesAreUpperCaseAndUrlSafe) {
  EXPECT_EQ(ServerName("dosdef.dat"), "DOSDEF.DAT");
  EXPECT_EQ(ServerName("Lang/\xC3\xA9t\xC3\xA9.qvl"), "LANG/\xC3\xA9T\xC3\xA9.QVL");
  EXPECT_EQ(ComponentUrl("http://h/qvdist/UPDATE/", "dosdef.dat"),
            "http://h/qvdist/UPDATE/DOSDEF.DAT");
  EXPECT_EQ(ComponentUrl("http://h/u/", "a b?c#d%e~f_g-h"), "http://h/u/A%20B%3FC%23D%25E~F_G-H");
}

TEST(UpdaterSettings, BuiltInUrlOnlyWithoutASavedOne) {
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  UpdateSettings s = LoadSettings(folder);
  EXPECT_EQ(s.url, kDefaultUrl);
  EXPECT_FALSE(s.logDetails);

  WriteFile(folder + "update.ini", "[windows]\r\nurl=\r\nlogdetails=YES\r\n");
  s = LoadSettings(folder);
  EXPECT_EQ(s.url, kDefaultUrl);
  EXPECT_TRUE(s.logDetails);
}

// The limits of a run come from update.ini; values are read as every INI
// value is (blanks and one pair of quotes around them go).
TEST(UpdaterSettings, LimitsAndUrlAsReadFromTheFile) {
  struct Case {
    const char* lines;
    std::string url;
    int64_t maxSize, minSpeed, slowTime, maxTime;
  };
  const int64_t m = kDefaultMaxComponentSize, v = kDefaultMinTransferSpeed, t = kDefaultSlowTransferTime,
                d = kDefaultMaxTransferTime;
  const Case cases[] = {
      {"", kDefaultUrl, m, v, t, d},
      {"URL = \"http://mirror/up/\" \r\nMaxComponentSize= 1000 \r\nMinTransferSpeed='10'\r\n"
       "SlowTransferTime=\t5\r\nMaxTransferTime= 600\r\n",
       "http://mirror/up/", 1000, 10, 5, 600},
      {"URL=\" \"\r\nMaxComponentSize=0\r\nMinTransferSpeed=-5\r\nSlowTransferTime=1e3\r\n"
       "MaxTransferTime=0\r\n",
       kDefaultUrl, m, v, t, d},
      {"MaxComponentSize=9999999999999999999999\r\nMinTransferSpeed=\r\nSlowTransferTime=3 s\r\n"
       "MaxTransferTime=1h\r\n",
       kDefaultUrl, m, v, t, d},
  };
  for (const Case& c : cases) {
    test::TempDir tmp;
    WriteFile(tmp.path() + "/update.ini", std::string("[Windows]\r\n") + c.lines);
    UpdateSettings s = LoadSettings(tmp.path() + "/");
    EXPECT_EQ(s.url, c.url) << c.lines;
    EXPECT_EQ(s.maxComponentSize, c.maxSize) << c.lines;
    EXPECT_EQ(s.minTransferSpeed, c.minSpeed) << c.lines;
    EXPECT_EQ(s.slowTransferTime, c.slowTime) << c.lines;
    EXPECT_EQ(s.maxTransferTime, c.maxTime) << c.lines;
  }
}

TEST(UpdaterSettings, SaveKeepsOtherLinesAndReadsBack) {
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  const std::string ini = folder + "update.ini";
  WriteFile(ini, "; mirror chosen by the admin\r\n[Windows]\r\nURL=http://old/\r\nProxy=none\r\n");
  UpdateSettings s;
  s.url = "http://mirror.example/qvdist/UPDATE/";
  s.logDetails = true;
  ASSERT_TRUE(SaveSettings(folder, s));
  EXPECT_EQ(ReadFile(ini),
            "; mirror chosen by the admin\r\n[Windows]\r\nURL=http://mirror.example/qvdist/UPDATE/\r\n"
            "Proxy=none\r\nLogDetails=Yes\r\n");
  UpdateSettings back = LoadSettings(folder);
  EXPECT_EQ(back.url, s.url);
  EXPECT_TRUE(back.logDetails);

  s.logDetails = false;
  ASSERT_TRUE(SaveSettings(folder, s));
  EXPECT_FALSE(LoadSettings(folder).logDetails);
}

// The download keeps the old file unless the new one arrived whole and at
// the expected size.
TEST(UpdaterDownload, ReplacesOnlyAfterACompleteBodyOfTheRightSize) {
  test::TestHttpServer server;
  server.Set("/good", {200, "new contents"});
  server.Set("/cut", {200, std::string(5000, 'x'), 1000});
  server.Set("/error", {500, "oops"});
  server.Set("/long", {200, std::string(100, 'y')});
  test::TempDir tmp, parts;
  const std::string folder = tmp.path() + "/";
  const std::string target = folder + "component.dat";

  struct Case {
    const char* path;
    int64_t expected;
    bool ok;
    const char* reason;
  } cases[] = {
      {"/cut", 5000, false, "ransfer"},
      {"/error", 4, false, "status 500"},
      {"/missing", 9, false, "status 404"},
      {"/long", 50, false, "larger than the listed 50"},
      {"/good", 13, false, "12 bytes instead of the listed 13"},
      {"/good", 12, true, ""},
  };
  for (const Case& c : cases) {
    WriteFile(target, "old");
    DownloadLimits limits;
    limits.expectedSize = c.expected;
    DownloadResult r = DownloadToFile(server.Url(c.path), target, parts.path() + "/", limits);
    EXPECT_EQ(r.code == DownloadCode::kOk, c.ok) << c.path << ": " << r.error;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.path << ": " << r.error;
    EXPECT_EQ(ReadFile(target), c.ok ? "new contents" : "old") << c.path;
    EXPECT_EQ(test::ListFolder(folder), std::vector<std::string>{"component.dat"}) << c.path;
    EXPECT_TRUE(test::ListFolder(parts.path()).empty()) << c.path << ": a temporary file was left behind";
  }
}

TEST(UpdaterDownload, RefusesOtherSchemesAndUnverifiableTls) {
  test::TestHttpServer server;
  server.SetDefault({200, "data"});
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  const std::string target = folder + "x";
  WriteFile(folder + "source", "data");
  DownloadLimits limits;
  DownloadResult r = DownloadToFile("file://" + folder + "source", target, folder, limits);
  EXPECT_EQ(r.code, DownloadCode::kFailed);
  // A TLS handshake with a server that does not speak TLS must fail, not
  // fall back to plain text.
  r = DownloadToFile("https://127.0.0.1:" + std::to_string(server.Port()) + "/x", target, folder, limits);
  EXPECT_EQ(r.code, DownloadCode::kFailed);
  EXPECT_FALSE(Exists(target));
}

// Certificates are checked: a server whose certificate nobody vouches for
// gets no request at all, even though its name and address match.
TEST(UpdaterDownload, RefusesAnUntrustedCertificate) {
  test::TestHttpServer server(/*tls=*/true);
  server.SetDefault({200, "data"});
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  const std::string target = folder + "x";
  WriteFile(target, "old");
  DownloadLimits limits;
  DownloadResult r = DownloadToFile(server.Url("/qvdist/UPDATE/X"), target, folder, limits);
  EXPECT_EQ(r.code, DownloadCode::kFailed);
  EXPECT_NE(r.error.find("certificate"), std::string::npos) << r.error;
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(ReadFile(target), "old");
}

// A redirect may lead from http to https, but never from https back to
// plain http, where anyone on the way could change the file.
TEST(UpdaterDownload, AnHttpsDownloadIsNeverRedirectedToPlainHttp) {
  test::TestHttpServer plain;
  test::TestHttpServer secure(/*tls=*/true);
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  const std::string target = folder + "x";
  DownloadLimits limits;
  limits.trustedCertificates = folder + "ca.pem";
  WriteFile(limits.trustedCertificates, secure.CertificatePem());
  plain.SetDefault({200, "forged"});
  plain.SetRedirect("/up", secure.Url("/X"));
  secure.Set("/X", {200, "genuine"});
  secure.SetRedirect("/stay", secure.Url("/X"));
  secure.SetRedirect("/down", plain.Url("/X"));

  struct Case {
    std::string url;
    bool ok;
  } cases[] = {{secure.Url("/stay"), true}, {plain.Url("/up"), true}, {secure.Url("/down"), false}};
  for (const Case& c : cases) {
    WriteFile(target, "old");
    DownloadResult r = DownloadToFile(c.url, target, folder, limits);
    EXPECT_EQ(r.code == DownloadCode::kOk, c.ok) << c.url << ": " << r.error;
    EXPECT_EQ(ReadFile(target), c.ok ? "genuine" : "old") << c.url;
  }
  EXPECT_EQ(plain.Requests(), std::vector<std::string>{"/up"});
}

// A server that sends too slowly is given up on once it stays below the
// lowest speed for the set time; one just above it is waited for, but no
// longer than the whole transfer may take.
TEST(UpdaterDownload, GivesUpOnATransferThatStaysTooSlowOrTakesTooLong) {
  // 20 bytes every 50 ms: about 400 bytes per second, for two seconds.
  test::Reply slow{200, std::string(800, 's')};
  slow.trickleEveryMs = 50;
  slow.trickleBytes = 20;
  struct Case {
    int64_t minSpeed;
    int64_t maxTime;
    const char* error;  // empty when the download succeeds
  };
  const Case cases[] = {
      {1024, 0, "the transfer stayed below 1024 bytes per second for 1 seconds"},
      // Far below the trickle, so that a busy machine stalling the server
      // for a moment does not count as a slow transfer.
      {20, 0, ""},
      {20, 1, "the transfer did not end within 1 seconds"},
      {20, 30, ""},
  };
  for (const Case& c : cases) {
    // A server of its own: the one server thread may still be trickling the
    // reply a case before gave up on.
    test::TestHttpServer server;
    server.Set("/slow", slow);
    test::TempDir tmp, parts;
    const std::string target = tmp.path() + "/slow.dat";
    WriteFile(target, "old");
    DownloadLimits limits;
    limits.expectedSize = 800;
    limits.minSpeed = c.minSpeed;
    limits.slowTime = 1;
    limits.maxTime = c.maxTime;
    DownloadResult r = DownloadToFile(server.Url("/slow"), target, parts.path() + "/", limits);
    const bool ok = *c.error == '\0';
    EXPECT_EQ(r.code == DownloadCode::kOk, ok) << c.minSpeed << ", " << c.maxTime << ": " << r.error;
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(ReadFile(target), ok ? std::string(800, 's') : "old");
    EXPECT_EQ(test::ListFolder(tmp.path()), std::vector<std::string>{"slow.dat"});
    EXPECT_TRUE(test::ListFolder(parts.path()).empty());
  }
}

// Only this kind of partial file, left by no live writer, is stale.
TEST(UpdaterStagedFile, RemovesOnlyStalePartialFilesOfItsOwnKind) {
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  const std::vector<std::string> stale{".dosdef.dat.part-Ab12Cd", ".x.part-000000"};
  const std::vector<std::string> foreign{
      "dosdef.dat.part-Ab12Cd",   // not hidden
      ".dosdef.dat.part-Ab12C",   // five letters
      ".dosdef.dat.part-Ab12C!",  // not a letter or digit
      ".dosdef.dat.prt-Ab12Cd",   // another marker
      ".part-Ab12Cd",             // no name before the marker
      "notes.txt"};
  for (const auto& name : stale) WriteFile(folder + name, "partial");
  for (const auto& name : foreign) WriteFile(folder + name, "keep");
  // A read-only file is never deleted, whatever its name.
  const std::string readOnly = ".kept.dat.part-Ro1234";
  WriteFile(folder + readOnly, "keep");
  ASSERT_EQ(::chmod((folder + readOnly).c_str(), 0444), 0);
  std::filesystem::create_directory(folder + ".folder.part-abcdef");
  std::filesystem::create_symlink(folder + "notes.txt", folder + ".link.part-abcdef");
  platform::ReplacementFile live;  // a writer still at work holds its file
  ASSERT_TRUE(live.OpenStaged(folder + "live.dat", folder));
  ASSERT_TRUE(live.Write("busy", 4));

  EXPECT_EQ(platform::RemoveStalePartFiles(folder), 2);
  std::vector<std::string> left = test::ListFolder(folder);
  for (const auto& name : stale) EXPECT_EQ(std::count(left.begin(), left.end(), name), 0) << name;
  for (const auto& name : foreign) EXPECT_EQ(std::count(left.begin(), left.end(), name), 1) << name;
  EXPECT_EQ(std::count(left.begin(), left.end(), readOnly), 1);
  EXPECT_EQ(left.size(), foreign.size() + 4);  // the read-only file, the folder, the link and the live file
  ASSERT_TRUE(live.Commit());
  EXPECT_EQ(ReadFile(folder + "live.dat"), "busy");
}

// Partial files are kept, and cleaned up, only in a folder of this user's
// alone: one that is a link, open to others or someone else's is neither
// used nor cleaned.
TEST(UpdaterStagedFile, OnlyAPrivateFolderIsUsedAndCleaned) {
  test::TempDir tmp;
  const std::string base = tmp.path() + "/";
  std::filesystem::create_directory(base + "target");
  const std::string stale = ".x.dat.part-Ab12Cd";
  enum Kind { kMissing, kPrivate, kOpenToOthers, kLink, kOtherUsers, kFile };
  struct Case {
    Kind kind;
    bool usable;
    const char* reason;
  };
  const Case cases[] = {
      {kMissing, true, ""},
      {kPrivate, true, ""},
      {kOpenToOthers, false, "others have permissions on it"},
      {kLink, false, "it is not a folder"},
      {kOtherUsers, false, "it belongs to another user"},
      {kFile, false, "it is not a folder"},
  };
  for (const Case& c : cases) {
    const std::string parts = base + "parts" + std::to_string(c.kind) + "/";
    const std::string real = base + "real" + std::to_string(c.kind) + "/";
    std::filesystem::create_directory(real);
    ::chmod(real.c_str(), 0700);
    WriteFile(real + stale, "partial");
    switch (c.kind) {
      case kMissing: break;
      case kPrivate: std::filesystem::rename(real, parts); break;
      case kOpenToOthers:
        std::filesystem::rename(real, parts);
        ASSERT_EQ(::chmod(parts.c_str(), 0755), 0);
        break;
      case kLink: std::filesystem::create_directory_symlink(real, base + "parts" + std::to_string(c.kind)); break;
      case kOtherUsers:
        std::filesystem::rename(real, parts);
        // Only root can give a folder away; CI runs as root.
        if (::geteuid() != 0) {
          std::printf("[  SKIPPED ] another user's folder: not root here\n");
          continue;
        }
        ASSERT_EQ(::chown(parts.c_str(), 65534, 65534), 0);
        break;
      case kFile: WriteFile(base + "parts" + std::to_string(c.kind), "a file"); break;
    }
    SCOPED_TRACE(parts);
    const bool moved = c.kind == kPrivate || c.kind == kOpenToOthers || c.kind == kOtherUsers;
    const std::string holder = moved ? parts : real;  // the folder that holds the stale file
    const bool hadStale = Exists(parts + stale);
    EXPECT_EQ(platform::RemoveStalePartFiles(parts), c.usable && hadStale ? 1 : 0);
    const platform::Status prepared = platform::PreparePrivateFolder(parts);
    const std::string error = prepared ? std::string() : prepared.failure().Text();
    EXPECT_EQ(prepared.ok(), c.usable) << error;
    if (c.usable) {
      struct stat st;
      ASSERT_EQ(::lstat(parts.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      platform::ReplacementFile f;
      platform::Status opened = f.OpenStaged(base + "target/x.dat", parts);
      ASSERT_TRUE(opened) << opened.failure().Text();
      ASSERT_TRUE(f.Write("new", 3));
      platform::Status committed = f.Commit();
      ASSERT_TRUE(committed) << committed.failure().Text();
      EXPECT_EQ(ReadFile(base + "target/x.dat"), "new");
      EXPECT_TRUE(test::ListFolder(parts).empty());
    } else {
      EXPECT_EQ(error, "the folder " + parts + " is not this user's own (" + c.reason + ")");
      // What is there stays as it was.
      EXPECT_EQ(ReadFile(holder + stale), "partial");
    }
  }
}

TEST(UpdaterStagedFile, NeverReplacesAReadOnlyFileOrAFolder) {
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  const std::string ro = folder + "ro.dat";
  WriteFile(ro, "keep");
  ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
  std::filesystem::create_directory(folder + "folder");
  for (const std::string& target : {ro, folder + "folder"}) {
    platform::ReplacementFile f;
    ASSERT_TRUE(f.OpenStaged(target, folder));
    ASSERT_TRUE(f.Write("new", 3));
    platform::Status committed = f.Commit();
    EXPECT_FALSE(committed) << target;
    EXPECT_FALSE(committed.failure().Text().empty());
  }
  EXPECT_EQ(ReadFile(ro), "keep");
  EXPECT_EQ(test::ListFolder(folder), (std::vector<std::string>{"folder", "ro.dat"}));
}

// The temporary name must fit the file system's limit even when the
// target's name uses all of it.
TEST(UpdaterStagedFile, TakesTheLongestNameAFolderAllows) {
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  const std::string name(255, 'n');
  platform::ReplacementFile f;
  platform::Status opened = f.OpenStaged(folder + name, folder);
  ASSERT_TRUE(opened) << opened.failure().Text();
  ASSERT_TRUE(f.Write("long", 4));
  platform::Status committed = f.Commit();
  ASSERT_TRUE(committed) << committed.failure().Text();
  EXPECT_EQ(ReadFile(folder + name), "long");
  EXPECT_EQ(test::ListFolder(folder), std::vector<std::string>{name});
}

// The permission bits of the file replaced are kept, except write for
// others than the owner and the set-id and sticky bits: the new file is the
// updater's (often root's), and lending it those would hand out its rights.
TEST(UpdaterStagedFile, KeepsTheModeOfTheFileItReplaces) {
  test::TempDir tmp;
  const std::string folder = tmp.path() + "/";
  const std::string exe = folder + "tool";
  const struct {
    mode_t before;
    mode_t after;
  } cases[] = {{0751, 0751}, {04755, 0755}, {02775, 0755}, {0666, 0644}};
  for (const auto& c : cases) {
    WriteFile(exe, "old");
    ASSERT_EQ(::chmod(exe.c_str(), c.before), 0);
    platform::ReplacementFile f;
    ASSERT_TRUE(f.OpenStaged(exe, folder));
    ASSERT_TRUE(f.Write("new!", 4));
    ASSERT_TRUE(f.Commit());
    struct stat st;
    ASSERT_EQ(::stat(exe.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << c.before;
    EXPECT_EQ(ReadFile(exe), "new!");
  }
}

}  // namespace
}  // namespace qv::updater
