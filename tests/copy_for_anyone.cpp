#include "copy_for_anyone.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child.h"
#include "files.h"
#include "program.h"

Run as_built(const std::vector<std::string> &env)
{
	Run run{{}, env};
	for (const char *const *word = program_for(env); *word != nullptr; word++)
		run.command.emplace_back(*word);
	return run;
}

CopyForAnyone::CopyForAnyone(const std::vector<std::string> &env) : run_(as_built(env))
{
	char dir[] = "/tmp/times-table-copy-XXXXXX";
	if (mkdtemp(dir) == nullptr || chmod(dir, 0755) != 0) {
		ADD_FAILURE() << "a folder under /tmp: " << std::strerror(errno);
		return;
	}
	dir_ = dir;
	// The program is the command's last word.
	run_.command.back() = copy(run_.command.back(), 0755);
	const std::string library = raise_setting;
	for (std::string &var : run_.env)
		if (!library.empty() && var == library) {
			std::size_t at = var.rfind('=') + 1;
			var = var.substr(0, at) + copy(var.substr(at), 0644);
		}
}

CopyForAnyone::~CopyForAnyone()
{
	for (const std::string &file : files_)
		unlink(file.c_str());
	if (!dir_.empty())
		rmdir(dir_.c_str());
}

std::string CopyForAnyone::copy(const std::string &from, unsigned mode)
{
	std::string to = dir_ + from.substr(from.rfind('/'));
	std::string bytes = contents(from);
	int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
	if (fd < 0) {
		ADD_FAILURE() << to << ": " << std::strerror(errno);
		return from;
	}
	files_.push_back(to);
	std::size_t done = 0;
	while (done < bytes.size()) {
		ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
		if (n < 0) {
			ADD_FAILURE() << to << ": " << std::strerror(errno);
			break;
		}
		done += static_cast<std::size_t>(n);
	}
	// Set, not masked by the umask.
	if (fchmod(fd, static_cast<mode_t>(mode)) != 0 || close(fd) != 0)
		ADD_FAILURE() << to << ": " << std::strerror(errno);
	return to;
}
