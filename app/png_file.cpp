#include "app/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace planecut {

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A half-written picture is worse than none; only a plain file is removed, never a device or
// pipe the user named.
void removeBroken(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
}

}  // namespace

bool writePngBottomUp(const std::string& path, int width, int height,
                      const std::vector<unsigned char>& rows, std::string& error) {
  if (width <= 0 || height <= 0 ||
      rows.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    error = path + ": no picture to write";
    return false;
  }
  std::FILE* raw = std::fopen(path.c_str(), "wb");
  if (!raw) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  File f(raw, &std::fclose);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    f.reset();
    removeBroken(path);
    error = "cannot write " + path + ": out of memory";
    return false;
  }
  // libpng reports its errors by a long jump back here; nothing with a destructor is created
  // between here and the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    f.reset();
    removeBroken(path);
    error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  for (int y = height - 1; y >= 0; --y)
    png_write_row(png, const_cast<png_bytep>(rows.data() + static_cast<std::size_t>(y) * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  const bool flushed = std::fflush(f.get()) == 0 && !std::ferror(f.get());
  const bool closed = std::fclose(f.release()) == 0;
  if (!flushed || !closed) {
    removeBroken(path);
    error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

bool readPngRgb(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgb,
                std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": " + image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    error = path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return true;
}

}  // namespace planecut
