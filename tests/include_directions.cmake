# Checks the direction of the includes of analysis/: no file of input/, support/, probability/,
# engines/ or host/ includes the driver or an option, and no file of an option's folder includes
# another option's. Run as
#     cmake -DANALYSIS=<source>/analysis -P include_directions.cmake
# Every offending line is listed and the check fails.
if(NOT ANALYSIS)
  message(FATAL_ERROR "ANALYSIS (the analysis/ folder) is not given")
endif()

set(faults "")

# The included path of every #include line of `file`, as a list.
function(included_paths file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  set(paths "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" path "${line}")
    list(APPEND paths "${path}")
  endforeach()
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

foreach(module input support probability engines host)
  file(GLOB_RECURSE sources ${ANALYSIS}/${module}/*.h ${ANALYSIS}/${module}/*.cpp)
  foreach(file IN LISTS sources)
    included_paths(${file} paths)
    foreach(path IN LISTS paths)
      if(path MATCHES "(^|/)(driver|options)/")
        file(RELATIVE_PATH shown ${ANALYSIS} ${file})
        list(APPEND faults "${shown} includes ${path}")
      endif()
    endforeach()
  endforeach()
endforeach()

file(GLOB options LIST_DIRECTORIES true ${ANALYSIS}/options/*)
foreach(folder IN LISTS options)
  if(NOT IS_DIRECTORY ${folder})
    continue()
  endif()
  get_filename_component(own ${folder} NAME)
  file(GLOB_RECURSE sources ${folder}/*.h ${folder}/*.cpp)
  foreach(file IN LISTS sources)
    included_paths(${file} paths)
    foreach(path IN LISTS paths)
      if(path MATCHES "(^|/)options/([^/]+)/" AND NOT CMAKE_MATCH_2 STREQUAL own)
        file(RELATIVE_PATH shown ${ANALYSIS} ${file})
        list(APPEND faults "${shown} includes ${path}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "Includes against the direction of the dependencies:\n  ${listed}")
endif()
