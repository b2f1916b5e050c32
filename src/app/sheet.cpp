// keyfall-sheet: checks, inspects, imports and renders song sheets for their
// authors.
#include <iostream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "authoring/sheet_tool.h"
#include "authoring/listen_tool.h"

int main(int argc, char** argv) {
    // Warnings are the tool's output; it prints them itself.
    kf::log::SetStderrEnabled(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    // "listen" plays through the instrument bank, which the song library
    // does not link; the other commands live with the sheets.
    std::optional<std::string> alphabet;
    size_t i = 0;
    if (args.size() >= 2 && args[0] == "--alphabet") {
        alphabet = args[1];
        i = 2;
    }
    if (i < args.size() && args[i] == "listen") {
        if (!kf::SheetTool::UseAlphabet(alphabet, std::cerr)) return 2;
        return kf::ListenTool::Run(std::vector<std::string>(args.begin() + long(i) + 1, args.end()), std::cout,
                                      std::cerr);
    }
    return kf::SheetTool::Run(args, std::cout, std::cerr);
}
