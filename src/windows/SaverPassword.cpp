// The two password routines of ScreenSaverUtils on the real system: the
// platform calls behind the core's password services.
#include <windows.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "Product.h"
#include "SaverPassword.h"
#include "framework/Application.h"
#include "ScreenSaverUtils.h"
#include "framework/Registry.h"
#include "rules/CommandLine.h"
#include "rules/PasswordServices.h"

namespace {

// A failure inside a system component (an access violation, a raised
// exception) arrives as a structured exception, which a C++ catch of this
// compiler does not see. CallGuarded(call, fault) runs the call under a
// handler of our own that turns such a failure into a return of false, with
// the exception's record in fault.
#if defined(__i386__)

// 32-bit x86: a frame handler of our own, linked into the thread's handler
// chain for the one call.
struct TGuardFrame {
  TGuardFrame* Previous;  // the system's registration record: these two first
  void* Handler;
  std::jmp_buf* Resume;
  EXCEPTION_RECORD Fault;
};

EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*) {
  if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  auto* guard = static_cast<TGuardFrame*>(frame);
  guard->Fault = *record;
  // The run-time library's longjmp unwinds the handler chain back to the
  // record that setjmp saw, which takes this frame off as well.
  std::longjmp(*guard->Resume, 1);
}

// No object with a destructor may live between the setjmp and the call.
template <class Call>
bool CallGuarded(Call&& call, EXCEPTION_RECORD& fault) {
  std::jmp_buf resume;
  TGuardFrame guard{};
  guard.Resume = &resume;
  guard.Handler = reinterpret_cast<void*>(&GuardHandler);
  if (setjmp(resume) != 0) {
    fault = guard.Fault;
    return false;
  }
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(guard.Previous) : : "memory");
  __asm__ __volatile__("movl %0, %%fs:0" : : "r"(&guard) : "memory");
  call();
  __asm__ __volatile__("movl %0, %%fs:0" : : "r"(guard.Previous) : "memory");
  return true;
}

#elif defined(__x86_64__)

// x64 has no handler chain: the handler of a frame is found through the
// unwind data of its function. TessellonGuardedCall is a function of that kind
// that the compiler cannot write (it has no __except): its unwind data names
// TessellonGuardHandler, which keeps the exception's record and unwinds the
// component's frames to TessellonGuardResume, where the call answers 1.
extern "C" {
int TessellonGuardedCall(void (*call)(void*), void* context, EXCEPTION_RECORD* fault);
EXCEPTION_DISPOSITION TessellonGuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                            DISPATCHER_CONTEXT* dispatch);
extern char TessellonGuardResume[];
}

// rcx: the call, rdx: its argument, r8: where the fault goes, kept in the
// frame at 32(%rsp) (above the callee's 32-byte home area) for the handler.
__asm__(R"(
	.text
	.p2align 4
	.globl	TessellonGuardedCall
	.def	TessellonGuardedCall; .scl 2; .type 32; .endef
	.seh_proc	TessellonGuardedCall
TessellonGuardedCall:
	subq	$40, %rsp
	.seh_stackalloc	40
	.seh_endprologue
	.seh_handler	TessellonGuardHandler, @except
	movq	%r8, 32(%rsp)
	movq	%rcx, %rax
	movq	%rdx, %rcx
	call	*%rax
	xorl	%eax, %eax
	.globl	TessellonGuardResume
TessellonGuardResume:
	addq	$40, %rsp
	ret
	.seh_endproc
)");

extern "C" EXCEPTION_DISPOSITION TessellonGuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*,
                                                       DISPATCHER_CONTEXT* dispatch) {
  if (record->ExceptionFlags & EXCEPTION_UNWIND) return ExceptionContinueSearch;
  // frame is the guarded call's stack pointer after its prologue.
  EXCEPTION_RECORD* fault = *reinterpret_cast<EXCEPTION_RECORD**>(static_cast<char*>(frame) + 32);
  *fault = *record;
  RtlUnwindEx(frame, TessellonGuardResume, record, reinterpret_cast<void*>(1), dispatch->ContextRecord,
              dispatch->HistoryTable);
  return ExceptionContinueSearch;  // not reached: the unwind resumes the guarded call
}

template <class Call>
bool CallGuarded(Call&& call, EXCEPTION_RECORD& fault) {
  auto invoke = [](void* context) { (*static_cast<std::remove_reference_t<Call>*>(context))(); };
  return TessellonGuardedCall(invoke, &call, &fault) == 0;
}

#else
#error "no fault guard for this processor"
#endif

// The fault as the program's error text, in the run-time library's words.
[[noreturn]] void RaiseFault(const EXCEPTION_RECORD& fault) {
  char text[256];
  if (fault.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && fault.NumberParameters >= 2) {
    char module[MAX_PATH] = "";
    HMODULE owner = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(fault.ExceptionAddress), &owner))
      GetModuleFileNameA(owner, module, sizeof module);
    const char* name = module;
    for (const char* c = module; *c; ++c)
      if (*c == '\\' || *c == '/') name = c + 1;
    // Addresses in as many digits as a pointer has.
    const int digits = static_cast<int>(2 * sizeof(void*));
    std::snprintf(text, sizeof text, "Access violation at address %0*llX in module '%s'. %s of address %0*llX", digits,
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(fault.ExceptionAddress)), name,
                  fault.ExceptionInformation[0] ? "Write" : "Read", digits,
                  static_cast<unsigned long long>(fault.ExceptionInformation[1]));
  } else {
    std::snprintf(text, sizeof text, "External exception %08lX", static_cast<unsigned long>(fault.ExceptionCode));
  }
  throw std::runtime_error(text);
}

class TWin32PasswordPlatform final : public tessellon::TPasswordPlatform {
 public:
  std::uint32_t SystemDirectory(char* buffer, std::uint32_t size) override { return GetSystemDirectoryA(buffer, size); }

  // The full path pins the library; its own imports come from its folder and
  // the system directory, never from the program's or the current folder.
  TModule LoadFromPath(const std::string& path) override {
    HMODULE module =
        LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // A system without the search flags refuses them; the full path still
    // decides, and the altered search order takes the library's own imports
    // from its folder rather than from the program's.
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER)
      module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return reinterpret_cast<TModule>(module);
  }

  // Without the system directory's name, still only the system directory.
  TModule LoadFromSystemDirectory(const std::string& name) override {
    return reinterpret_cast<TModule>(LoadLibraryExA(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  }

  TEntry FindEntry(TModule module, const char* name) override {
    return reinterpret_cast<TEntry>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
  }

  void Release(TModule module) override { FreeLibrary(reinterpret_cast<HMODULE>(module)); }

  std::uint32_t ChangePassword(TEntry entry, const char* provider, tessellon::THandleValue window,
                               std::uint32_t reserved1, std::uint32_t reserved2) override {
    using TPwdChangePassword = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, DWORD);
    const auto change = reinterpret_cast<TPwdChangePassword>(entry);
    const HWND owner = WindowFromValue(window);
    DWORD result = 0;
    EXCEPTION_RECORD fault{};
    if (!CallGuarded([&] { result = change(provider, owner, reserved1, reserved2); }, fault)) RaiseFault(fault);
    return result;
  }

  std::uint32_t VerifyPassword(TEntry entry, tessellon::THandleValue window) override {
    using TVerifyScreenSavePwd = BOOL(WINAPI*)(HWND);
    const auto verify = reinterpret_cast<TVerifyScreenSavePwd>(entry);
    const HWND owner = WindowFromValue(window);
    BOOL result = FALSE;
    EXCEPTION_RECORD fault{};
    if (!CallGuarded([&] { result = verify(owner); }, fault)) RaiseFault(fault);
    return static_cast<std::uint32_t>(result);
  }

  bool WindowExists(tessellon::THandleValue window) override { return IsWindow(WindowFromValue(window)) != FALSE; }

  void ShowMessage(tessellon::THandleValue owner, const std::string& text, const char* caption,
                   std::uint32_t style) override {
    // The text is the system's or the run-time library's (ANSI code page); the
    // caption, the product name, is shown from its UTF-16 constant.
    const std::wstring shown =
        std::string_view(caption) == tessellon::ProductName ? tessellon::ProductNameW : WideFromAnsi(caption);
    MessageBoxW(WindowFromValue(owner), WideFromAnsi(text).c_str(), shown.c_str(), style);
  }

  tessellon::TRegistryBackend& Registry() override { return tessellon::SystemRegistry(); }

  std::string ParamStr(int index) override { return tessellon::TCommandLine(GetCommandLineA()).ParamStr(index); }
};

}  // namespace

tessellon::TPasswordPlatform& SystemPasswordPlatform() {
  static TWin32PasswordPlatform platform;
  return platform;
}

void ChangeSaverPassword() {
  // A second instance has the guard's quit request pending, which would end
  // the message loop of the system's password dialog, or of the error box,
  // before the user saw it; the program ends right after anyway.
  MSG quit;
  PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  tessellon::ChangeSaverPassword(SystemPasswordPlatform(), ParentWindow);
  Halt();
}

bool VerifySaverPassword(HWND window) {
  return tessellon::VerifySaverPassword(SystemPasswordPlatform(), ValueFromWindow(window));
}
