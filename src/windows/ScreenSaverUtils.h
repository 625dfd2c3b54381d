#pragma once
// Start-up state of this run: the run mode and the host window from the command
// line, and the two password routines.
#include <windows.h>

#include "SaverTypes.h"

inline constexpr auto smChangePassword = tessellon::TSaverMode::smChangePassword;
inline constexpr auto smPreview = tessellon::TSaverMode::smPreview;
inline constexpr auto smConfigure = tessellon::TSaverMode::smConfigure;
inline constexpr auto smSaver = tessellon::TSaverMode::smSaver;

extern tessellon::TSaverMode SaverMode;
extern tessellon::THandleValue ParentWindow;

// ParentWindow as a window handle (it may name no window).
inline HWND ParentWindowHandle() { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(ParentWindow)); }

// Reads GetCommandLineA once; in smChangePassword it ends in ChangeSaverPassword.
void ParseCommandLine();

// The program's end from anywhere: forms destroyed, mutex released, exit code 0.
[[noreturn]] void Halt();

// Hands the change to the system's password component, reports its own
// failures, and ends the program.
[[noreturn]] void ChangeSaverPassword();

// True when the saver may close. (Both password routines are in SaverPassword.cpp.)
bool VerifySaverPassword(HWND window);
