/*
 * Checks that programPresent counts a program only when it exists as a file in the given folder,
 * not when only a folder of that name exists or nothing does, and that programPath gives the same
 * path whether or not the folder ends in a separator.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ProgramFolder.h"
#include "support/TempDir.h"

namespace vantrel::test {
namespace {

TEST(ProgramFolder, AProgramIsThereAsAFileNotAsAFolder) {
  TempDir app;
  const std::string appPath = app.str();
  // An empty file is enough to count as present.
  app.write("Popwarden.exe", "");
  std::filesystem::create_directories(app.path() / "Scrimlay.exe");
  EXPECT_TRUE(programPresent(appPath, kPopOutProgram));
  EXPECT_FALSE(programPresent(appPath, kBackgroundProgram)) << "a folder of that name";
  EXPECT_FALSE(programPresent(appPath, kMainProgram)) << "missing";
  // The folder may be given with or without its trailing delimiter.
  EXPECT_EQ(programPath(appPath, kPopOutProgram), (app.path() / "Popwarden.exe").string());
  EXPECT_EQ(programPath(appPath + static_cast<char>(std::filesystem::path::preferred_separator),
                        kPopOutProgram),
            (app.path() / "Popwarden.exe").string());
}

}  // namespace
}  // namespace vantrel::test
