#pragma once
// The two kinds of output: one animated WebP, or a folder of PNG frames.
#include <memory>
#include <string>

#include "Renderer.h"

namespace tessellon::render {

// "frame-000042.png": the frame after 42 steps.
std::string FrameName(std::int64_t step);

// The sink that OUT names: a .webp file, or a folder (made if missing, its
// parent must exist). Throws TRenderError for any other name.
std::unique_ptr<TFrameSink> OpenFrameSink(const std::string& output, int width, int height);

}  // namespace tessellon::render
