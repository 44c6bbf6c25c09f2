// A JPEG decoder for checkers: libjpeg called straight, without the
// framework's image class, into the frame image checker's picture (rows top
// first, 0xRRGGBB). A damaged picture is reported as text; libjpeg's error
// exit jumps back here instead of ending the process.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "frame_image_checker.h"

namespace jpegcheck {

namespace detail {
struct Error {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
inline void fail(j_common_ptr c) { std::longjmp(reinterpret_cast<Error*>(c->err)->jump, 1); }
inline void quiet(j_common_ptr) {}
}  // namespace detail

inline bool decode(const std::vector<uint8_t>& data, framecheck::Picture& pic, std::string& why) {
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) {
    why = "no JPEG start marker";
    return false;
  }
  jpeg_decompress_struct c;
  detail::Error err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = detail::fail;
  err.mgr.output_message = detail::quiet;
  std::vector<uint8_t> row;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&c);
    why = "damaged JPEG data";
    return false;
  }
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_RGB;
  jpeg_start_decompress(&c);
  pic.width = int(c.output_width);
  pic.height = int(c.output_height);
  pic.rgb.assign(std::size_t(pic.width) * std::size_t(pic.height), 0);
  row.resize(std::size_t(c.output_width) * 3);
  for (int y = 0; c.output_scanline < c.output_height; ++y) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&c, &r, 1);
    for (int x = 0; x < pic.width; ++x)
      pic.rgb[std::size_t(y) * pic.width + x] = uint32_t(row[3 * x]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2];
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return true;
}

}  // namespace jpegcheck
