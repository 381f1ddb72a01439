/*
 * Works out where the program's folders and settings file are, and reads and writes the settings
 * file's "Config" section. readSettings fills a default-built Settings, so each missing key keeps
 * the struct's own default value. readProgramSettings combines the folder and path helpers into
 * one read, turning a failed read into problem text. Writers that change several keys gather them
 * in an IniEdit and commit once, while writeLastPanel and writeAdapterAddress write a single key
 * through IniFile directly.
 */
#include "app/Settings.h"

#include <filesystem>

#include "platform/Paths.h"
#include "platform/Platform.h"
#include "platform/ProgramFolder.h"
#include "store/IniFile.h"

namespace vantrel {

namespace {

// Every key this file reads or writes is in this one section.
const std::string kSection = "Config";

}  // namespace

std::string dataFolderPath(const std::string& appData) {
  // The data folder is two fixed folder names below appData, joined with the platform delimiter;
  // nothing here checks that they exist.
  return appData + PathDelim + "Quorvane" + PathDelim + "Dexalune";
}

std::string programFolderPath(const std::string& executablePath) {
  // Building the path from a u8string makes std::filesystem treat the bytes as UTF-8 rather than
  // the system code page.
  const std::u8string exe(executablePath.begin(), executablePath.end());
  std::string folder = pathText(std::filesystem::path(exe).parent_path());
  // A trailing delimiter lets callers append a file name directly. For example, "C:\A\app.exe"
  // gives "C:\A\", and a bare "app.exe" gives just the delimiter.
  if (folder.empty() || folder.back() != PathDelim) folder += PathDelim;
  return folder;
}

std::string programSettingsPath(const std::string& iniPath, const std::string& appPath) {
  return settingsFilePath(iniPath, programPath(appPath, kMainProgram));
}

std::string settingsFilePath(const std::string& iniPath, const std::string& executablePath) {
  // The settings file is named after the executable with its extension changed to .ini, and it
  // sits in iniPath, not beside the executable.
  return joinPath(iniPath, changeFileExt(extractFileName(executablePath), ".ini"));
}

bool popOutCheckingAvailable(bool wanted, const std::string& appPath) {
  // Checking is on only when it is asked for and the pop-out program is present in appPath;
  // otherwise the file's value is overridden to false.
  if (!wanted) return false;
  return programPresent(appPath, kPopOutProgram);
}

Settings readSettings(const std::string& settingsPath, const std::string& appPath) {
  const IniFile ini(settingsPath, FlagStyle::YesNo);
  Settings s;
  s.MulticastGroup = ini.readString(kSection, "MulticastGroup", s.MulticastGroup);
  s.FlightSimPort = ini.readString(kSection, "FlightSimPort", s.FlightSimPort);
  s.ListenPort = ini.readString(kSection, "ListenPort", s.ListenPort);
  s.AdapterIPAddress = ini.readString(kSection, "AdapterIPAddress", s.AdapterIPAddress);
  s.PanelSwitching = ini.readBool(kSection, "PanelSwitching", s.PanelSwitching);
  s.AutoStart = ini.readBool(kSection, "AutoStart", s.AutoStart);
  // The stored flag defaults to true here, not to the struct's value, and then passes the
  // availability check.
  s.XPlanePopOutChecking =
      popOutCheckingAvailable(ini.readBool(kSection, "XPlanePopOutChecking", true), appPath);
  s.XPlanePopOutCheckingInterval =
      ini.readInteger(kSection, "XPlanePopOutCheckingInterval", s.XPlanePopOutCheckingInterval);
  s.XPlanePopOutCheckingMax =
      ini.readInteger(kSection, "XPlanePopOutCheckingMax", s.XPlanePopOutCheckingMax);
  s.MonitorChecking = ini.readBool(kSection, "MonitorChecking", s.MonitorChecking);
  s.NoThirdPartyApp = ini.readBool(kSection, "NoThirdPartyApp", s.NoThirdPartyApp);
  s.AircraftIDPrefix = ini.readString(kSection, "AircraftIDPrefix", s.AircraftIDPrefix);
  s.AircraftIDSuffix = ini.readString(kSection, "AircraftIDSuffix", s.AircraftIDSuffix);
  s.DeclutterDesktop = ini.readBool(kSection, "DeclutterDesktop", s.DeclutterDesktop);
  s.Simulator.Simulator = ini.readString(kSection, "FollowSimulator", s.Simulator.Simulator);
  // Host, port and rules fall back to empty strings, not to the struct's values.
  s.Simulator.Host = ini.readString(kSection, "SimulatorHost", "");
  s.Simulator.Port = ini.readString(kSection, "SimulatorPort", "");
  s.Simulator.RulesFile = ini.readString(kSection, "SimulatorRules", "");
  s.RestartCrashedInstruments =
      ini.readBool(kSection, "RestartCrashedInstruments", s.RestartCrashedInstruments);
  s.RestartCrashedApplications =
      ini.readBool(kSection, "RestartCrashedApplications", s.RestartCrashedApplications);
  return s;
}

std::optional<Settings> readProgramSettings(Platform& platform, std::string& problem) {
  // These paths are computed outside the try, so an exception from the platform calls propagates;
  // only a failed settings read becomes problem text with nullopt.
  const std::string appPath = programFolderPath(platform.executablePath());
  const std::string dataFolder = dataFolderPath(platform.applicationDataFolder());
  try {
    return readSettings(programSettingsPath(dataFolder, appPath), appPath);
  } catch (const std::exception& e) {
    problem = std::string("the settings file ") + e.what();
    return std::nullopt;
  }
}

std::string readLastPanel(const std::string& settingsPath) {
  return IniFile(settingsPath, FlagStyle::YesNo).readString(kSection, "LastPanelUsed", "");
}

void writeNetworkSettings(const std::string& settingsPath, const Settings& s) {
  // One replace of the file for all thirteen keys, with the bytes key-by-key writes give.
  IniEdit ini(settingsPath, FlagStyle::YesNo);
  ini.writeString(kSection, "ListenPort", s.ListenPort);
  ini.writeString(kSection, "MulticastGroup", s.MulticastGroup);
  ini.writeString(kSection, "FlightSimPort", s.FlightSimPort);
  ini.writeBool(kSection, "PanelSwitching", s.PanelSwitching);
  ini.writeBool(kSection, "NoThirdPartyApp", s.NoThirdPartyApp);
  ini.writeBool(kSection, "AutoStart", s.AutoStart);
  ini.writeString(kSection, "AircraftIDPrefix", s.AircraftIDPrefix);
  ini.writeString(kSection, "AircraftIDSuffix", s.AircraftIDSuffix);
  ini.writeBool(kSection, "MonitorChecking", s.MonitorChecking);
  ini.writeBool(kSection, "DeclutterDesktop", s.DeclutterDesktop);
  ini.writeBool(kSection, "XPlanePopOutChecking", s.XPlanePopOutChecking);
  ini.writeInteger(kSection, "XPlanePopOutCheckingInterval", s.XPlanePopOutCheckingInterval);
  ini.writeInteger(kSection, "XPlanePopOutCheckingMax", s.XPlanePopOutCheckingMax);
  ini.commit();
}

void writeSimulatorSettings(const std::string& settingsPath, const SimulatorChoice& choice) {
  IniEdit ini(settingsPath, FlagStyle::YesNo);
  ini.writeString(kSection, "FollowSimulator", choice.Simulator);
  ini.writeString(kSection, "SimulatorHost", choice.Host);
  ini.writeString(kSection, "SimulatorPort", choice.Port);
  ini.writeString(kSection, "SimulatorRules", choice.RulesFile);
  ini.commit();
}

void writeLastPanel(const std::string& settingsPath, const std::string& panelName) {
  // This is a single key written straight through IniFile, with no IniEdit batch and no commit.
  IniFile(settingsPath, FlagStyle::YesNo).writeString(kSection, "LastPanelUsed", panelName);
}

void writeAdapterAddress(const std::string& settingsPath, const std::string& address) {
  // Every Start stores the address; one already there is left as it is, so a settings file
  // the user made read-only does not stop a Start that has nothing to change.
  IniFile ini(settingsPath, FlagStyle::YesNo);
  // The key must exist as well as match. An empty address with no key present still gets written,
  // even though the empty default would compare equal.
  if (ini.keyExists(kSection, "AdapterIPAddress") &&
      ini.readString(kSection, "AdapterIPAddress", "") == address)
    return;
  ini.writeString(kSection, "AdapterIPAddress", address);
}

}  // namespace vantrel
