# Checks who may write the configuration record. Below the driver the record is read through the
# const view `cfg` (host/core/constants.h); the writable record (host/core/configuration_record.h)
# is for the code that fills it in: the control-file and definition readers (host/input_data/),
# the data readers (input/), the driver, and the tests, benchmarks and tools. A file under
# engines/, model/, support/, options/ or probability/ that includes it fails the check, and so
# does any header that includes it (a header would hand the record on to every file including it).
# Run as
#     cmake -DANALYSIS=<source>/analysis -P configuration_writers.cmake
if(NOT ANALYSIS)
  message(FATAL_ERROR "ANALYSIS (the analysis/ folder) is not given")
endif()

# Files below the driver that still fill in part of the record, each to be converted to values it
# owns, passes down or returns. This list must shrink to nothing; a file on it that no longer
# includes the writable header fails the check too, so that the list never outlives its entries.
set(known_writers
  # Options that still set the model loci, the parameter count or a scoring mode for the model
  # code they call.
  options/family_scan/family_scan_entry_checks.cpp
  options/qtl_scan/qtl_new_files.cpp
  options/qtl_scan/qtl_scan_option.cpp
  options/trait_simulation/simulate_traits_option.cpp
  support/predictors.cpp
  # Data-set flags an option changes for the new files it writes, the analysis plan and the lasso
  # predictor records of the SNP association option, the dense kinship cut point and the user's
  # tuning constant kept between lasso searches.
  options/data_conversion/convert_data_option.cpp
  options/data_conversion/new_snp_slots.cpp
  options/fill_in/fill_in_option.cpp
  options/kinship/dense_relatedness_option.cpp
  options/marker_scan/marker_scan_lasso_interaction.cpp
  options/marker_scan/marker_scan_option.cpp
  options/marker_scan/marker_scan_predictors.cpp
  support/tuning_constant.cpp
)

set(faults "")
set(writers "")
file(GLOB_RECURSE sources RELATIVE ${ANALYSIS} ${ANALYSIS}/*.h ${ANALYSIS}/*.cpp)
foreach(source IN LISTS sources)
  file(STRINGS ${ANALYSIS}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*/)?configuration_record\\.h\"")
  if(NOT lines)
    continue()
  endif()
  list(APPEND writers ${source})
  list(FIND known_writers ${source} known)
  if(source MATCHES "\\.h$")
    list(APPEND faults "${source} is a header and includes configuration_record.h")
  elseif(source MATCHES "^(engines|model|support|options|probability)/" AND known EQUAL -1)
    list(APPEND faults "${source} writes the configuration record below the driver")
  endif()
endforeach()
foreach(listed_writer IN LISTS known_writers)
  list(FIND writers ${listed_writer} found)
  if(found EQUAL -1)
    list(APPEND faults "${listed_writer} is listed as a writer but does not include configuration_record.h")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "Writes of the configuration record outside its fillers:\n  ${listed}")
endif()
