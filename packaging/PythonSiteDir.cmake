# quarnel_python_site_dir(<prefix> <python> <out>): the folder under an
# install prefix where that Python finds a module without PYTHONPATH.
# /usr: Debian's folder of packaged modules, /usr/lib/python3/dist-packages;
# /usr/local: the Python's own site directory (sysconfig's platlib,
# /usr/local/lib/python3.11/dist-packages for Debian's Python); any other
# prefix: the platlib of the posix_prefix scheme under it (on the path only
# through PYTHONPATH).
function(quarnel_python_site_dir prefix python out)
  if(prefix STREQUAL "/usr")
    set(_dir "/usr/lib/python3/dist-packages")
  else()
    if(prefix STREQUAL "/usr/local")
      set(_code "import sysconfig; print(sysconfig.get_path('platlib'))")
    else()
      set(_code "import sys, sysconfig; print(sysconfig.get_path('platlib', 'posix_prefix', "
                "vars={'base': sys.argv[1], 'platbase': sys.argv[1]}))")
      string(JOIN "" _code ${_code})
    endif()
    execute_process(COMMAND "${python}" -c "${_code}" "${prefix}" OUTPUT_VARIABLE _dir
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0 OR _dir STREQUAL "")
      message(FATAL_ERROR "${python} did not name its site directory under ${prefix}")
    endif()
  endif()
  set(${out} "${_dir}" PARENT_SCOPE)
endfunction()
