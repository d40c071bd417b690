// Writes the front end's command contract, the TypeScript module that the page's `callCommand` is
// checked against, from the core's command table. The file is rewritten only when its text
// changes, so that an unchanged table rebuilds nothing of the front end.
//
//   zv-command-contract frontend/src/services/commands.generated.ts

#include "app/command_contract.hpp"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::string file_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: zv-command-contract OUTPUT.ts\n";
        return 2;
    }
    const std::string contract = zv::app::write_command_contract();
    if (file_text(argv[1]) == contract) {
        return 0;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << contract;
    out.close();
    if (!out) {
        std::cerr << "zv-command-contract: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
