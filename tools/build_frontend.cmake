# Builds the web front end into OUT (a folder of the build tree, so that build folders never
# share their output). Installs the npm packages first when frontend/node_modules is missing.
#   cmake -DNPM=... -DFRONTEND=.../frontend -DOUT=... -P tools/build_frontend.cmake
foreach(var NPM FRONTEND OUT)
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
