# Script (cmake -P): the PostgreSQL run of a real test, without a server, as
# ctest registers it. ctest must report it skipped and scripts/ctest_counts.sh
# count it apart; where the server is expected (ALARMDB_TEST_REQUIRE_PG, as in
# scripts/test.sh) it must fail. ctest runs here in a folder of its own, whose
# test file only points at the build's, so that this run's logs leave those
# of the ctest run around it alone.
cmake_minimum_required(VERSION 3.16)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/CTestTestfile.cmake "subdirs(\"${BUILD_DIR}\")\n")

execute_process(COMMAND ${CTEST} --test-dir ${WORK_DIR} -N -R "^pg\\." -L "^common$"
  OUTPUT_VARIABLE listed RESULT_VARIABLE rc)
string(REGEX MATCH "Test +#([0-9]+): (pg\\.[^\n ]+)" found "${listed}")
if(NOT rc EQUAL 0 OR NOT found)
  message(FATAL_ERROR "no PostgreSQL run of a common test is registered:\n${listed}")
endif()
set(number ${CMAKE_MATCH_1})
set(name ${CMAKE_MATCH_2})

# expect(state counts VAR=VALUE...): runs the test with no server and the
# given variables; ctest must report it as state (Skipped, Failed) and
# ctest_counts.sh count "passed skipped failed" as counts.
function(expect state counts)
  set(log ${WORK_DIR}/${state}.log)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ALARMDB_TEST_PGHOST
      --unset=ALARMDB_TEST_REQUIRE_PG ${ARGN}
      ${CTEST} --test-dir ${WORK_DIR} -I ${number},${number}
    OUTPUT_VARIABLE out ERROR_VARIABLE out)
  file(WRITE ${log} "${out}")
  if(NOT out MATCHES "${name}[^\n]* \\(${state}\\)")
    message(FATAL_ERROR "${name} without a server (${ARGN}) is not reported ${state}:\n${out}")
  endif()
  execute_process(COMMAND bash ${SOURCE_DIR}/scripts/ctest_counts.sh ${log}
    OUTPUT_VARIABLE counted OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT counted STREQUAL counts)
    message(FATAL_ERROR "ctest_counts.sh counts \"${counted}\" (passed skipped failed), not "
      "\"${counts}\":\n${out}")
  endif()
endfunction()

expect(Skipped "0 1 0")
expect(Failed "0 0 1" ALARMDB_TEST_REQUIRE_PG=1)
file(REMOVE_RECURSE ${WORK_DIR})
