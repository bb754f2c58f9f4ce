# Third-party libraries, wrapped in interface targets so that every layer links
# them the same way.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

find_package(wxWidgets 3.2 REQUIRED COMPONENTS aui xml core base)
add_library(vemo_wx INTERFACE)
target_include_directories(vemo_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(vemo_wx INTERFACE ${wxWidgets_DEFINITIONS})
separate_arguments(_wx_cxx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
target_compile_options(vemo_wx INTERFACE ${_wx_cxx_flags})
target_link_libraries(vemo_wx INTERFACE ${wxWidgets_LIBRARIES} Threads::Threads)

pkg_check_modules(SDL REQUIRED IMPORTED_TARGET sdl)
pkg_check_modules(SDL_TTF REQUIRED IMPORTED_TARGET SDL_ttf)
pkg_check_modules(PCAP REQUIRED IMPORTED_TARGET libpcap)
