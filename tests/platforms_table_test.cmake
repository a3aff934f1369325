# cmake -D source_dir=DIR -P platforms_table_test.cmake
# docs/platforms.md's one table of the platforms names the preset of each
# platform that CMakePresets.json builds, and no preset that it lacks. A
# configure preset with a toolchain file builds a platform, and so does
# default, the native build.
cmake_policy(VERSION 3.25)
file(READ ${source_dir}/CMakePresets.json json)
string(JSON count LENGTH "${json}" configurePresets)
math(EXPR last "${count} - 1")
set(presets "")
set(platforms "")
foreach(i RANGE ${last})
	string(JSON name GET "${json}" configurePresets ${i} name)
	list(APPEND presets ${name})
	string(JSON toolchain ERROR_VARIABLE no_toolchain GET "${json}" configurePresets ${i} toolchainFile)
	if(name STREQUAL "default" OR NOT no_toolchain)
		list(APPEND platforms ${name})
	endif()
endforeach()

# The table's rows: each starts with the platform, then its preset.
file(STRINGS ${source_dir}/docs/platforms.md rows REGEX "^\\| [^|]+ \\| `[^`]+` \\|")
set(named "")
foreach(row IN LISTS rows)
	string(REGEX MATCH "^\\| [^|]+ \\| `([^`]+)` \\|" _ "${row}")
	list(APPEND named ${CMAKE_MATCH_1})
endforeach()

set(failures "")
foreach(platform IN LISTS platforms)
	if(NOT platform IN_LIST named)
		string(APPEND failures "docs/platforms.md's table has no row for the preset ${platform}\n")
	endif()
endforeach()
foreach(name IN LISTS named)
	if(NOT name IN_LIST presets)
		string(APPEND failures "docs/platforms.md's table names ${name}, which CMakePresets.json lacks\n")
	endif()
endforeach()
if(failures)
	message(FATAL_ERROR "${failures}")
endif()
