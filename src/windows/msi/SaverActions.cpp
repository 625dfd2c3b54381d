// Custom actions of the Windows Installer packages (packaging/windows/
// make_msi.py puts this library into them): what the installer's own tables
// cannot do.
#include <windows.h>
#include <msi.h>

// MAKECURRENT=1: switches the screen saver on for the user who installs, as
// the setup program does: the stored setting, and the broadcast that tells
// the running session, which otherwise keeps its old setting until the next
// sign-in. The install has succeeded when this runs: a failure here is no
// reason to report it failed.
extern "C" __declspec(dllexport) UINT __stdcall MakeSaverActive(MSIHANDLE /*install*/) {
  SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
  return ERROR_SUCCESS;
}
