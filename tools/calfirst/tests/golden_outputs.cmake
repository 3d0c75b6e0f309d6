# Every row format of calfirst on the bundled samples, the real shot and a
# generated batch, byte for byte against the kept files in golden/.
# -DCALFIRST=... -DPYTHON=... -DSOURCE=... -DGOLDEN=... -DSCRATCH=... [-DUPDATE=ON]
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/fixtures)
file(COPY ${SOURCE}/samples DESTINATION ${SCRATCH})
file(COPY ${SOURCE}/tests/fixtures/20180307_031245000.0.seg2 DESTINATION ${SCRATCH}/fixtures)
execute_process(COMMAND ${PYTHON} ${SOURCE}/bench/make_seg2_batch.py ${SCRATCH}/batch
                        --files 2 --traces 12 --samples 2048
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the batch generator failed: ${status}")
endif()

# name | arguments; paths relative to the scratch folder, as the rows show them
set(runs
  "table|samples samples/crosshole_survey/shots fixtures batch"
  "csv|--format csv samples samples/crosshole_survey/shots fixtures batch"
  "jsonl|--format jsonl samples samples/crosshole_survey/shots fixtures batch"
  "traveltime|--format traveltime samples/crosshole_survey/shots samples/crosshole_log.sg2"
  "sgt|--format sgt samples/crosshole_survey/shots samples/crosshole_log.sg2"
  "window-csv|--format csv --window 100:1500 --min-snr 6 batch fixtures"
  "window-table|--window 2ms:40ms samples/crosshole_survey/shots fixtures"
  "auto-jsonl|--format jsonl --window auto samples samples/crosshole_survey/shots fixtures batch")
# Each run on the library's default kernels and, unless the kept files are
# being rewritten, again on the scalar set, which analyses one trace at a
# time: every set gives the same bytes.
set(kernel_sets default)
if(NOT UPDATE)
  list(APPEND kernel_sets scalar)
endif()
set(failed "")
foreach(kernels ${kernel_sets})
  set(environment "")
  if(NOT kernels STREQUAL "default")
    set(environment ${CMAKE_COMMAND} -E env CALFIRST_KERNELS=${kernels})
  endif()
  foreach(run ${runs})
    string(REPLACE "|" ";" parts "${run}")
    list(GET parts 0 name)
    list(GET parts 1 arguments)
    separate_arguments(arguments UNIX_COMMAND "${arguments}")
    set(out ${SCRATCH}/${name}-${kernels}.out)
    execute_process(COMMAND ${environment} ${CALFIRST} -q -j 3 ${arguments} -o ${out}
                    WORKING_DIRECTORY ${SCRATCH} RESULT_VARIABLE status ERROR_VARIABLE errors)
    # Exit 1 is a trace that failed, which the rows show.
    if(NOT status MATCHES "^[01]$")
      message(FATAL_ERROR "calfirst ${arguments} (${kernels} kernels) exited ${status}: ${errors}")
    endif()
    if(UPDATE)
      configure_file(${out} ${GOLDEN}/${name}.txt COPYONLY)
    else()
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${out} ${GOLDEN}/${name}.txt RESULT_VARIABLE differs)
      if(differs)
        list(APPEND failed "${name} on the ${kernels} kernels (${out})")
      endif()
    endif()
  endforeach()
endforeach()
if(failed)
  list(JOIN failed ", " failed)
  message(FATAL_ERROR "output differs from golden/: ${failed}; if the change is meant, rerun with -DUPDATE=ON "
                      "(see golden/README.md) and commit the result")
endif()
