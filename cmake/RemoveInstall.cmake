# cmake -D manifest=FILE -D folders=FILE -P RemoveInstall.cmake
# What the target uninstall runs, with DESTDIR as the install had it.
# Removes each file that the install listed in MANIFEST, then each folder
# that FOLDERS says the install made, deepest first, where it is empty.
# A folder that holds anything else stays, and so do its parents.
cmake_policy(VERSION 3.25)

if(NOT EXISTS "${manifest}")
	message(FATAL_ERROR "No install to remove: ${manifest} is not there. "
		"cmake --install writes it.")
endif()
file(STRINGS "${manifest}" files)
foreach(file IN LISTS files)
	set(path "$ENV{DESTDIR}${file}")
	if(IS_SYMLINK "${path}" OR EXISTS "${path}")
		message(STATUS "Removing: ${path}")
		file(REMOVE "${path}")
		if(IS_SYMLINK "${path}" OR EXISTS "${path}")
			message(FATAL_ERROR "${path} could not be removed")
		endif()
	else()
		message(STATUS "Not there: ${path}")
	endif()
endforeach()

set(made "")
if(EXISTS "${folders}")
	# The first line, which names the install's DESTDIR, is no folder.
	file(STRINGS "${folders}" made REGEX "^[^#]")
endif()
# A folder's path starts with its parent's, so in descending order each
# comes before its parent.
list(SORT made ORDER DESCENDING)
foreach(folder IN LISTS made)
	set(path "$ENV{DESTDIR}${folder}")
	if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
		# The folder's name as a pattern that matches only itself.
		string(REGEX REPLACE "([][*?])" "[\\1]" pattern "${path}")
		file(GLOB inside LIST_DIRECTORIES true "${pattern}/*")
		if(inside)
			message(STATUS "Kept, not empty: ${path}")
		else()
			message(STATUS "Removing: ${path}")
			file(REMOVE_RECURSE "${path}")
		endif()
	endif()
endforeach()
