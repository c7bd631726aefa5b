# The WebAssembly build: the image and table code, the file commands and
# their C interface as one module without a file system, threads or
# exceptions, and the page's files beside it in build-wasm/web.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
add_compile_options(-fno-exceptions -fno-rtti -Oz -flto)
add_link_options(-flto -Oz)

file(GLOB VRX_WASM_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/src/core/*.cpp ${CMAKE_SOURCE_DIR}/src/image/*.cpp
     ${CMAKE_SOURCE_DIR}/src/tables/*.cpp ${CMAKE_SOURCE_DIR}/src/edit/*.cpp
     ${CMAKE_SOURCE_DIR}/fileapi/*.cpp)
# The two operations the file commands run on a file.
list(APPEND VRX_WASM_SOURCES ${CMAKE_SOURCE_DIR}/src/operations/load_compare_operation.cpp
     ${CMAKE_SOURCE_DIR}/src/operations/table_information_operation.cpp)
# The platform without hardware that the file platform builds on, and what
# it reaches.
list(APPEND VRX_WASM_SOURCES ${CMAKE_SOURCE_DIR}/src/hw/hw_access.cpp
     ${CMAKE_SOURCE_DIR}/src/hw/hw_access_delete.cpp ${CMAKE_SOURCE_DIR}/src/config/config_tables_delete.cpp ${CMAKE_SOURCE_DIR}/src/platform/stdio_file.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/regular_file_posix.cpp
     ${CMAKE_SOURCE_DIR}/fileapi/wasm/browser_stubs.cpp)

set(VRX_WASM_EXPORTS vrx_file_size_check vrx_file_info vrx_file_tables vrx_file_map vrx_file_edit vrx_file_diff
    vrx_result_status vrx_result_text vrx_result_error vrx_result_json vrx_result_bytes
    vrx_result_size vrx_result_free vrx_file_alloc vrx_file_release)
add_executable(vrxfile ${VRX_WASM_SOURCES})
target_include_directories(vrxfile PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src
                                           ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/fileapi)
list(TRANSFORM VRX_WASM_EXPORTS PREPEND "-Wl,--export=" OUTPUT_VARIABLE vrx_export_flags)
# A reactor: no main; the page calls the exports after _initialize.
target_link_options(vrxfile PRIVATE -mexec-model=reactor -Wl,--gc-sections -Wl,--strip-all
                    ${vrx_export_flags})
set_target_properties(vrxfile PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web)

file(GLOB VRX_WEB_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*.html
     ${CMAKE_SOURCE_DIR}/web/*.css ${CMAKE_SOURCE_DIR}/web/*.js)
foreach(f ${VRX_WEB_FILES})
  get_filename_component(name ${f} NAME)
  configure_file(${f} ${CMAKE_BINARY_DIR}/web/${name} COPYONLY)
endforeach()

# The page as one file that works opened from disk (tools/single_page.py).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(vrx_web_names)
foreach(f ${VRX_WEB_FILES})
  get_filename_component(name ${f} NAME)
  list(APPEND vrx_web_names ${CMAKE_BINARY_DIR}/web/${name})
endforeach()
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/web/vrxfile.html
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/single_page.py ${CMAKE_BINARY_DIR}/web
            ${CMAKE_BINARY_DIR}/web/vrxfile.html
    DEPENDS vrxfile ${vrx_web_names} ${CMAKE_SOURCE_DIR}/tools/single_page.py
    COMMENT "Making the one-file page vrxfile.html")
add_custom_target(vrxfile_page ALL DEPENDS ${CMAKE_BINARY_DIR}/web/vrxfile.html)
