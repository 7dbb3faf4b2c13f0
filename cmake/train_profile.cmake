# Runs the instrumented compiler on the training program and hands the
# profile it records to the objects of the optimised build.
#
# Variables: TRAINING_SBC (the instrumented compiler), TRAINING_OBJECTS (its
# build's object folder of sbccore), PROFILE_OBJECTS (the same folder of the
# optimised build), TRAINING_SOURCE (the program), WORK (a scratch folder),
# STAMP (written last, when the profile is in place).

# A profile adds up over runs: the old one goes first, that of every object
# of the training build (its main program's too).
get_filename_component(training_files "${TRAINING_OBJECTS}" DIRECTORY)
file(GLOB_RECURSE old_profiles "${training_files}/*.gcda")
if(old_profiles)
  file(REMOVE ${old_profiles})
endif()
file(MAKE_DIRECTORY "${WORK}")

# The program in the modes whose code differs: text, runnable text, the
# extended dialect and an executable.
foreach(mode "" "--runnable" "--extended" "--exe")
  if(mode STREQUAL "--exe")
    set(output "${WORK}/training.exe")
  else()
    set(output "${WORK}/training.asm")
  endif()
  execute_process(COMMAND "${TRAINING_SBC}" ${mode} "${TRAINING_SOURCE}" -c -o "${output}"
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the training compilation ${mode} failed: ${status}")
  endif()
endforeach()

# Each object of the optimised build reads the profile beside it, under the
# name of its own object.
file(GLOB_RECURSE profiles RELATIVE "${TRAINING_OBJECTS}" "${TRAINING_OBJECTS}/*.gcda")
if(NOT profiles)
  message(FATAL_ERROR "the training compilation recorded no profile")
endif()
foreach(profile ${profiles})
  get_filename_component(folder "${PROFILE_OBJECTS}/${profile}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY "${TRAINING_OBJECTS}/${profile}" DESTINATION "${folder}")
endforeach()
file(TOUCH "${STAMP}")
