#include "SingleInstance.h"

#include "Forms.h"
#include "Product.h"

TKernelHandle InstanceMutex;
bool AnotherInstanceFound = false;

void CreateInstanceMutex() {
  // Only the test of existence matters; the handle of another's mutex is not kept.
  TKernelHandle existing(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, tessellon::ProductName));
  if (existing) {
    AnotherInstanceFound = true;
    Application.ShowMainForm = false;
    Application.Terminate();
    return;
  }
  InstanceMutex.Reset(CreateMutexA(nullptr, FALSE, tessellon::ProductName));
}

void ReleaseInstanceMutex() { InstanceMutex.Reset(); }
