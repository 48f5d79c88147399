# Script of the package test (cmake -P): install, check what was installed,
# build the outside program against the installed copy only, run it.
cmake_minimum_required(VERSION 3.16)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  message(STATUS "${what}: ok\n${out}")
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

file(GLOB_RECURSE test_only ${prefix}/include/*TestHooks.h ${prefix}/include/*TraceCapture.h)
if(test_only)
  message(FATAL_ERROR "headers only tests use were installed: ${test_only}")
endif()
file(GLOB sonamed ${prefix}/lib*/libalarmdb.so.[0-9])
if(NOT sonamed)
  message(FATAL_ERROR "no libalarmdb.so.<version> installed")
endif()

string(REPLACE ";" " " flags "${SANITIZER_FLAGS}")
run("configure the outside program" ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run("build the outside program" ${CMAKE_COMMAND} --build ${WORK_DIR}/build -j 2)
foreach(program alarm_consumer_cmake alarm_consumer_pkgconfig)
  run("${program}" ${WORK_DIR}/build/${program} ${WORK_DIR}/${program}.db)
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
