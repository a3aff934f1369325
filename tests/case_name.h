#ifndef TIMES_TABLE_TESTS_CASE_NAME_H
#define TIMES_TABLE_TESTS_CASE_NAME_H

#include <string>

#include <gtest/gtest.h>

// Names each case of a table after its name member.
struct CaseName {
	template <class Case> std::string operator()(const testing::TestParamInfo<Case> &c) const
	{
		return c.param.name;
	}
};

#endif
