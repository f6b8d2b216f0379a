# Every target of the project links vdqx_options: warnings as errors, and the sanitizers of the preset.
set(VDQX_SANITIZE "" CACHE STRING "Sanitizers for every target, for example address;undefined")

add_library(vdqx_options INTERFACE)
target_compile_options(vdqx_options INTERFACE -Wall -Wextra -Werror)
if(VDQX_SANITIZE)
  list(JOIN VDQX_SANITIZE "," sanitizers)
  target_compile_options(vdqx_options INTERFACE -fsanitize=${sanitizers} -fno-omit-frame-pointer
                                                -fno-sanitize-recover=all)
  target_link_options(vdqx_options INTERFACE -fsanitize=${sanitizers})
endif()
