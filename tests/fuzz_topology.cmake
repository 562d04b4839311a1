# Fuzz target of the topology file reader. Built with clang++ and libFuzzer
# (the main build may use another compiler), from the reader's own sources
# only; run by CTest for a few seconds over a copy of the seed corpus.
find_program(SQ_CLANGXX NAMES clang++ clang++-18 clang++-17 clang++-16 clang++-15 clang++-14)
if(SQ_CLANGXX)
  set(sq_fuzz_dir ${PROJECT_BINARY_DIR}/fuzz)
  set(sq_fuzz_bin ${sq_fuzz_dir}/topology_fuzz)
  set(sq_fuzz_sources ${PROJECT_SOURCE_DIR}/fuzz/topology_fuzz.cpp ${PROJECT_SOURCE_DIR}/src/topology/TopologyFile.cpp
    ${PROJECT_SOURCE_DIR}/src/topology/TopologyDerive.cpp
    ${PROJECT_SOURCE_DIR}/src/io/AtomicFile.cpp)
  add_custom_command(OUTPUT ${sq_fuzz_bin}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${sq_fuzz_dir}
    COMMAND ${SQ_CLANGXX} -std=c++17 -g -O1 -Wall -Wextra
      -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
      -I${PROJECT_SOURCE_DIR}/src ${sq_fuzz_sources} -o ${sq_fuzz_bin}
    DEPENDS ${sq_fuzz_sources} ${PROJECT_SOURCE_DIR}/src/topology/TopologyFile.h
      ${PROJECT_SOURCE_DIR}/src/io/AtomicFile.h
    COMMENT "Building the topology file fuzzer with ${SQ_CLANGXX}"
    VERBATIM)
  add_custom_target(topology_fuzz ALL DEPENDS ${sq_fuzz_bin})
  # The seeds are copied into the build tree: the fuzzer adds to its corpus.
  add_test(NAME Fuzz.TopologyFileReader
    COMMAND sh -c "rm -rf corpus artifacts && mkdir corpus artifacts && cp \"$1\"/* corpus/ && \"$2\" -max_total_time=5 -artifact_prefix=artifacts/ corpus"
      sh ${PROJECT_SOURCE_DIR}/fuzz/corpus/topology ${sq_fuzz_bin}
    WORKING_DIRECTORY ${sq_fuzz_dir})
  set_tests_properties(Fuzz.TopologyFileReader PROPERTIES TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()
