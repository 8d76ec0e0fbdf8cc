# cmake --install of the build BUILD under the staging root STAGE (DESTDIR):
# the programs, the man pages (that man reads without a warning), the
# desktop entry (that desktop-file-validate accepts) and its icon, the
# documentation and the Python module, which Debian's Python imports from
# there with the build tree out of sight (cmake -P).
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE} ${CMAKE_COMMAND} --install ${BUILD}
                RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${_err}")
endif()
set(_root "${STAGE}${PREFIX}")
set(_programs quarnel-batch)
if(MPI)
  list(APPEND _programs quarnel-batch-mpi)
endif()
if(GUI)
  list(APPEND _programs quarnel)
endif()
set(_expected share/doc/quarnel/README.md share/doc/quarnel/CITATION.cff share/doc/quarnel/copyright
              share/doc/quarnel/changelog.gz share/doc/quarnel/docs/user-guide.md)
foreach(program ${_programs})
  list(APPEND _expected bin/${program})
  if(MAN)
    list(APPEND _expected share/man/man1/${program}.1.gz)
  endif()
endforeach()
if(GUI)
  list(APPEND _expected share/applications/quarnel.desktop share/icons/hicolor/scalable/apps/quarnel.svg)
endif()
foreach(file ${_expected})
  if(NOT EXISTS "${_root}/${file}")
    message(FATAL_ERROR "cmake --install put no ${file} under ${_root}")
  endif()
endforeach()
foreach(program ${_programs})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY "${_root}/bin/${program}"
                          --version RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _status EQUAL 0 OR NOT _out MATCHES "^${program} ")
    message(FATAL_ERROR "the installed ${program} does not run (${_status}): ${_out}${_err}")
  endif()
  if(NOT MAN)
    continue()
  endif()
  # man's own check of the page: groff's warnings go to standard error.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l
                          "${_root}/share/man/man1/${program}.1.gz"
                  RESULT_VARIABLE _status OUTPUT_VARIABLE _page ERROR_VARIABLE _err)
  if(NOT _status EQUAL 0 OR NOT _err STREQUAL "" OR NOT _page MATCHES "--version")
    message(FATAL_ERROR "the man page of ${program} does not read cleanly (${_status}): ${_err}")
  endif()
endforeach()
if(GUI AND DESKTOP_FILE_VALIDATE)
  execute_process(COMMAND ${DESKTOP_FILE_VALIDATE} "${_root}/share/applications/quarnel.desktop"
                  RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _status EQUAL 0 OR NOT _out STREQUAL "")
    message(FATAL_ERROR "the desktop entry is not valid: ${_out}${_err}")
  endif()
endif()
if(PYTHON_SITE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PYTHONPATH PYTHONPATH=${STAGE}${PYTHON_SITE}
                          ${PYTHON} -c "import quarnel; print(quarnel.__file__); print(quarnel.__version__)"
                  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _status EQUAL 0 OR NOT _out MATCHES "^${STAGE}${PYTHON_SITE}/quarnel\\.")
    message(FATAL_ERROR "the installed module does not import from ${STAGE}${PYTHON_SITE}: ${_out}${_err}")
  endif()
endif()
