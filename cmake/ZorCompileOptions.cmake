# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)
if(ZOR_WERROR)
  add_compile_options(-Werror)
endif()

if(ZOR_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ZOR_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ZOR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZOR_SANITIZE must be empty, 'address' or 'thread'")
endif()

# zor_add_gtest(name SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable registered with CTest test by test.
function(zor_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS "${ARG_LABELS}" DISCOVERY_TIMEOUT 60)
endfunction()

# Adds the listed child folders. A folder named here that does not exist (or
# has no CMakeLists.txt) stops the configure step: the build never silently
# leaves out a part that the lists say is there.
function(zor_add_subdirectories)
  foreach(dir ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir}: listed but missing (no CMakeLists.txt)")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()
