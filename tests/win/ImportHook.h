#pragma once
// The import slots through which the program's code calls the system (the
// test binary links that code in): a test may point them at a stand-in.
#include <windows.h>

#if defined(__i386__)
#define TESSELLON_IMPORT(name, bytes) __asm__("__imp__" #name "@" #bytes)
#else
#define TESSELLON_IMPORT(name, bytes) __asm__("__imp_" #name)
#endif

// Points an import slot at a stand-in for the life of the object.
class TImportHook {
 public:
  TImportHook(void*& slot, void* standIn) : FSlot(slot), FOriginal(slot) { Set(standIn); }
  ~TImportHook() { Set(FOriginal); }
  TImportHook(const TImportHook&) = delete;
  TImportHook& operator=(const TImportHook&) = delete;
  template <class F>
  F Original() const {
    return reinterpret_cast<F>(FOriginal);
  }

 private:
  void Set(void* value) {
    DWORD old = 0;
    VirtualProtect(&FSlot, sizeof FSlot, PAGE_READWRITE, &old);
    FSlot = value;
    VirtualProtect(&FSlot, sizeof FSlot, old, &old);
  }
  void*& FSlot;
  void* FOriginal;
};
