# Checks the direction of the includes of analysis/: no file of input/, support/, probability/,
# engines/ or host/ includes the driver or an option, and no file of an option's folder includes
# another option's. Run as
#     cmake -DANALYSIS=<source>/analysis -P include_directions.cmake
# Every offending line is listed and the check fails.
if(NOT ANALYSIS)
  message(FATAL_ERROR "ANALYSIS (the analysis/ folder) is not given")
endif()

set(faults "")

# Adds to `faults` every #include line of the files whose path matches `pattern`, unless the
# second group of the match is `own`.
function(check_includes files pattern own)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" path "${line}")
      if(path MATCHES "${pattern}" AND NOT CMAKE_MATCH_2 STREQUAL own)
        file(RELATIVE_PATH shown ${ANALYSIS} ${file})
        list(APPEND faults "${shown} includes ${path}")
      endif()
    endforeach()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

foreach(module input support probability engines host)
  file(GLOB_RECURSE sources ${ANALYSIS}/${module}/*.h ${ANALYSIS}/${module}/*.cpp)
  check_includes("${sources}" "(^|/)(driver|options)/" "")
endforeach()

file(GLOB options LIST_DIRECTORIES true ${ANALYSIS}/options/*)
foreach(folder IN LISTS options)
  if(IS_DIRECTORY ${folder})
    get_filename_component(own ${folder} NAME)
    file(GLOB_RECURSE sources ${folder}/*.h ${folder}/*.cpp)
    check_includes("${sources}" "(^|/)options/([^/]+)/" "${own}")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "Includes against the direction of the dependencies:\n  ${listed}")
endif()
