# The joins of the protocol session to the display pipeline. The protocol library builds them
# (list(TRANSFORM ... PREPEND images/)) and links vdqx_display and vdqx_codecs for them.
set(VDQX_PROTOCOL_IMAGES_SOURCES
    bitmap_notifications.cc
    bitmap_receive.cc
    cache_joins.cc
    color_table.cc
    decoded_bitmap_index.cc
    display_factory.cc
    flush_frame.cc
    uncached_bitmap.cc)
