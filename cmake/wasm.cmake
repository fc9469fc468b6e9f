# The WebAssembly programs (make wasm, with Emscripten): velloric-threads for pages that are
# cross-origin isolated (shared memory, a thread per search thread, the command loop on a thread of
# its own) and velloric-plain for every other page (no threads: the search runs on the thread that
# reads the commands and gives them a turn every 20 ms, through Asyncify). web/engine/loader.js,
# copied to velloric.js beside them, picks one. Included from CMakeLists.txt with CORE_SOURCES.
option(VELLORIC_WASM_SIMD "Build the WebAssembly programs with 128-bit SIMD" ON)

set(WASM_COMMON_LINK
  -sENVIRONMENT=web,worker,node
  -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  -sMAXIMUM_MEMORY=2147483648
  -sTOTAL_STACK=8388608
  -sFORCE_FILESYSTEM=1
  -lnodefs.js
  "-sEXPORTED_RUNTIME_METHODS=['ccall','FS','NODEFS']"
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']"
  --pre-js ${CMAKE_SOURCE_DIR}/web/engine/pre.js)
set(WASM_SIMD_OPTIONS "")
if(VELLORIC_WASM_SIMD)
  set(WASM_SIMD_OPTIONS -msimd128)
endif()

foreach(kind threads plain)
  add_library(velloric_core_${kind} STATIC ${CORE_SOURCES} $<TARGET_OBJECTS:velloric_network>)
  target_include_directories(velloric_core_${kind} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(velloric_core_${kind} PUBLIC ${WASM_SIMD_OPTIONS})
  add_executable(velloric-${kind} src/uci/main.cpp)
  target_link_libraries(velloric-${kind} PRIVATE velloric_core_${kind})
  target_link_options(velloric-${kind} PRIVATE ${WASM_COMMON_LINK} ${WASM_SIMD_OPTIONS})
  set_target_properties(velloric-${kind} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                        LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/engine/pre.js)
endforeach()

target_compile_options(velloric_core_threads PUBLIC -pthread)
target_link_options(velloric-threads PRIVATE -pthread -sPROXY_TO_PTHREAD=1 -sPTHREAD_POOL_SIZE=4
                    -Wno-pthreads-mem-growth)

target_compile_definitions(velloric_core_plain PUBLIC VELLORIC_SEARCH_YIELDS)
target_link_options(velloric-plain PRIVATE -sASYNCIFY=1 "-sASYNCIFY_IMPORTS=['waitForWorkerLine']"
                    -sASYNCIFY_STACK_SIZE=1048576)

add_custom_target(programs DEPENDS velloric-threads velloric-plain)
