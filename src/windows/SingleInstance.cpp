#include "SingleInstance.h"

#include "Forms.h"
#include "Product.h"

TKernelHandle InstanceMutex;
bool AnotherInstanceFound = false;

void CreateInstanceMutex() {
  // Test and creation in one call: two instances started together cannot both
  // find no mutex. Only the existence of the name matters, so the handle to
  // another's mutex is not kept.
  TKernelHandle created(CreateMutexA(nullptr, FALSE, tessellon::ProductName));
  if (created && GetLastError() == ERROR_ALREADY_EXISTS) {
    AnotherInstanceFound = true;
    Application.ShowMainForm = false;
    Application.Terminate();
    return;
  }
  if (created) InstanceMutex = std::move(created);
}

void ReleaseInstanceMutex() { InstanceMutex.Reset(); }
