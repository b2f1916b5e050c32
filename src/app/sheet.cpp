// keyfall-sheet: checks and inspects song sheets for their authors.
#include <iostream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "song/sheet_tool.h"

int main(int argc, char** argv) {
    // Warnings are the tool's output; it prints them itself.
    kf::log::SetStderrEnabled(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    return kf::SheetTool::Run(args, std::cout, std::cerr);
}
