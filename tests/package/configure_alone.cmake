# Script (cmake -P): a clean configure of the library with tests and
# benchmarks off, where GoogleTest cannot be found, must succeed and register
# no test.
cmake_minimum_required(VERSION 3.16)

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -DBUILD_TESTING=OFF
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the library does not configure without the test libraries:\n${out}")
endif()
if(EXISTS ${WORK_DIR}/CTestTestfile.cmake)
  file(READ ${WORK_DIR}/CTestTestfile.cmake tests)
  if(tests MATCHES "add_test|subdirs")
    message(FATAL_ERROR "tests were registered with BUILD_TESTING off:\n${tests}")
  endif()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
