# GoogleTest for the test suites. A native build takes Debian's libraries and lists every test in
# CTest. A cross build (Windows) compiles GoogleTest from Debian's googletest sources and runs each
# suite as one test through CMAKE_CROSSCOMPILING_EMULATOR (wine): listing the tests would start
# the emulator once per test.
if(CMAKE_CROSSCOMPILING)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

function(glimra_add_test_suite target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
  else()
    gtest_discover_tests(${target} ${ARGN})
  endif()
endfunction()
