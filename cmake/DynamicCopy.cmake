# times-table-dynamic: the program built from the same sources with the same
# settings, but linked dynamically. A statically linked program has no
# dynamic loader, and it is the loader that reads LD_PRELOAD: the tests that
# preload a library into the program run this copy instead. Included where
# TIMES_TABLE_STATIC is on and the tests preload libraries.
get_target_property(sources times-table SOURCES)
list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/ REGEX "^[^/]")
add_executable(times-table-dynamic ${sources})
foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES INCLUDE_DIRECTORIES
		LINK_LIBRARIES LINK_OPTIONS CXX_EXTENSIONS POSITION_INDEPENDENT_CODE)
	get_target_property(value times-table ${property})
	if(value)
		set_property(TARGET times-table-dynamic PROPERTY ${property} "${value}")
	endif()
endforeach()
get_target_property(options times-table-dynamic LINK_OPTIONS)
list(REMOVE_ITEM options -static)
set_property(TARGET times-table-dynamic PROPERTY LINK_OPTIONS "${options}")
# zig links a program for musl statically unless it links a shared library:
# this one links the machine's musl, whose loader then runs it.
if(TIMES_TABLE_MUSL_LIBC)
	if(NOT EXISTS ${TIMES_TABLE_MUSL_LIBC})
		message(FATAL_ERROR "The tests that preload a library need musl's dynamic loader and "
			"${TIMES_TABLE_MUSL_LIBC}. On Debian: apt-get install ${TIMES_TABLE_MUSL_PACKAGE}")
	endif()
	# A link option, not a library: CMake would turn a library there into -lc.
	target_link_options(times-table-dynamic PRIVATE ${TIMES_TABLE_MUSL_LIBC})
endif()
