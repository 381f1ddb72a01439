// The command-line programs on Windows: arguments and output outside the ANSI code page.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Files.h"
#include "platform/win32/Wide.h"
#include "platform/win32/Win32Platform.h"
#include "store/InstrumentFile.h"
#include "support/TempDir.h"

// After Platform.h, whose ES_ constants <windows.h> would turn into its macros.
#include <windows.h>

namespace vantrel::test {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  DWORD exitCode = 1;
  std::string out;  // standard output and error, as written
};

// Runs the program beside the tests with a UTF-16 command line, the data folder under
// appData, and standard output and error into a pipe.
ToolRun runPanelTool(const std::wstring& arguments, const fs::path& appData) {
  ToolRun run;
  Win32Platform platform;
  const fs::path exe =
      fs::path(win32::widen(platform.executablePath())).parent_path() / "vantrel-panel.exe";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  std::wstring commandLine = L"\"" + exe.wstring() + L"\" " + arguments;
  SetEnvironmentVariableW(L"APPDATA", appData.wstring().c_str());
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  CloseHandle(writeEnd);
  if (started) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
      run.out.append(buffer, got);
    WaitForSingleObject(pi.hProcess, 30000);
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(readEnd);
  SetEnvironmentVariableW(L"APPDATA", nullptr);
  return run;
}

TEST(Win32PanelTool, NamesOutsideTheAnsiCodePageReachTheProgramAndComeBackWhole) {
  TempDir home;
  const std::string name = "Caf\xC3\xA9 \xCE\xA9";  // "Café Ω": Ω is in no Western ANSI code page
  const fs::path data = home.path() / "Quorvane" / "Dexalune";
  fs::create_directories(data);
  InstrumentList list;
  InstrumentRow row;
  row.Checked = true;
  row.setCaption("Gauge \xC3\xA9");  // é: the list file holds ANSI text
  row.setColumns({"App", "C:\\Apps\\tool.exe", "", "", "", ""});
  list.add(row);
  const std::u8string folder = data.u8string();
  saveInstrumentFile(std::string(folder.begin(), folder.end()), name, list, "224.11.5.62", "45000");

  const ToolRun shown = runPanelTool(L"show \"Caf\u00E9 \u03A9\"", home.path());
  EXPECT_EQ(shown.exitCode, 0u) << shown.out;
  EXPECT_EQ(shown.out.rfind("Gauge \xC3\xA9\t", 0), 0u) << shown.out;

  const ToolRun listed = runPanelTool(L"list", home.path());
  EXPECT_EQ(listed.exitCode, 0u) << listed.out;
  EXPECT_NE(listed.out.find(name), std::string::npos) << listed.out;
}

TEST(Win32PanelTool, APanelNamedBeyondTheCodePageIsMadeAndKeepsItsNameInItsFiles) {
  TempDir home;
  const std::string name = "Caf\xC3\xA9 \xCE\xA9mega";
  fs::create_directories(home.path() / "Quorvane" / "Dexalune");
  const ToolRun made = runPanelTool(L"new \"Caf\u00E9 \u03A9mega\"", home.path());
  ASSERT_EQ(made.exitCode, 0u) << made.out;
  const fs::path folder = home.path() / "Quorvane" / "Dexalune" / L"Panel_Caf\u00E9 \u03A9mega";
  EXPECT_TRUE(fs::is_directory(folder));
  // The panel file names the panel whole (UTF-8 where the code page has no Ω).
  std::string panelFile;
  ASSERT_TRUE(readFileBytes(win32::narrow((folder / L"Caf\u00E9 \u03A9mega.ini").wstring()),
                            panelFile, FileKind::Ini));
  EXPECT_NE(panelFile.find("PanelName=" + name + "\r\n"), std::string::npos) << panelFile;
  // Look-alikes of the separators stay what they are in a name.
  const ToolRun lookAlike = runPanelTool(L"new \"a\uFF0Fb\uFF3Cc\"", home.path());
  EXPECT_EQ(lookAlike.exitCode, 0u) << lookAlike.out;
  EXPECT_TRUE(fs::is_directory(home.path() / "Quorvane" / "Dexalune" / L"Panel_a\uFF0Fb\uFF3Cc"));
  EXPECT_FALSE(fs::exists(home.path() / "Quorvane" / "Dexalune" / "Panel_a"));
}

}  // namespace
}  // namespace vantrel::test
