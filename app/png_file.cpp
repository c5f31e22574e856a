#include "app/png_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "io/atomic_file.h"

namespace planecut {

bool writePngBottomUp(const std::string& path, int width, int height,
                      const std::vector<unsigned char>& rows, std::string& error) {
  if (width <= 0 || height <= 0 ||
      rows.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    error = path + ": no picture to write";
    return false;
  }
  // Written aside and put in place whole: a failed write keeps the picture that was there, and
  // a FIFO or a device is refused at once instead of blocking the window.
  AtomicFile out(path);
  if (!out.open()) {
    error = "cannot create " + path + ": " + out.error();
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "cannot write " + path + ": out of memory";
    return false;
  }
  // libpng reports its errors by a long jump back here; nothing with a destructor is created
  // between here and the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.abandon();
    error = "cannot write " + path + ": " + out.error();
    return false;
  }
  png_init_io(png, out.stream());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  for (int y = height - 1; y >= 0; --y)
    png_write_row(png, const_cast<png_bytep>(rows.data() + static_cast<std::size_t>(y) * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (!out.commit()) {
    error = "cannot write " + path + ": " + out.error();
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
