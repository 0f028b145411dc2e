# The browser build: the engine, the game and src/platform/web compiled by
# Emscripten (configured through emcmake), into build/web/. No Emscripten
# ports: every library comes from the project or from the toolchain itself.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "SKARNEL_WEB needs Emscripten's toolchain: emcmake cmake -DSKARNEL_WEB=ON ...")
endif()

# Only nlohmann-json's own folder: the system's whole include folder would
# shadow the Emscripten sysroot's headers.
find_path(SKARNEL_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(SKARNEL_JSON_DIR ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${SKARNEL_JSON_DIR})
file(CREATE_LINK ${SKARNEL_JSON_INCLUDE}/nlohmann ${SKARNEL_JSON_DIR}/nlohmann SYMBOLIC)

file(GLOB_RECURSE WEB_SRC CONFIGURE_DEPENDS
  src/engine/*.cpp src/model/*.cpp
  src/gameplay/*.cpp src/displays/*.cpp src/scores/*.cpp src/scenes/*.cpp
  src/localization/*.cpp src/audio/*.cpp src/ads/*.cpp src/effects/*.cpp src/content/*.cpp
  src/render/*.cpp src/platform/headless/*.cpp src/platform/openal/*.cpp src/platform/web/*.cpp
  src/app/web/*.cpp)
# The loopback device that renders plays for the sound report is a desktop
# OpenAL Soft extension; the browser's OpenAL has none.
list(FILTER WEB_SRC EXCLUDE REGEX ".*/src/platform/openal/openal_loopback\\.cpp$")
list(APPEND WEB_SRC
  src/platform/desktop/desktop_ads.cpp src/platform/desktop/desktop_files.cpp
  src/platform/desktop/desktop_prefs.cpp src/platform/desktop/desktop_clock.cpp
  src/platform/desktop/desktop_device.cpp src/app/options.cpp)

add_executable(skarnel ${WEB_SRC} ${ART_CPP})
target_include_directories(skarnel PRIVATE src ${SKARNEL_JSON_DIR})
# Its libc++ keeps the coroutine traits in std::experimental, and says so.
target_compile_options(skarnel PRIVATE -Wno-deprecated-experimental-coroutine)
target_compile_definitions(skarnel PRIVATE SKARNEL_WEB=1 SKARNEL_VERSION="${PROJECT_VERSION}")
set_target_properties(skarnel PROPERTIES SUFFIX ".js")
set(SKARNEL_WEB_SHELL ${CMAKE_SOURCE_DIR}/src/platform/web/shell)
target_link_options(skarnel PRIVATE
  -sUSE_WEBGL2=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sFETCH=1 -sFORCE_FILESYSTEM=1
  -sEXPORTED_RUNTIME_METHODS=['ccall','UTF8ToString','stringToUTF8','lengthBytesUTF8']
  -sEXPORTED_FUNCTIONS=['_main','_malloc','_free']
  -sENVIRONMENT=web -sDYNAMIC_EXECUTION=0 -lidbfs.js -lopenal
  --js-library ${SKARNEL_WEB_SHELL}/skarnel_lib.js)
set_property(TARGET skarnel APPEND PROPERTY LINK_DEPENDS ${SKARNEL_WEB_SHELL}/skarnel_lib.js)

# The page around the game: its own index.html, manifest, icons and service
# worker, copied beside skarnel.js and skarnel.wasm; the service worker gets
# the build's content hash so a new build replaces the cached one.
add_custom_command(TARGET skarnel POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DSHELL=${SKARNEL_WEB_SHELL} -DOUT=$<TARGET_FILE_DIR:skarnel>
          -DICON=${CMAKE_SOURCE_DIR}/dist/linux/org.skarnel.Skarnel.svg
          -P ${CMAKE_SOURCE_DIR}/cmake/WebSite.cmake
  COMMENT "Laying out the web site")
