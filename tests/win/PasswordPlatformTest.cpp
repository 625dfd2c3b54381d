// The real platform of the password services: where libraries are loaded
// from, and what becomes of a component that faults.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "SaverPassword.h"

namespace {

using tessellon::TPasswordPlatform;

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

void* FaultTarget() {
  static void* volatile target = nullptr;
  return target;
}

BOOL WINAPI FaultingEntry(HWND) {
  *static_cast<volatile int*>(FaultTarget()) = 0;
  return TRUE;
}

BOOL WINAPI RaisingEntry(HWND) {
  RaiseException(0xE0000001, 0, 0, nullptr);
  return TRUE;
}

[[gnu::noinline]] void ThrowInside() { throw std::runtime_error("inside"); }

// An exception the component raises and handles itself (a C++ one is a
// structured exception on x64 too) is none of the guard's business.
BOOL WINAPI SelfHandlingEntry(HWND) {
  try {
    ThrowInside();
  } catch (const std::runtime_error&) {
    return 7;
  }
  return FALSE;
}

#if defined(__i386__)
// On x86 a C++ exception of this compiler never becomes a structured one, so
// a component that handles its own has a frame handler of its own, linked in
// the thread's chain above the guard, which either resumes the raise or
// passes the exception on (to the guard).
struct TComponentFrame {
  TComponentFrame* Previous;  // the system's registration record: these two first
  void* Handler;
  bool Handles;
};

EXCEPTION_DISPOSITION __cdecl ComponentHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  return static_cast<TComponentFrame*>(frame)->Handles ? ExceptionContinueExecution : ExceptionContinueSearch;
}

[[gnu::noinline]] BOOL RaiseUnderOwnHandler(bool handles) {
  TComponentFrame frame{nullptr, reinterpret_cast<void*>(&ComponentHandler), handles};
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(frame.Previous) : : "memory");
  __asm__ __volatile__("movl %0, %%fs:0" : : "r"(&frame) : "memory");
  RaiseException(0xE0000002, 0, 0, nullptr);  // continuable: resumed here when handled
  __asm__ __volatile__("movl %0, %%fs:0" : : "r"(frame.Previous) : "memory");
  return 7;
}

BOOL WINAPI SelfHandlingStructuredEntry(HWND) { return RaiseUnderOwnHandler(true); }
BOOL WINAPI PassingOnEntry(HWND) { return RaiseUnderOwnHandler(false); }
#endif

BOOL WINAPI AnsweringEntry(HWND window) { return static_cast<BOOL>(reinterpret_cast<UINT_PTR>(window) + 179); }

std::string ChangeArguments;
DWORD WINAPI ChangeEntry(LPCSTR provider, HWND window, DWORD reserved1, DWORD reserved2) {
  ChangeArguments = std::string(provider) + " " + std::to_string(reinterpret_cast<UINT_PTR>(window)) + " " +
                    std::to_string(reserved1) + " " + std::to_string(reserved2);
  return 5;
}

template <class F>
TPasswordPlatform::TEntry Entry(F* function) {
  return reinterpret_cast<TPasswordPlatform::TEntry>(function);
}

// The head of the thread's handler chain on x86, which the guard must leave as
// it found it; x64 has no chain (handlers are found through unwind data).
void* HandlerChain() {
  void* head = nullptr;
#if defined(__i386__)
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
#endif
  return head;
}

std::string VerifyError(TPasswordPlatform::TEntry entry) {
  try {
    SystemPasswordPlatform().VerifyPassword(entry, 1);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "no error";
}

TEST(PasswordPlatform, EntriesGetTheirArgumentsAndGiveTheWholeResult) {
  TPasswordPlatform& platform = SystemPasswordPlatform();
  EXPECT_EQ(platform.VerifyPassword(Entry(AnsweringEntry), 77), 256u);
  EXPECT_EQ(platform.ChangePassword(Entry(ChangeEntry), "SCRSAVE", 1234, 0, 0), 5u);
  EXPECT_EQ(ChangeArguments, "SCRSAVE 1234 0 0");
}

TEST(PasswordPlatform, FaultOfAComponentBecomesAnError) {
  void* const chain = HandlerChain();
  for (int round = 0; round < 2; ++round) {  // the guard is gone after each fault
    const std::string fault = VerifyError(Entry(FaultingEntry));
    EXPECT_EQ(fault.rfind("Access violation at address ", 0), 0u) << fault;
    EXPECT_NE(fault.find("Write of address 00000000"), std::string::npos) << fault;
    EXPECT_EQ(VerifyError(Entry(RaisingEntry)), "External exception E0000001");
    EXPECT_EQ(HandlerChain(), chain);
  }
  EXPECT_EQ(SystemPasswordPlatform().VerifyPassword(Entry(SelfHandlingEntry), 1), 7u);
  EXPECT_EQ(HandlerChain(), chain);
#if defined(__i386__)
  EXPECT_EQ(SystemPasswordPlatform().VerifyPassword(Entry(SelfHandlingStructuredEntry), 1), 7u);
  EXPECT_EQ(HandlerChain(), chain);
  EXPECT_EQ(VerifyError(Entry(PassingOnEntry)), "External exception E0000002");
  EXPECT_EQ(HandlerChain(), chain);
#endif
  EXPECT_THROW(throw std::logic_error("still caught"), std::logic_error);
}

TEST(PasswordPlatform, BareNameComesFromTheSystemDirectoryOnly) {
  TPasswordPlatform& platform = SystemPasswordPlatform();
  const TPasswordPlatform::TModule kernel = platform.LoadFromSystemDirectory("kernel32.dll");
  EXPECT_NE(kernel, 0u);
  if (kernel) platform.Release(kernel);

  // A library planted beside the program: the default search finds it, the
  // system-directory load does not.
  const std::string fixture = ProgramFolder() + "..\\..\\fixtures\\password_cpl\\password.cpl";
  const std::string planted = ProgramFolder() + "tessellon_planted.cpl";
  if (!CopyFileA(fixture.c_str(), planted.c_str(), FALSE)) GTEST_SKIP() << "no fixture library at " << fixture;
  HMODULE control = LoadLibraryA("tessellon_planted.cpl");
  EXPECT_NE(control, nullptr);
  if (control) FreeLibrary(control);
  const TPasswordPlatform::TModule module = platform.LoadFromSystemDirectory("tessellon_planted.cpl");
  EXPECT_EQ(module, 0u);
  if (module) platform.Release(module);

  // A full path loads the file it names, and its entry is found.
  const TPasswordPlatform::TModule byPath = platform.LoadFromPath(planted);
  ASSERT_NE(byPath, 0u);
  EXPECT_NE(platform.FindEntry(byPath, "VerifyScreenSavePwd"), 0u);
  EXPECT_EQ(platform.FindEntry(byPath, "PwdChangePasswordA"), 0u);
  platform.Release(byPath);
  DeleteFileA(planted.c_str());
}

}  // namespace
