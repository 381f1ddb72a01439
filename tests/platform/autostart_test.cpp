// Start at login: the entry is written, read back and removed, and removing it removes
// exactly that entry (Linux: the autostart file; Windows: the Run key's value).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Autostart.h"
#include "support/TempDir.h"
#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel::test {
namespace {

#ifndef _WIN32
// The user's configuration folder, for this test only.
struct ConfigHome {
  // dir is the temporary config home; had and before record whether XDG_CONFIG_HOME was set and
  // its old value, so the destructor can put back an unset variable as unset, not as empty.
  TempDir dir;
  std::string before;
  bool had = false;
  ConfigHome() {
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) had = true, before = v;
    setenv("XDG_CONFIG_HOME", dir.str().c_str(), 1);
  }
  ~ConfigHome() {
    if (had)
      setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
};
#endif

TEST(Autostart, WrittenReadBackAndRemovedLeavingEverythingElse) {
#ifndef _WIN32
  ConfigHome home;
  // A foreign entry placed beforehand shows that writing and removing touch only the program's own
  // file.
  home.dir.write("autostart/other.desktop", "[Desktop Entry]\nExec=other\n");
  const std::string program = "/usr/lib/vantrel/vantrel";
#else
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                            0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t other[] = L"other.exe";
  // sizeof other counts the bytes of the wide string including its terminating null, as REG_SZ
  // data expects.
  RegSetValueExW(key, L"VantrelTestOther", 0, REG_SZ, reinterpret_cast<const BYTE*>(other),
                 sizeof other);
  const std::string program = "C:\\Program Files\\Vantrel\\Vantrel.exe";
  // A user's own entry is never touched by a test.
  if (readAutostart()) GTEST_SKIP() << "this user starts Vantrel at login already";
#endif
  // Cleared first, so an entry left by an earlier run cannot satisfy the reads below.
  removeAutostart();
  EXPECT_FALSE(readAutostart());

  // An empty return means success; true asks for the entry that starts the panel, read back as
  // StartPanel.
  ASSERT_EQ(writeAutostart({program, ""}, true), "");
  auto entry = readAutostart();
  ASSERT_TRUE(entry);
  EXPECT_TRUE(entry->StartPanel);
  // A second write with false must leave one entry whose StartPanel is false, not two entries.
  ASSERT_EQ(writeAutostart({program, ""}, false), "") << "replaced, not added";
  entry = readAutostart();
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->StartPanel);
#ifndef _WIN32
  EXPECT_EQ(home.dir.read("autostart/vantrel.desktop"),
            autostartDesktopEntry({program, ""}, false));
  EXPECT_NE(home.dir.read("autostart/vantrel.desktop").find("\nExec=/usr/lib/vantrel/vantrel\n"),
            std::string::npos);
#endif

  ASSERT_EQ(removeAutostart(), "");
  EXPECT_FALSE(readAutostart());
  EXPECT_EQ(removeAutostart(), "") << "nothing to remove is no failure";
#ifndef _WIN32
  // Removal leaves only the autostart folder, so nothing else was created in the config home.
  EXPECT_EQ(home.dir.names(), std::vector<std::string>{"autostart"});
  EXPECT_FALSE(home.dir.exists("autostart/vantrel.desktop"));
  EXPECT_TRUE(home.dir.exists("autostart/other.desktop")) << "only our entry goes";
  // An entry of that name the program did not write is the user's: never removed.
  home.dir.write("autostart/vantrel.desktop", "[Desktop Entry]\nExec=vantrel --mine\n");
  // A file with that name but not the program's content is not read as the program's entry, and
  // removeAutostart keeps it.
  EXPECT_FALSE(readAutostart());
  EXPECT_EQ(removeAutostart(), "");
  EXPECT_TRUE(home.dir.exists("autostart/vantrel.desktop"));
#else
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"VantrelTestOther", nullptr, nullptr, nullptr, &size),
            ERROR_SUCCESS)
      << "only our value goes";
  // Querying the Vantrel value must fail, showing removal deleted it while leaving the test's
  // other value.
  EXPECT_NE(RegQueryValueExW(key, L"Vantrel", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  RegDeleteValueW(key, L"VantrelTestOther");
  RegCloseKey(key);
#endif
}

#ifndef _WIN32
TEST(Autostart, TheDesktopEntryQuotesWhatItStarts) {
  struct Case {
    AutostartTarget target;
    bool start;
    std::string exec;
  };
  const Case cases[] = {
      {{"/usr/lib/vantrel/vantrel", ""}, true, "Exec=/usr/lib/vantrel/vantrel start"},
      {{"/opt/My Planes/vantrel", ""}, false, "Exec=\"/opt/My Planes/vantrel\""},
      {{"/opt/a\"b$c`d\\e/vantrel", ""},
       false,
       "Exec=\"/opt/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e/vantrel\""},
      {{"/opt/100%/vantrel", ""}, false, "Exec=/opt/100%%/vantrel"},
      {{"/usr/bin/vantrel", "/home/me/cockpit data"},
       true,
       "Exec=env \"APPDATA=/home/me/cockpit data\" /usr/bin/vantrel start"},
  };
  for (const auto& c : cases) {
    const std::string text = autostartDesktopEntry(c.target, c.start);
    EXPECT_NE(text.find("\n" + c.exec + "\n"), std::string::npos) << text;
  }
  ConfigHome home;
  // A path holding a line break is refused with an error text, and no file is written.
  EXPECT_NE(writeAutostart({"/opt/x\n[Desktop Entry]/vantrel", ""}, false), "")
      << "a line break would add lines of its own";
  EXPECT_FALSE(home.dir.exists("autostart/vantrel.desktop"));
}
#endif

}  // namespace
}  // namespace vantrel::test
