/*
 * Ends the saver only when both axes qualify: (3, 3) does, (40, 2) does not.
 */
#include "InputRules.h"

#include <cstdlib>

namespace tessellon {

bool PointerMoveEnds(int referenceX, int referenceY, int x, int y) {
  return std::abs(x - referenceX) >= PointerEndDistance && std::abs(y - referenceY) >= PointerEndDistance;
}

}  // namespace tessellon
