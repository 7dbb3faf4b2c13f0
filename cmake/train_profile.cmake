# Runs the instrumented compiler on the training program and hands the
# profile it records to the optimised build.
#
# Variables: TOOLCHAIN (GCC or Clang), TRAINING_SBC (the instrumented
# compiler), TRAINING_OBJECTS (its build's object folder of sbccore),
# PROFILE_OBJECTS (the same folder of the optimised build), LLVM_PROFDATA
# and MERGED_PROFILE (Clang: the merging tool and the file it writes),
# TRAINING_SOURCE (the program), WORK (a scratch folder), STAMP (written
# last, when the profile is in place).

# A profile adds up over runs: the old one goes first. GCC's lies beside
# every object of the training build (its main program's too), Clang's raw
# profiles in the scratch folder.
get_filename_component(training_files "${TRAINING_OBJECTS}" DIRECTORY)
file(GLOB_RECURSE old_profiles "${training_files}/*.gcda" "${WORK}/*.profraw")
if(old_profiles)
  file(REMOVE ${old_profiles})
endif()
file(MAKE_DIRECTORY "${WORK}")

# The program in the modes whose code differs: text, runnable text, the
# extended dialect and an executable. Clang's instrumented compiler writes
# a raw profile per run, under the name LLVM_PROFILE_FILE gives.
foreach(mode "" "--runnable" "--extended" "--exe")
  if(mode STREQUAL "--exe")
    set(output "${WORK}/training.exe")
  else()
    set(output "${WORK}/training.asm")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "LLVM_PROFILE_FILE=${WORK}/training-%p.profraw"
                          "${TRAINING_SBC}" ${mode} "${TRAINING_SOURCE}" -c -o "${output}"
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the training compilation ${mode} failed: ${status}")
  endif()
endforeach()

if(TOOLCHAIN STREQUAL "Clang")
  # One merged profile, which every object of the optimised build reads.
  file(GLOB raw_profiles "${WORK}/*.profraw")
  if(NOT raw_profiles)
    message(FATAL_ERROR "the training compilation recorded no profile")
  endif()
  execute_process(COMMAND "${LLVM_PROFDATA}" merge -o "${MERGED_PROFILE}" ${raw_profiles} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "llvm-profdata could not merge the training profiles: ${status}")
  endif()
else()
  # Each object of the optimised build reads the profile beside it, under
  # the name of its own object.
  file(GLOB_RECURSE profiles RELATIVE "${TRAINING_OBJECTS}" "${TRAINING_OBJECTS}/*.gcda")
  if(NOT profiles)
    message(FATAL_ERROR "the training compilation recorded no profile")
  endif()
  foreach(profile ${profiles})
    get_filename_component(folder "${PROFILE_OBJECTS}/${profile}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY "${TRAINING_OBJECTS}/${profile}" DESTINATION "${folder}")
  endforeach()
endif()
file(TOUCH "${STAMP}")
