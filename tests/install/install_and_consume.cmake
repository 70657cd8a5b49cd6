# Installs the build tree into WORK_DIR/prefix and builds the README's C example against it,
# once with `pkg-config --cflags --libs zelac` and once with the README's CMake project; both
# programs must run and exit 0.
cmake_minimum_required(VERSION 3.20)

function(run_checked what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The first fenced block of the given language after the "Using it from C" heading.
function(readme_block language out_var)
  file(READ ${README} text)
  string(FIND "${text}" "## Using it from C" at)
  if(at LESS 0)
    message(FATAL_ERROR "README has no \"Using it from C\" section")
  endif()
  string(SUBSTRING "${text}" ${at} -1 text)
  string(FIND "${text}" "```${language}\n" start)
  if(start LESS 0)
    message(FATAL_ERROR "README's \"Using it from C\" has no ${language} block")
  endif()
  string(LENGTH "```${language}\n" fence)
  math(EXPR start "${start} + ${fence}")
  string(SUBSTRING "${text}" ${start} -1 text)
  string(FIND "${text}" "```" end)
  string(SUBSTRING "${text}" 0 ${end} block)
  set(${out_var} "${block}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run_checked("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(f ${LIBDIR}/libzelac.so ${LIBDIR}/libzelac.so.7 ${LIBDIR}/libzelcore.so
          ${LIBDIR}/libzelcore.so.7 include/zelac.h ${LIBDIR}/pkgconfig/zelac.pc
          ${LIBDIR}/cmake/zelac/zelacConfig.cmake ${LIBDIR}/cmake/zelac/zelacConfigVersion.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

readme_block(c app_source)
readme_block(cmake app_project)
file(WRITE ${WORK_DIR}/app.c "${app_source}")

# 1. pkg-config
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
run_checked("pkg-config" pkg-config --cflags --libs zelac)
string(STRIP "${run_output}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(extra UNIX_COMMAND "${CONSUMER_FLAGS}")
run_checked("building with pkg-config" ${C_COMPILER} -std=c99 ${extra} ${WORK_DIR}/app.c ${pc_flags}
            -Wl,-rpath,${prefix}/${LIBDIR} -o ${WORK_DIR}/app_pkgconfig)
run_checked("running the pkg-config build" ${WORK_DIR}/app_pkgconfig)

# 2. find_package
file(MAKE_DIRECTORY ${WORK_DIR}/project)
file(WRITE ${WORK_DIR}/project/CMakeLists.txt "${app_project}")
file(COPY ${WORK_DIR}/app.c DESTINATION ${WORK_DIR}/project)
run_checked("configuring with find_package" ${CMAKE_COMMAND} -S ${WORK_DIR}/project
            -B ${WORK_DIR}/project/build -DCMAKE_PREFIX_PATH=${prefix}
            -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${CONSUMER_FLAGS}")
run_checked("building with find_package" ${CMAKE_COMMAND} --build ${WORK_DIR}/project/build)
run_checked("running the find_package build" ${WORK_DIR}/project/build/app)
