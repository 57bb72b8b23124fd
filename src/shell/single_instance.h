#pragma once
// Which running program a start hands over to: one per data folder.

#include <string>

namespace shell {

// The name a program registers for its data folder `data_dir`: the identifier itself for
// the usual folder ($HOME/.local/share/<identifier>), and the identifier with a digest of
// the folder for any other, so programs on other folders (XDG_DATA_HOME set) run side by
// side. Any thread.
std::string instance_name(const std::string& identifier, const std::string& data_dir);

// Where GApplication puts its object for the bus name `name`: "/" and the name with its
// dots as slashes and its hyphens as underscores. Any thread.
std::string object_path(const std::string& name);

}  // namespace shell
