# cmake -DNPM=... -DPAGE_DIR=... -DDIST_DIR=... -DSTAMP=... -DPRODUCT_DOMAIN=... [-DENGINE_NAMES_WRITTEN=ON] -P build-page.cmake
# Several build folders share one source tree, node_modules/ and dist/: one build at a time.
file(LOCK ${PAGE_DIR}/.quillsum-page.lock GUARD PROCESS TIMEOUT 900 RESULT_VARIABLE lock_result)
if(NOT lock_result EQUAL 0)
  message(FATAL_ERROR "page build: could not take the lock: ${lock_result}")
endif()

set(lock_file ${PAGE_DIR}/package-lock.json)
set(lock_stamp ${PAGE_DIR}/node_modules/.quillsum-lock-stamp)
set(install_needed TRUE)
if(EXISTS ${lock_stamp})
  file(SHA256 ${lock_file} lock_hash)
  file(SHA256 ${lock_stamp} stamp_hash)
  if(lock_hash STREQUAL stamp_hash)
    set(install_needed FALSE)
  endif()
endif()

if(install_needed)
  execute_process(
    COMMAND ${NPM} ci --no-audit --no-fund --loglevel=error
    WORKING_DIRECTORY ${PAGE_DIR}
    RESULT_VARIABLE ci_result)
  if(NOT ci_result EQUAL 0)
    message(FATAL_ERROR "page build: npm ci failed (${ci_result})")
  endif()
  file(COPY_FILE ${lock_file} ${lock_stamp})
endif()

# The CMake build writes the engine's names as a step before this one; without
# it, the page's own build script has them written.
set(names_written_env)
if(ENGINE_NAMES_WRITTEN)
  set(names_written_env QUILLSUM_ENGINE_NAMES_WRITTEN=1)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QUILLSUM_DIST_DIR=${DIST_DIR} QUILLSUM_PRODUCT_DOMAIN=${PRODUCT_DOMAIN}
    ${names_written_env} ${NPM} run --silent build
  WORKING_DIRECTORY ${PAGE_DIR}
  RESULT_VARIABLE build_result)
if(NOT build_result EQUAL 0)
  message(FATAL_ERROR "page build: the Vite build failed (${build_result})")
endif()

file(TOUCH ${STAMP})
