#include "support/ask4.h"

#include <iostream>

namespace {

// Standard input is tied to standard output, so the prompt is flushed before
// the read starts.
template <typename V>
V ask(const std::string& question, V failed) {
    std::cout << "<Input> " << question << ": ";
    V answer = failed;
    if (!(std::cin >> answer)) return failed;
    return answer;
}

}  // namespace

std::string ask4string(const std::string& question) { return ask<std::string>(question, std::string()); }

int ask4int(const std::string& question) { return ask<int>(question, 0); }

unsigned int ask4uint(const std::string& question) { return ask<unsigned int>(question, 0u); }

float ask4float(const std::string& question) { return ask<float>(question, 0.0f); }
