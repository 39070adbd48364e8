# The Objective-C runtime underneath: Apple's on macOS; the GNU runtime (libobjc4) and the Blocks
# runtime elsewhere. Everything else of the platform is loaded by path at start-up.
add_library(tessera_runtime INTERFACE)

if(APPLE)
  set(TESSERA_FRAMEWORKS_DIR "/System/Library/Frameworks/")
  target_link_libraries(tessera_runtime INTERFACE objc)
else()
  if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Debug CACHE STRING "" FORCE)
  endif()
  # GCC keeps the GNU runtime's headers with its own; give them to any compiler without the rest
  # of GCC's include folder.
  file(GLOB _objc_headers /usr/lib/gcc/*/*/include/objc/runtime.h)
  if(NOT _objc_headers)
    message(FATAL_ERROR "GNU Objective-C runtime headers not found (Debian: libobjc-12-dev)")
  endif()
  list(GET _objc_headers 0 _objc_runtime)
  get_filename_component(_objc_dir ${_objc_runtime} DIRECTORY)
  set(_objc_include ${CMAKE_BINARY_DIR}/objc-include)
  file(MAKE_DIRECTORY ${_objc_include})
  file(CREATE_LINK ${_objc_dir} ${_objc_include}/objc SYMBOLIC)
  find_library(OBJC_LIBRARY NAMES objc libobjc.so.4 REQUIRED)
  find_library(BLOCKS_LIBRARY NAMES BlocksRuntime REQUIRED)
  target_include_directories(tessera_runtime SYSTEM INTERFACE ${_objc_include})
  target_link_libraries(tessera_runtime INTERFACE ${OBJC_LIBRARY} ${BLOCKS_LIBRARY} ${CMAKE_DL_LIBS})
  # Libraries are linked for the classes they register, found by name, not for symbols: each one
  # linked stays a dependency (Debian's GCC otherwise links "as needed" and drops them).
  add_link_options("LINKER:--no-as-needed")
  # The stand-in frameworks of the build take the place of the system's.
  set(TESSERA_FRAMEWORKS_DIR "${CMAKE_BINARY_DIR}/Frameworks/")
endif()

set(TESSERA_BUNDLE ${CMAKE_BINARY_DIR}/Tessera.app)
