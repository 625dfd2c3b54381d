#pragma once
// The message of the registry error an action throws; "(no error)" when it
// throws none. Shared by the rules' tests and the real registry's tests.
#include <functional>
#include <string>

#include "Registry.h"

namespace tessellon {

inline std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ERegistryException& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace tessellon
