// The preview works in its host window's DPI awareness while it takes the
// host's size and device context, and gives the thread its own back on every
// way out. The two system calls are faked: Wine has them, but scales no
// window, so nothing of this can be seen end to end here.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "HostDpiAwareness.h"

namespace {

// The fakes never use these values as real handles; Name only compares them. They must differ from
// one another, and from null, which the cases use as the answer of a call that failed.
const auto HostWindow = reinterpret_cast<HWND>(0x1234);
const auto HostContext = reinterpret_cast<DPI_AWARENESS_CONTEXT>(0x6010);  // as the system hands them out
const auto ThreadContext = reinterpret_cast<DPI_AWARENESS_CONTEXT>(0x7012);

// The fakes are plain functions with no object to hold state, so the log and the prepared answers
// are globals. Each test that uses the fakes resets all three before it makes a scope.
std::vector<std::string> Calls;
DPI_AWARENESS_CONTEXT WindowAnswer;
DPI_AWARENESS_CONTEXT ThreadAnswer;

std::string Name(const void* value) {
  if (value == HostWindow) return "host";
  if (value == HostContext) return "host's";
  if (value == ThreadContext) return "thread's";
  return "other";
}

DPI_AWARENESS_CONTEXT WINAPI FakeGetWindowContext(HWND window) {
  Calls.push_back("get " + Name(window));
  return WindowAnswer;
}

// Gives the same answer to each call. The real function returns the context it replaced, so "set
// thread's" in the log shows that the scope handed back what its first set returned.
DPI_AWARENESS_CONTEXT WINAPI FakeSetThreadContext(DPI_AWARENESS_CONTEXT context) {
  Calls.push_back("set " + Name(context));
  return ThreadAnswer;
}

struct TCase {
  const char* What;
  bool HasGet, HasSet;
  DPI_AWARENESS_CONTEXT WindowAnswer, ThreadAnswer;
  bool Active;
  std::vector<std::string> Calls;  // construction, then destruction
};

}  // namespace

TEST(HostDpiAwareness, TheThreadTakesTheHostsAwarenessAndGetsItsOwnBack) {
  // With both calls, construction logs "get host" and "set host's", and destruction logs "set
  // thread's". A null window context stops before any set; a null answer to the set leaves no
  // earlier context to restore, so no third call follows.
  const TCase cases[] = {
      {"both calls", true, true, HostContext, ThreadContext, true, {"get host", "set host's", "set thread's"}},
      {"an older system: neither call", false, false, HostContext, ThreadContext, false, {}},
      {"only the window's call", true, false, HostContext, ThreadContext, false, {}},
      {"only the thread's call", false, true, HostContext, ThreadContext, false, {}},
      {"a host window that is gone", true, true, nullptr, ThreadContext, false, {"get host"}},
      {"a context the thread refuses", true, true, HostContext, nullptr, false, {"get host", "set host's"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Calls.clear();
    WindowAnswer = c.WindowAnswer;
    ThreadAnswer = c.ThreadAnswer;
    // A pointer the case does not fill in keeps its default and stands for a call the system
    // lacks.
    TDpiAwarenessFunctions functions;
    if (c.HasGet) functions.GetWindowDpiAwarenessContext = FakeGetWindowContext;
    if (c.HasSet) functions.SetThreadDpiAwarenessContext = FakeSetThreadContext;
    {
      // The inner block ends the scope before the log is compared, so the restoring call is
      // already in it.
      THostDpiScope scope(HostWindow, functions);
      EXPECT_EQ(scope.Active(), c.Active);
    }
    EXPECT_EQ(Calls, c.Calls);
  }
}

TEST(HostDpiAwareness, AnErrorInsideTheScopeStillRestoresTheThread) {
  Calls.clear();
  WindowAnswer = HostContext;
  ThreadAnswer = ThreadContext;
  const TDpiAwarenessFunctions functions{FakeGetWindowContext, FakeSetThreadContext};
  EXPECT_THROW(
      {
        THostDpiScope scope(HostWindow, functions);
        throw std::runtime_error("the preview stopped");
      },
      std::runtime_error);
  EXPECT_EQ(Calls, (std::vector<std::string>{"get host", "set host's", "set thread's"}));
}

TEST(HostDpiAwareness, OnThisSystemTheThreadEndsInTheAwarenessItHad) {
  const TDpiAwarenessFunctions& system = SystemDpiAwarenessFunctions();
  using TGetThreadContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using TSame = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
  HMODULE user32 = GetModuleHandleA("user32.dll");
  // Looked up at run time, because a direct import would keep the test program from starting where
  // user32 lacks the function.
  const auto getThread = reinterpret_cast<TGetThreadContext>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  const auto same =
      reinterpret_cast<TSame>(reinterpret_cast<void*>(GetProcAddress(user32, "AreDpiAwarenessContextsEqual")));
  if (!system.GetWindowDpiAwarenessContext || !system.SetThreadDpiAwarenessContext || !getThread || !same)
    GTEST_SKIP() << "this system has no per-thread DPI awareness; the preview keeps the thread as it is";
  const DPI_AWARENESS_CONTEXT before = getThread();
  { THostDpiScope scope(GetDesktopWindow()); }
  // Two context handles can differ in value and still mean the same awareness, so the system
  // compares them, not ==.
  EXPECT_TRUE(same(getThread(), before));
}
