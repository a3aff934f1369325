# cmake -D rpmlint=RPMLINT -D rcfile=FILE -D dir=DIR -D docs=FILE -D objdump=OBJDUMP
#       -D program=FILE -P rpm_lint_test.cmake
# The RPM that the rpm-package test made in DIR, as rpmlint reads it with
# the project's filters in RCFILE: no error, and no warning that DOCS, the
# page on packaging, does not explain in an item of its own. That page also
# names the newest version of the C library the program needs, which says
# where the RPMs install.
cmake_policy(VERSION 3.25)
file(GLOB package ${dir}/*.rpm)
list(LENGTH package count)
if(NOT count EQUAL 1)
	message(FATAL_ERROR "not one .rpm in ${dir}: ${package}")
endif()
execute_process(COMMAND ${rpmlint} -r ${rcfile} ${package}
	OUTPUT_VARIABLE report ERROR_VARIABLE err RESULT_VARIABLE result)
message("${report}")
if(NOT result EQUAL 0)
	message(FATAL_ERROR "rpmlint finds an error in ${package}: ${result}\n${err}")
endif()
file(READ ${docs} page)
set(failures "")
string(REGEX MATCHALL ": W: [^ \n]+" warnings "${report}")
list(TRANSFORM warnings REPLACE "^: W: " "")
list(REMOVE_DUPLICATES warnings)
foreach(warning IN LISTS warnings)
	string(FIND "${page}" "\n- `${warning}`" at)
	if(at EQUAL -1)
		string(APPEND failures "${docs} does not explain rpmlint's ${warning}\n")
	endif()
endforeach()

execute_process(COMMAND ${objdump} -T ${program} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
string(REGEX MATCHALL "GLIBC_[0-9.]+" versions "${symbols}")
if(NOT result EQUAL 0 OR NOT versions)
	message(FATAL_ERROR "${objdump} finds no version of the C library in ${program}")
endif()
list(REMOVE_DUPLICATES versions)
list(SORT versions COMPARE NATURAL)
list(POP_BACK versions newest)
string(FIND "${page}" "\nThe programs need `${newest}`" at)
if(at EQUAL -1)
	string(APPEND failures "${docs} does not say that the programs need ${newest}\n")
endif()
if(failures)
	message(FATAL_ERROR "${failures}")
endif()
