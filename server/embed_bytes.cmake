# Writes the bytes of INPUT into OUTPUT as a C++ array named NAME in namespace server, with NAME_BYTES its size.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Made at build time from ${INPUT}.\n#include <cstddef>\n#include <cstdint>\n\nnamespace server {\n"
                     "extern const uint8_t ${NAME}[] = {${bytes}};\nextern const size_t ${NAME}Bytes = ${byte_count};\n}\n")
