#ifndef VDQX_DISPLAY_CODECS_JPEG_DECOMPRESS_H_
#define VDQX_DISPLAY_CODECS_JPEG_DECOMPRESS_H_
/* The one place that meets the JPEG library's long jump: plain C, so that nothing with a destructor lies between
   the jump buffer and the library's error exit. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum VdqxJpegOutcome {
  kVdqxJpegDecoded = 0,
  kVdqxJpegLibraryError = 1, /* the library gave up; message holds its text */
  kVdqxJpegNoImage = 2,
  kVdqxJpegWrongSize = 3,
  kVdqxJpegOutputTooSmall = 4,
  kVdqxJpegTruncated = 5,
};

struct VdqxJpegRequest {
  const uint8_t* data;
  size_t length;
  uint32_t width; /* what the bitmap says */
  uint32_t height;
  uint32_t pixelBytes; /* 3: blue, green, red; 4: the same and 0xFF */
  uint8_t* output;
  size_t outputSize;
  size_t stride;
};

struct VdqxJpegReport {
  uint32_t imageWidth;
  uint32_t imageHeight;
  char message[200];
};

enum VdqxJpegOutcome VdqxJpegDecompress(const struct VdqxJpegRequest* request, struct VdqxJpegReport* report);

#ifdef __cplusplus
}
#endif

#endif
