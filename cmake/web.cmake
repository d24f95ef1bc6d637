# The web build's libraries and page, for an emscripten toolchain (tools/web sets this up).
# The same targets as the desktop's find_package/pkg-config ones, made from the libraries
# tools/web built from Debian's sources into ORV_WEB_PREFIX; WebGL 2 stands for libepoxy and
# the bundled fonts for fontconfig, so those two are empty here. One thread.
set(ORV_WEB_PREFIX "" CACHE PATH "Where tools/web installed the page's libraries")
set(ORV_WEB_ASSETS "" CACHE PATH "A resource root (assets/ and data/) to bundle")
set(ORV_WEB_FONTS "" CACHE STRING "Font files to bundle under /fonts/")
if(NOT ORV_WEB_PREFIX OR NOT EXISTS ${ORV_WEB_PREFIX}/lib/libSDL2.a)
  message(FATAL_ERROR "ORV_WEB_PREFIX must hold the web libraries; build with tools/web")
endif()

function(orv_web_lib target file)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${ORV_WEB_PREFIX}/lib/${file})
  set(dirs)
  foreach(d ${ARGN})
    list(APPEND dirs ${ORV_WEB_PREFIX}/include/${d})
  endforeach()
  list(APPEND dirs ${ORV_WEB_PREFIX}/include)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${dirs}")
endfunction()

orv_web_lib(SDL2::SDL2 libSDL2.a SDL2)
orv_web_lib(ZLIB::ZLIB libz.a)
orv_web_lib(PkgConfig::FREETYPE libfreetype.a freetype2)
set_target_properties(PkgConfig::FREETYPE PROPERTIES INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
orv_web_lib(PkgConfig::HARFBUZZ libharfbuzz.a harfbuzz)
set_target_properties(PkgConfig::HARFBUZZ PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::FREETYPE)
orv_web_lib(PkgConfig::FRIBIDI libfribidi.a fribidi)
orv_web_lib(PkgConfig::STB libstb.a stb)
orv_web_lib(PkgConfig::TURBOJPEG libturbojpeg.a)
orv_web_lib(PkgConfig::SPNG libspng.a)
set_target_properties(PkgConfig::SPNG PROPERTIES INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
orv_web_lib(TinyGLTF::TinyGLTF libtinygltf.a)
orv_web_lib(meshoptimizer::meshoptimizer libmeshoptimizer.a)
foreach(t glm::glm nlohmann_json::nlohmann_json)
  add_library(${t} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${t} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${ORV_WEB_PREFIX}/include)
endforeach()
foreach(t PkgConfig::EPOXY PkgConfig::FONTCONFIG Threads::Threads)
  add_library(${t} INTERFACE IMPORTED GLOBAL)
endforeach()

# Library calls that throw are caught at the engine's edge; without this a throw aborts.
add_compile_options(-fexceptions)

# The page: orvandel.html + .js + .wasm + .data (the bundled files), WebGL 2 only.
set(CMAKE_EXECUTABLE_SUFFIX ".html")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
set(web_link
    -fexceptions -sUSE_WEBGL2=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sFULL_ES3=1
    -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728 -sTOTAL_STACK=8388608
    -sFORCE_FILESYSTEM=1 -lidbfs.js -sEXIT_RUNTIME=1 -sMINIFY_HTML=0
    "--shell-file=${PROJECT_SOURCE_DIR}/web/shell.html"
    "--pre-js=${PROJECT_SOURCE_DIR}/web/pre.js"
    # SDL's Web Audio back end calls these from its own JavaScript; nothing else pulls them
    # in (emscripten's own SDL port adds them the same way). Quoted for the shell.
    "'-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[$autoResumeAudioContext,$dynCall]'")
if(ORV_WEB_ASSETS)
  foreach(d assets data)
    if(EXISTS ${ORV_WEB_ASSETS}/${d})
      list(APPEND web_link "--preload-file=${ORV_WEB_ASSETS}/${d}@/${d}")
    endif()
  endforeach()
endif()
foreach(f ${ORV_WEB_FONTS})
  get_filename_component(n ${f} NAME)
  list(APPEND web_link "--preload-file=${f}@/fonts/${n}")
endforeach()
list(JOIN web_link " " web_link_text)
set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} ${web_link_text}")

# The page is remade when what it bundles changes: the shell, the start-up script, the
# fonts, and the asset tree (its generator's stamp). Set once the program target exists.
set(ORV_WEB_LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/shell.html ${PROJECT_SOURCE_DIR}/web/pre.js
                         ${ORV_WEB_FONTS})
if(ORV_WEB_ASSETS AND EXISTS ${ORV_WEB_ASSETS}/assets/.assetgen_stamp)
  list(APPEND ORV_WEB_LINK_DEPENDS ${ORV_WEB_ASSETS}/assets/.assetgen_stamp)
endif()
function(orv_web_page_depends)
  set_property(TARGET orvandel APPEND PROPERTY LINK_DEPENDS ${ORV_WEB_LINK_DEPENDS})
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL orv_web_page_depends)
