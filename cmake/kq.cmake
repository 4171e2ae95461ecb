# Helpers that turn one folder into one static library, its GoogleTest program, its benchmarks
# and its fuzz targets, by the file-name convention:
#   name.cpp            part of the library
#   name_test.cpp       part of the folder's test program (registered with CTest)
#   name_benchmark.cpp  a Google Benchmark program of its own
#   name_fuzz.cpp       a libFuzzer target of its own (KQ_FUZZ builds only these)
#
#   kq_library(kq_base DEPS OpenSSL::Crypto TEST_DEPS ... )
#
# SUBDIRS names subfolders whose files join the same library, test program, benchmarks and fuzz
# targets; a fuzz target's seed corpus lies in corpus/ beside its own file.

set(KQ_FUZZ_TARGETS "" CACHE INTERNAL "")

function(kq_library name)
  cmake_parse_arguments(ARG "" "TEST_RESOURCE_LOCK" "DEPS;TEST_DEPS;BENCH_DEPS;SUBDIRS" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(subdir IN LISTS ARG_SUBDIRS)
    file(GLOB sub_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${subdir}/*.cpp")
    list(APPEND all_sources ${sub_sources})
  endforeach()
  set(lib_sources "")
  set(test_sources "")
  set(bench_sources "")
  set(fuzz_sources "")
  foreach(src IN LISTS all_sources)
    if(src MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${src})
    elseif(src MATCHES "_benchmark\\.cpp$")
      list(APPEND bench_sources ${src})
    elseif(src MATCHES "_fuzz\\.cpp$")
      list(APPEND fuzz_sources ${src})
    else()
      list(APPEND lib_sources ${src})
    endif()
  endforeach()

  add_library(${name} STATIC ${lib_sources})
  target_compile_options(${name} PRIVATE $<$<BOOL:${KQ_FUZZ}>:-fsanitize=fuzzer-no-link>)  # fuzzer coverage of the libraries
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})

  if(KQ_FUZZ)
    foreach(src IN LISTS fuzz_sources)
      get_filename_component(stem ${src} NAME_WE)
      # Target names carry the library's name, so two folders may use the same file name; the
      # program keeps the file's name.
      set(target ${name}_${stem})
      add_executable(${target} ${src})
      set_target_properties(${target} PROPERTIES OUTPUT_NAME ${stem})
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${target} PRIVATE ${name})
      get_filename_component(src_dir ${src} DIRECTORY)
      set(corpus "${src_dir}/corpus/${stem}")
      set(work "${CMAKE_CURRENT_BINARY_DIR}/${stem}_corpus")
      # A bounded run: the committed seeds and those a build step writes into seeds/<name> of the
      # build folder first, then new inputs for a fixed time.
      add_test(NAME ${target}
        COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/run_fuzz.sh $<TARGET_FILE:${target}> ${work} ${corpus}
                ${CMAKE_CURRENT_BINARY_DIR}/seeds/${stem})
      set_tests_properties(${target} PROPERTIES TIMEOUT 120 LABELS fuzz)
    endforeach()
    return()
  endif()

  if(test_sources)
    add_executable(${name}_test ${test_sources})
    target_link_libraries(${name}_test PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    # TEST_RESOURCE_LOCK names a resource that every test of the program holds while it runs,
    # for tests that must not overlap with each other's processes.
    set(resource_lock "")
    if(ARG_TEST_RESOURCE_LOCK)
      set(resource_lock RESOURCE_LOCK ${ARG_TEST_RESOURCE_LOCK})
    endif()
    gtest_discover_tests(${name}_test
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ${resource_lock}
                 ENVIRONMENT "KQ_SOURCE_DIR=${PROJECT_SOURCE_DIR};KQ_BINARY_DIR=${PROJECT_BINARY_DIR}")
  endif()

  if(KQ_BENCHMARKS)
    foreach(src IN LISTS bench_sources)
      get_filename_component(stem ${src} NAME_WE)
      set(target ${name}_${stem})
      add_executable(${target} ${src})
      set_target_properties(${target} PROPERTIES OUTPUT_NAME ${stem})
      target_link_libraries(${target} PRIVATE ${name} ${ARG_BENCH_DEPS} benchmark::benchmark benchmark::benchmark_main)
    endforeach()
  endif()
endfunction()
