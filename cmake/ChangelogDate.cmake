# changelog_date(YEAR MONTH DAY DAY_NAME MONTH_NAME): the English names of
# the date's day of the week and of its month, each three letters long, as
# Debian's and RPM's changelogs write them.
function(changelog_date year month day day_name_var month_name_var)
	set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
	set(days Sun Mon Tue Wed Thu Fri Sat)
	set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
	math(EXPR month "${month}")
	math(EXPR day "${day}")
	# The day of the week, by Sakamoto's method.
	math(EXPR index "${month} - 1")
	list(GET month_offsets ${index} offset)
	list(GET months ${index} month_name)
	set(y ${year})
	if(month LESS 3)
		math(EXPR y "${y} - 1")
	endif()
	math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
	list(GET days ${weekday} day_name)
	set(${day_name_var} ${day_name} PARENT_SCOPE)
	set(${month_name_var} ${month_name} PARENT_SCOPE)
endfunction()
