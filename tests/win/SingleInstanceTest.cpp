// The guard against a second running copy: only the existence of the name counts.
#include <windows.h>

#include <gtest/gtest.h>

#include "Forms.h"
#include "Product.h"
#include "SingleInstance.h"

namespace {
bool MutexExists() {
  TKernelHandle handle(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, tessellon::ProductName));
  return static_cast<bool>(handle);
}
bool TakeQuitRequest() {
  MSG msg;
  return PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}
}  // namespace

TEST(SingleInstance, TheFirstHoldsTheNameALaterOneEndsAndReleaseIsRepeatable) {
  ASSERT_FALSE(MutexExists()) << "another instance runs in this prefix";
  TakeQuitRequest();
  Application.ShowMainForm = true;

  CreateInstanceMutex();
  ASSERT_TRUE(InstanceMutex);
  EXPECT_TRUE(MutexExists());
  EXPECT_TRUE(Application.ShowMainForm);
  EXPECT_FALSE(AnotherInstanceFound);
  EXPECT_FALSE(TakeQuitRequest());

  // What a second instance sees: the name exists. The handle that the test
  // opened on it is not kept: once released, the name is gone (below).
  const HANDLE held = InstanceMutex.Get();
  CreateInstanceMutex();
  EXPECT_FALSE(Application.ShowMainForm);
  EXPECT_TRUE(AnotherInstanceFound);
  EXPECT_TRUE(TakeQuitRequest());
  EXPECT_EQ(InstanceMutex.Get(), held);

  ReleaseInstanceMutex();
  EXPECT_FALSE(InstanceMutex);
  EXPECT_FALSE(MutexExists());
  ReleaseInstanceMutex();
  EXPECT_FALSE(InstanceMutex);
  Application.ShowMainForm = true;
  AnotherInstanceFound = false;
}
