# Per-target settings shared by every target of the project.
function(vemora_target_defaults target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion>)
  if(VEMORA_SANITIZE)
    target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined>)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(VEMORA_TSAN)
    target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=thread -fno-omit-frame-pointer>)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
  if(VEMORA_FUZZ)
    # Coverage for libFuzzer in every target; only the fuzzers link its main.
    target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined>)
    # The shared sanitizer runtime, so the modules (linked with
    # --no-undefined) find it too; the rpath lets the programs find it.
    target_link_options(${target} PRIVATE -fsanitize=address,undefined -shared-libsan
      -Wl,-rpath,${VEMORA_SANITIZER_RUNTIME_DIR})
  endif()
endfunction()
if(VEMORA_FUZZ)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
    OUTPUT_VARIABLE VEMORA_SANITIZER_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

# What a sanitized program of ours runs with, in tests and at build time:
# leak reports only for our own code. intercept_tls_get_addr=0: GCC 12's
# sanitizer runtime guesses where a library's thread-local block begins by a
# header that glibc no longer writes, and when malloc puts the block 16 bytes
# into a page the leak check at exit scans heap metadata as an address range
# and dies (tests/leak_check/). The blocks stay reachable through glibc's own
# table, so leaks are still found.
set(VEMORA_SANITIZER_ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../tests/lsan.supp:print_suppressions=0"
  "ASAN_OPTIONS=detect_odr_violation=0:intercept_tls_get_addr=0"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_CURRENT_LIST_DIR}/../tests/tsan.supp")

# Environment every test runs in: no display and no sound card needed.
set(VEMORA_TEST_ENVIRONMENT
  "QT_QPA_PLATFORM=offscreen"
  "SDL_AUDIODRIVER=dummy"
  ${VEMORA_SANITIZER_ENVIRONMENT})

# The tests that run under ThreadSanitizer (scripts/tsan): the core and the
# workers with the module stand-ins, both modules, the binding, the
# control dispatcher, the speech library's synthesis processes, vemora-serve (its front and workers) and
# the Speech Dispatcher module, but nothing that needs Qt Widgets (Debian's Qt is not
# built for ThreadSanitizer). They carry the CTest label "tsan", and the
# target tsan-tests builds them.
set(VEMORA_TSAN_TESTS
  speech_text_test wav_test speech_engine_test audio_player_test prompt_test prompt_http_test
  run_controller_test platform_test audio_engine_test audio_api_test speech_module_test dispatcher_test
  fault_test endless_sentence_test no_audio_device_test speech_process_test speech_handover_test
  sentence_pipeline_test serve_test
  sd_parts_test sd_protocol_test)
if(NOT TARGET tsan-tests)
  add_custom_target(tsan-tests)
endif()

# add_vemora_test(NAME name SOURCES ... LIBS ... [ENV ...] [TIMEOUT seconds])
function(add_vemora_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  vemora_target_defaults(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  gtest_discover_tests(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} DISCOVERY_TIMEOUT 60)
  # A list does not survive gtest_discover_tests' PROPERTIES, so the
  # environment is set by a file CTest reads after the discovered tests.
  set(environment ${VEMORA_TEST_ENVIRONMENT} ${T_ENV})
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_environment.cmake)
  file(WRITE ${env_file}
    "if(${T_NAME}_TESTS)\n"
    "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\")\n"
    "endif()\n")
  if(T_NAME IN_LIST VEMORA_TSAN_TESTS)
    add_dependencies(tsan-tests ${T_NAME})
    file(APPEND ${env_file}
      "if(${T_NAME}_TESTS)\n"
      "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS tsan)\n"
      "endif()\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()
