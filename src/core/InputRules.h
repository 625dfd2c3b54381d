#pragma once
// The input rules every shell applies the same way.

namespace tessellon {

// Pixels on both axes the pointer must move from its reference to end the saver.
inline constexpr int PointerEndDistance = 3;

// Whether a pointer now at (x, y) has moved far enough from the reference
// (referenceX, referenceY) to end the saver: at least PointerEndDistance on
// both axes, so a slide along one edge or a shaking hand leaves it running.
bool PointerMoveEnds(int referenceX, int referenceY, int x, int y);

}  // namespace tessellon
