#pragma once
// The single-instance guard: a mutex named like the product, whose existence
// marks a running instance. It is never owned or waited on.
#include <windows.h>

#include "Handles.h"

// This process's hold on the mutex; empty in a second instance, when creation
// failed, and after ReleaseInstanceMutex.
extern TKernelHandle InstanceMutex;

// True when the guard found another running instance.
extern bool AnotherInstanceFound;

// A second instance sets ShowMainForm false and posts the quit request.
void CreateInstanceMutex();
// Gives up the hold; any number of calls.
void ReleaseInstanceMutex();
