# Run at every build (cmake -P): writes OUTPUT from build_revision.cpp.in with
# ZOR_VERSION and the git revision of SOURCE_DIR. The file is only rewritten
# when its text changes, so an unchanged tree recompiles nothing.
#   -DSOURCE_DIR=... -DOUTPUT=... -DZOR_VERSION=... [-DZOR_REVISION=...]
# A given ZOR_REVISION wins (builds from a source archive); outside git the
# revision is "unknown".
if(NOT ZOR_REVISION)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --always --dirty --abbrev=10
              --exclude=*
      OUTPUT_VARIABLE ZOR_REVISION
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET
      RESULT_VARIABLE failed)
    if(failed)
      set(ZOR_REVISION "")
    endif()
  endif()
endif()
if(NOT ZOR_REVISION)
  set(ZOR_REVISION unknown)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_revision.cpp.in ${OUTPUT} @ONLY)
