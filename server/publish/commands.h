// publish-content's commands: keys, signing and checking folders of the file server, putting the engine and the
// program in place in a vendor-server content folder.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tessaro::publish {

// Runs one command line (without the program name). Returns 0 when done, 1 when refused or failed (the reason on
// `err`, nothing changed), 2 for a command line that does not parse.
int RunPublishContent(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string UsageText();

} // namespace tessaro::publish
