// publish-content: signs the file server's folders and puts the engine and the program in place (README).
#include "server/publish/commands.h"

#include <iostream>

int main(int argc, char** argv)
{
    return tessaro::publish::RunPublishContent(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
