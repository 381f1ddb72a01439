/*
 * Checks what PosixPlatform reads from the process environment and locale: the data folder's
 * choice among APPDATA, XDG_CONFIG_HOME and HOME, unset versus empty variables, the executable
 * path, the millisecond clock, local IPv4 addresses and the decimal separator.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "platform/posix/PosixPlatform.h"
#include "platform_test_util.h"
#include "support/TempDir.h"

namespace vantrel {
namespace {

using namespace vantrel::testing;

TEST(PosixEnvironment, DataFolderPrefersAppDataThenXdgThenHome) {
  const test::TempDir root;
  const std::string r = root.str();
  struct Case {
    std::optional<std::string> appData, xdg, home;
    std::string expected;
  };
  // APPDATA wins when set and non-empty. An empty or relative XDG_CONFIG_HOME is skipped for
  // HOME/.config, and with none of the three set the result is empty.
  const Case cases[] = {
      {r + "/data/app", r + "/xdg", r + "/home/u", r + "/data/app"},
      {"", r + "/xdg", r + "/home/u", r + "/xdg"},  // an empty APPDATA counts as unset
      {std::nullopt, r + "/xdg", r + "/home/u", r + "/xdg"},
      {std::nullopt, "", r + "/home/u", r + "/home/u/.config"},
      {std::nullopt, "relative/xdg", r + "/home/u", r + "/home/u/.config"},
      {std::nullopt, std::nullopt, r + "/home/u", r + "/home/u/.config"},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  PosixPlatform platform;
  for (const Case& c : cases) {
    // Made inside the loop, so each case sets its three variables afresh.
    ScopedEnv env;
    env.set("APPDATA", c.appData);
    env.set("XDG_CONFIG_HOME", c.xdg);
    env.set("HOME", c.home);
    EXPECT_EQ(platform.applicationDataFolder(), c.expected)
        << c.appData.value_or("<unset>") << " " << c.xdg.value_or("<unset>") << " "
        << c.home.value_or("<unset>");
    // The per-user configuration folder exists afterwards; APPDATA is taken as it is.
    if (!c.expected.empty() && c.appData.value_or("").empty()) {
      EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << c.expected;
    }
  }
  // An APPDATA folder is returned as given and never created.
  EXPECT_FALSE(std::filesystem::exists(r + "/data/app"));
}

TEST(PosixEnvironment, EnvironmentTellsUnsetFromEmpty) {
  ScopedEnv env;
  PosixPlatform platform;
  env.set("VANTREL_TEST_VALUE", "");
  EXPECT_EQ(platform.environment("VANTREL_TEST_VALUE"), std::optional<std::string>(""));
  env.set("VANTREL_TEST_VALUE", std::nullopt);
  EXPECT_EQ(platform.environment("VANTREL_TEST_VALUE"), std::nullopt);
}

TEST(PosixEnvironment, ExecutablePathIsThisProgram) {
  PosixPlatform platform;
  const std::string path = platform.executablePath();
  EXPECT_EQ(path.front(), '/');
  // test_platform is the name of the binary running these tests.
  EXPECT_EQ(std::filesystem::path(path).filename(), "test_platform");
}

TEST(PosixEnvironment, ClockAdvancesWithSleep) {
  PosixPlatform platform;
  const auto before = platform.nowMs();
  platform.sleepMs(30);
  const auto elapsed = platform.nowMs() - before;
  EXPECT_GE(elapsed, 30);
  EXPECT_LT(elapsed, 1000);
}

TEST(PosixEnvironment, LocalAddressesAreDistinctDottedQuads) {
  PosixPlatform platform;
  const auto addresses = platform.localIPv4Addresses();  // may be empty in a sandbox
  // Each octet is 0 to 255 with no leading zero, so 010 or 256 would fail.
  const std::regex quad(
      R"((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3})");
  for (const std::string& a : addresses) EXPECT_TRUE(std::regex_match(a, quad)) << a;
  std::vector<std::string> sorted = addresses;
  std::sort(sorted.begin(), sorted.end());
  // Sorting puts any duplicates side by side, where adjacent_find finds them.
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST(PosixEnvironment, DecimalSeparatorFollowsTheNumericLocale) {
  PosixPlatform platform;
  // Copied because the pointer setlocale returns may be overwritten by the next setlocale call.
  const std::string old = setlocale(LC_NUMERIC, nullptr);
  setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(platform.decimalSeparator(), '.');
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    // Locales that are not installed return null. The first one found is checked, and if none is
    // found only the "C" check runs.
    if (setlocale(LC_NUMERIC, name) != nullptr) {
      EXPECT_EQ(platform.decimalSeparator(), ',') << name;
      break;
    }
  }
  setlocale(LC_NUMERIC, old.c_str());
}

}  // namespace
}  // namespace vantrel
