# vemo_warnings: the warning set every target of ours compiles with.
add_library(vemo_warnings INTERFACE)
target_compile_options(vemo_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(VEMO_WERROR)
  target_compile_options(vemo_warnings INTERFACE -Werror)
endif()
