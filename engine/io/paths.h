// Where the game's files are: the resource root (holding assets/ and data/, read-only) and
// the per-user data directory (settings, save, logs).
//
// The resource root is, in this order: the folder given to set_resource_root() (the program
// passes --root there), or the first folder holding assets/ or data/ found by
// walking up from the executable's folder (the build tree puts them next to programs/; an
// install tree beside bin/); the working directory when none is found. Paths in the code
// are relative to it: resource_path("assets/buildings4/building_0.glb").
//
// The user data directory is SDL's preference path for "orvandel" (on Linux
// $XDG_DATA_HOME/orvandel/, else ~/.local/share/orvandel/; in the page /libsdl/orvandel/,
// which the page keeps in IndexedDB), created on first use. An empty or relative
// XDG_DATA_HOME counts as unset.
#pragma once

#include <string>

namespace orv {

// Absolute resource root, ending in '/'. Thread-safe; fixed after the first call unless
// set_resource_root() is called again.
std::string resource_root();
void set_resource_root(const std::string& dir);  // "" forgets it and searches again
// Absolute path of a resource; an absolute `rel` is returned unchanged.
std::string resource_path(const std::string& rel);
bool resource_exists(const std::string& rel);

// First folder at or above `start` that holds assets/ or data/; "" when none does.
std::string find_resource_root(const std::string& start);
// Folder of the running executable (from /proc/self/exe, else SDL's base path).
std::string executable_dir();

// Absolute per-user data directory ending in '/'; "" when it cannot be made (warned once).
std::string user_data_dir();
void set_user_data_dir(const std::string& dir);  // for tests; "" returns to SDL's choice
// Absolute path of a file in the user data directory.
std::string user_path(const std::string& name);
bool user_file_exists(const std::string& name);
// The folder the user data directory goes into, from XDG_DATA_HOME and HOME: XDG_DATA_HOME
// when it is absolute, else HOME/.local/share; "" when neither gives an absolute path.
std::string data_home_base(const char* xdg_data_home, const char* home);

// "a/b/../c" style clean-up is not done; this only makes a path absolute against the
// working directory and gives directories a trailing '/'.
std::string absolute_path(const std::string& path);

}  // namespace orv
