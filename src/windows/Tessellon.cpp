// The program: guard, command line, seed, title, the one form of the run mode,
// message loop, and an orderly end with exit code 0.
#include <windows.h>

#include "ConfigureFrm.h"
#include "Forms.h"
#include "MainFrm.h"
#include "Product.h"
#include "ProgramSeed.h"
#include "ScreenSaverUtils.h"
#include "SingleInstance.h"

namespace {

// Libraries that system code loads by name come from the system directory
// only, never from the program's folder (a Downloads folder) or the current
// one. Looked up at run time: Windows 7 has the call only with an update.
void RestrictLibrarySearch() {
  using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  const auto restrict = kernel32 ? reinterpret_cast<TSetDefaultDllDirectories>(
                                       reinterpret_cast<void*>(GetProcAddress(kernel32, "SetDefaultDllDirectories")))
                                 : nullptr;
  if (restrict) restrict(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  RestrictLibrarySearch();
  try {
    Application.Handle();  // the framework's start-up: the hidden application window
    CreateInstanceMutex();
    ParseCommandLine();
    SeedProgramRandom();
    Application.SetTitle(tessellon::ProductNameW);
    SetWindowLongA(Application.Handle(), GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    if (SaverMode == smConfigure) {
      Application.CreateForm(ConfigureForm);
    } else {
      Application.CreateForm(MainForm);
    }
    Application.Run();
  } catch (...) {
    // A start that failed is reported, and the program still ends in order.
    Application.HandleException();
  }
  Application.DestroyForms();
  ReleaseInstanceMutex();
  return 0;
}
