# The module's resources: plaintx.rc, compiled at build time into a C++
# source that defines kPlaintxResources (resources.h). Included by the
# filter's CMakeLists, which compiles ${PTX_RESOURCE_SOURCES} into the module.

if(NOT TARGET ptx_gen_resources)
  add_executable(ptx_gen_resources ${PROJECT_SOURCE_DIR}/tools/gen_resources.cpp)
  target_include_directories(ptx_gen_resources PRIVATE
    ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/common)
  ptx_warnings(ptx_gen_resources)
endif()

set(PTX_RESOURCE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/plaintx.rc)
set(PTX_RESOURCE_OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/plaintx_resources.cpp)

add_custom_command(
  OUTPUT ${PTX_RESOURCE_OUTPUT}
  COMMAND ptx_gen_resources ${PTX_RESOURCE_SCRIPT} ${PTX_RESOURCE_OUTPUT}
          kPlaintxResources resources.h
  DEPENDS ptx_gen_resources ${PTX_RESOURCE_SCRIPT}
  COMMENT "Compiling plaintx.rc"
  VERBATIM)

# The generated source includes resources.h and module_table.h, whatever
# include directories the target that compiles it has.
set_source_files_properties(${PTX_RESOURCE_OUTPUT} PROPERTIES
  GENERATED TRUE
  INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR};${PROJECT_SOURCE_DIR}/platform;${PROJECT_SOURCE_DIR}/include;${PROJECT_SOURCE_DIR}/common")

set(PTX_RESOURCE_SOURCES ${PTX_RESOURCE_OUTPUT})
