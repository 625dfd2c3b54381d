/*
 * Decodes PNG files into a TPixelBuffer and encodes such buffers as PNG, using libpng. ReadPng and
 * WritePng own everything that has a destructor, and hand it to DecodePng and EncodePng, which
 * hold the setjmp and the libpng calls. A libpng error stores its message in TPngErrorText and
 * jumps back to that setjmp; the function then frees the libpng structures and returns false, and
 * its caller throws TRenderError with the message.
 */
#include "PngImage.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace tessellon::render {

namespace {

// libpng reports through longjmp: the text of its error, for our exception.
struct TPngErrorText {
  // A longer message is cut to 199 characters by snprintf.
  char Text[200] = {};
};

// libpng requires that an error handler does not return, so this ends in the jump to the setjmp of
// DecodePng or EncodePng.
void OnPngError(png_structp png, png_const_charp message) {
  auto* text = static_cast<TPngErrorText*>(png_get_error_ptr(png));
  std::snprintf(text->Text, sizeof text->Text, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

struct TFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The decoding proper: only trivially destructible locals live across the
// setjmp. False with the reason in text.
bool DecodePng(std::FILE* file, TPixelBuffer& picture, std::vector<png_bytep>& rows, TPngErrorText& text) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &text, OnPngError, OnPngWarning);
  if (!png) return std::snprintf(text.Text, sizeof text.Text, "out of memory"), false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::snprintf(text.Text, sizeof text.Text, "out of memory"), false;
  }
  // Any libpng error below comes back here with a nonzero value. png and info are not changed
  // after this point, so their values still hold after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  // ReadPng has already taken the 8 signature bytes from the file, so libpng must not look for
  // them again.
  png_set_sig_bytes(png, 8);
  // The output's limit applies to the picture too: it is held whole in memory.
  png_set_user_limits(png, 16383 * 2, 16383 * 2);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  png_set_expand(png);  // palette, grey below 8 bits and tRNS to 8-bit channels
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);  // bytes B, G, R, X: 0x00RRGGBB on a little-endian machine
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The rows below point straight into the picture, four bytes a pixel: 640 pixels need exactly
  // 2560 bytes. Any other layout would make libpng write past a row's end or leave gaps.
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "unexpected pixel layout");

  // The size is known only now, and the row pointers must be taken after Allocate, which sets up
  // the memory they point to.
  picture.Allocate(static_cast<int>(width), static_cast<int>(height));
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(picture.Pixels() + static_cast<std::size_t>(y) * width);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

struct TWriteTarget {
  TOutputFile* File;
};

// Writes to the output file's stream; a short write, as on a full disk, becomes a libpng error and
// so ends up in EncodePng's setjmp.
void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* target = static_cast<TWriteTarget*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, size, target->File->Stream()) != size) png_error(png, std::strerror(errno));
}

// Nothing to do here: TOutputFile::Commit flushes the stream.
void OnPngFlush(png_structp) {}

bool EncodePng(TWriteTarget& target, const TPixelBuffer& picture, std::vector<png_bytep>& rows, TPngErrorText& text) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &text, OnPngError, OnPngWarning);
  if (!png) return std::snprintf(text.Text, sizeof text.Text, "out of memory"), false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return std::snprintf(text.Text, sizeof text.Text, "out of memory"), false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &target, OnPngWrite, OnPngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.Width()), static_cast<png_uint_32>(picture.Height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The header says three channels, while the rows hold four bytes a pixel in the order B, G, R,
  // X; these two calls tell libpng how to convert. They follow the header because the filler
  // setting depends on its colour type.
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);  // the fourth byte of each pixel is dropped
  png_write_rows(png, rows.data(), static_cast<png_uint_32>(rows.size()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void ReadPng(const std::string& path, TPixelBuffer& picture) {
  const std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw TRenderError("cannot read \"" + path + "\": " + std::strerror(errno));
  png_byte signature[8] = {};
  // A file shorter than 8 bytes fails here as well.
  if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0)
    throw TRenderError("\"" + path + "\" is not a PNG picture");
  std::vector<png_bytep> rows;
  TPngErrorText text;
  if (!DecodePng(file.get(), picture, rows, text))
    throw TRenderError("cannot read the PNG picture \"" + path + "\": " + text.Text);
  if (picture.Width() == 0 || picture.Height() == 0) throw TRenderError("\"" + path + "\" holds no pixels");
}

void WritePng(TOutputFile& file, const TPixelBuffer& picture) {
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.Height()));
  // The const_cast only satisfies libpng's parameter type: it converts a copy of each row, and the
  // picture is not changed.
  for (std::size_t y = 0; y < rows.size(); ++y)
    rows[y] = reinterpret_cast<png_bytep>(const_cast<std::uint32_t*>(picture.Pixels()) + y * picture.Width());
  TWriteTarget target{&file};
  TPngErrorText text;
  if (!EncodePng(target, picture, rows, text)) throw TRenderError("cannot write \"" + file.Path() + "\": " + text.Text);
}

}  // namespace tessellon::render
