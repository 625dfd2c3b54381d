/*
 * Sets the run's mode and parent window from the command line, ends the process, and loads
 * settings with read errors reported.
 */
#include "ScreenSaverUtils.h"

#include "CommandLine.h"
#include "Forms.h"
#include "SingleInstance.h"

tessellon::TSaverMode SaverMode = smConfigure;
tessellon::THandleValue ParentWindow = 0;

void ParseCommandLine() {
  SaverMode = smConfigure;
  const tessellon::TParsedCommandLine parsed = tessellon::ParseCommandLine(tessellon::TCommandLine(GetCommandLineA()));
  SaverMode = parsed.SaverMode;
  ParentWindow = parsed.ParentWindow;
  if (SaverMode == smChangePassword) ChangeSaverPassword();
}

void Halt() {
  Application.DestroyForms();
  ReleaseInstanceMutex();
  // ExitProcess never returns to WinMain, so the closing steps have to come before it.
  ExitProcess(0);
}

std::unique_ptr<tessellon::TSettings> LoadSettings(tessellon::TRegistryBackend& registry) {
  std::string loadError;
  auto settings = std::make_unique<tessellon::TSettings>(registry, loadError);
  if (!loadError.empty()) {
    try {
      // Thrown only to be caught, because HandleException rethrows the current exception to get
      // its text.
      throw tessellon::ERegistryException(loadError);
    } catch (...) {
      Application.HandleException();
    }
  }
  return settings;
}
