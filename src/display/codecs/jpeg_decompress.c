#include "display/codecs/jpeg_decompress.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <jerror.h>
#include <jpeglib.h>

/* The library's error manager with the way back into VdqxJpegDecompress beside it. */
struct GuardedErrorManager {
  struct jpeg_error_mgr manager;
  jmp_buf jump;
  int truncated;
};

static void JumpBack(j_common_ptr info) {
  struct GuardedErrorManager* errors = (struct GuardedErrorManager*)info->err;
  longjmp(errors->jump, 1);
}

/* Warnings are not printed. The library only warns when the data end early and then makes up the rest of the
   picture, so that one warning fails the decode. */
static void NoteMessage(j_common_ptr info, int level) {
  struct GuardedErrorManager* errors = (struct GuardedErrorManager*)info->err;
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) errors->truncated = 1;
}

static void KeepQuiet(j_common_ptr info) {
  (void)info;
}

enum VdqxJpegOutcome VdqxJpegDecompress(const struct VdqxJpegRequest* request, struct VdqxJpegReport* report) {
  struct jpeg_decompress_struct info;
  struct GuardedErrorManager errors;
  memset(&errors, 0, sizeof errors);
  memset(report, 0, sizeof *report);
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpBack;
  errors.manager.emit_message = NoteMessage;
  errors.manager.output_message = KeepQuiet;
  if (setjmp(errors.jump)) {
    (*info.err->format_message)((j_common_ptr)&info, report->message);
    jpeg_destroy_decompress(&info);
    return kVdqxJpegLibraryError;
  }

  /* The record size is the installed library's, so a different build of it refuses rather than corrupts. */
  jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(struct jpeg_decompress_struct));
  jpeg_mem_src(&info, request->data, (unsigned long)request->length);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return kVdqxJpegNoImage;
  }
  report->imageWidth = info.image_width;
  report->imageHeight = info.image_height;
  if (info.image_width != request->width || info.image_height != request->height) {
    jpeg_destroy_decompress(&info);
    return kVdqxJpegWrongSize;
  }
  if (request->stride < (size_t)request->width * request->pixelBytes ||
      request->stride * request->height > request->outputSize) {
    jpeg_destroy_decompress(&info);
    return kVdqxJpegOutputTooSmall;
  }

  info.out_color_space = request->pixelBytes == 4 ? JCS_EXT_BGRA : JCS_EXT_BGR;
  info.dct_method = JDCT_IFAST;
  info.do_fancy_upsampling = FALSE;
  info.dither_mode = JDITHER_ORDERED;
  info.two_pass_quantize = FALSE;
  jpeg_start_decompress(&info);
  if (info.output_width != request->width || info.output_height != request->height ||
      (uint32_t)info.output_components != request->pixelBytes) {
    jpeg_destroy_decompress(&info);
    return kVdqxJpegWrongSize;
  }

  while (info.output_scanline < info.output_height && !errors.truncated) {
    JSAMPROW row = request->output + (size_t)info.output_scanline * request->stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  if (errors.truncated) {
    jpeg_destroy_decompress(&info);
    return kVdqxJpegTruncated;
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return errors.truncated ? kVdqxJpegTruncated : kVdqxJpegDecoded;
}
