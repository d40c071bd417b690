# Builds the web front end into OUT (a folder of the build tree, so that build folders never
# share their output), and the desktop program's page bridge (src/host/desktopBridge.ts) into the
# single script BRIDGE. Installs the npm packages first when frontend/node_modules is missing.
#   cmake -DNPM=... -DFRONTEND=.../frontend -DOUT=... -DBRIDGE=.../desktop-bridge.js -P tools/build_frontend.cmake
foreach(var NPM FRONTEND OUT BRIDGE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_frontend.cmake: ${var} is not set")
  endif()
endforeach()

if(NOT EXISTS "${FRONTEND}/node_modules")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund
                  WORKING_DIRECTORY "${FRONTEND}" RESULT_VARIABLE installed)
  if(NOT installed EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${FRONTEND}")
  endif()
endif()

execute_process(COMMAND "${NPM}" run --silent build -- --outDir "${OUT}" --emptyOutDir
                WORKING_DIRECTORY "${FRONTEND}" RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the front-end build failed")
endif()

# The bridge runs before the page in a frame of its own making: one self-contained script, type
# checked with the rest of the front end above.
execute_process(COMMAND "${FRONTEND}/node_modules/.bin/rolldown" src/host/desktopBridge.ts
                        --format iife --platform browser --file "${BRIDGE}"
                WORKING_DIRECTORY "${FRONTEND}" RESULT_VARIABLE bridged OUTPUT_QUIET)
if(NOT bridged EQUAL 0)
  message(FATAL_ERROR "the desktop bridge build failed")
endif()
