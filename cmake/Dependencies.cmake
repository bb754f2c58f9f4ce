# Third-party libraries, wrapped in interface targets so that every layer links
# them the same way.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# vemo_wx_base: wxBase and its XML classes (strings, XML documents, threads,
# the command-line parser); no GUI toolkit, so its users run without a display.
# vemo_wx: the GUI toolkit on top (windows, dialogs, AUI, grids).
# Every target compiles with the same flags; only the link lines differ.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS aui xml core base)
separate_arguments(_wx_cxx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
set(_wx_base_libs "")
foreach(lib IN LISTS wxWidgets_LIBRARIES)
  if(NOT lib MATCHES "wx_gtk")
    list(APPEND _wx_base_libs ${lib})
  endif()
endforeach()
add_library(vemo_wx_base INTERFACE)
target_include_directories(vemo_wx_base SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(vemo_wx_base INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(vemo_wx_base INTERFACE ${_wx_cxx_flags})
target_link_libraries(vemo_wx_base INTERFACE ${_wx_base_libs} Threads::Threads)

add_library(vemo_wx INTERFACE)
target_link_libraries(vemo_wx INTERFACE vemo_wx_base ${wxWidgets_LIBRARIES})

pkg_check_modules(SDL REQUIRED IMPORTED_TARGET sdl)
# The SDL panel puts its pixels on the window through cairo, which GTK 3 draws with.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(SDL_TTF REQUIRED IMPORTED_TARGET SDL_ttf)
pkg_check_modules(PCAP REQUIRED IMPORTED_TARGET libpcap)
