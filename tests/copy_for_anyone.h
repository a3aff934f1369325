// The program copied where every user may run it, for the tests that run
// it as another user.
#pragma once

#include <string>
#include <vector>

// How to run the program: the command, emulator first, and the settings.
struct Run {
	std::vector<std::string> command;
	std::vector<std::string> env;
};

// The program as built, with the settings given.
Run as_built(const std::vector<std::string> &env = {});

// The program, and the library that the settings preload into it, copied
// into a fresh folder under /tmp that every user may enter and read. The
// build may lie in a folder that only its owner may enter, as one made by
// mktemp -d does, or root's home. An emulator stays where it is.
class CopyForAnyone {
      public:
	explicit CopyForAnyone(const std::vector<std::string> &env = {});
	CopyForAnyone(const CopyForAnyone &) = delete;
	CopyForAnyone &operator=(const CopyForAnyone &) = delete;
	~CopyForAnyone();

	const Run &run() const { return run_; }
	const std::string &program() const { return run_.command.back(); }

      private:
	// The file copied into the folder, with the mode given: its new path.
	std::string copy(const std::string &from, unsigned mode);

	Run run_;
	std::string dir_;
	std::vector<std::string> files_;
};
