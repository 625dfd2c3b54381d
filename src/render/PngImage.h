#pragma once
// PNG in and out, between files and the back buffer's 0x00RRGGBB pixels.
#include <string>

#include "OutputFile.h"
#include "PixelBuffer.h"

namespace tessellon::render {

// Any PNG (palette, grey, 16 bits, interlaced) as 8-bit RGB, the values as
// stored (no gamma applied); an alpha channel is dropped. Throws TRenderError.
void ReadPng(const std::string& path, TPixelBuffer& picture);

// 8-bit RGB, no time or text chunks, so that the same pixels give the same bytes.
void WritePng(TOutputFile& file, const TPixelBuffer& picture);

}  // namespace tessellon::render
