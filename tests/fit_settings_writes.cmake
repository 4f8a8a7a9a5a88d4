# Checks that a polygenic fit is told its settings by a FitSpec value (model/fit_spec.h) and gives
# its log-likelihood back in its FitResult: no file of analysis/ below the driver (neither driver/
# nor host/) assigns to a configuration field that a fit's settings replaced, and none mentions
# final_loglikelihood, which the configuration record no longer holds. Run as
#     cmake -DANALYSIS=<source>/analysis -P fit_settings_writes.cmake
# Every offending line is listed and the check fails.
if(NOT ANALYSIS)
  message(FATAL_ERROR "ANALYSIS (the analysis/ folder) is not given")
endif()

set(fit_fields
    echo parameters mean_parameters constraints use_expected_alleles include_x_qtl_component maximum_iterations
    xx_additive_parameter xx_qtl_parameter mfg_par snp_pedigree_association)
list(JOIN fit_fields "|" alternatives)
# cfg.<field> or an element of it, then an assignment, a compound assignment or an increment; an
# increment in front; a non-const reference bound to it.
set(writes "cfg\\.(${alternatives})(\\([^)]*\\))?[ \t]*([-+*/]?=[^=]|\\+\\+|--)"
           "(\\+\\+|--)[ \t]*cfg\\.(${alternatives})[^a-z_0-9]"
           "[a-z_0-9>]&[ \t]*[a-z_0-9]+[ \t]*=[ \t]*cfg\\.(${alternatives})[^a-z_0-9]" "final_loglikelihood")

# The marker scan's lasso still hands the count of its candidate terms over in cfg.parameters and
# cfg.constraints. These files may write those two fields (nothing else of the list).
set(count_writers options/marker_scan/marker_scan_predictors.cpp support/predictors.cpp support/predictors.h)
set(count_write "cfg\\.(parameters|constraints)(\\([^)]*\\))?[ \t]*([-+*/]?=[^=]|\\+\\+|--)|(\\+\\+|--)[ \t]*cfg\\.(parameters|constraints)[^a-z_0-9]")

set(faults "")
file(GLOB_RECURSE sources RELATIVE ${ANALYSIS} ${ANALYSIS}/*.h ${ANALYSIS}/*.cpp)
foreach(source IN LISTS sources)
  if(source MATCHES "^(driver|host)/")
    continue()
  endif()
  file(READ ${ANALYSIS}/${source} text)
  # One list element per line (a semicolon would split a line, a bracket join lines).
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    foreach(pattern IN LISTS writes)
      if(line MATCHES "${pattern}")
        list(FIND count_writers "${source}" writer)
        if(writer GREATER -1 AND line MATCHES "${count_write}")
          break()
        endif()
        string(STRIP "${line}" line)
        list(APPEND faults "${source}:${number}: ${line}")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "Fit settings written into the configuration below the driver:\n  ${listed}")
endif()
