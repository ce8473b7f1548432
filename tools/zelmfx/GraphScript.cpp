/*
 * Reads a scenario line by line into timed steps and stops at the first malformed line; steps read
 * before it stay in the caller's vector, so the result must be checked.
 */
#include "GraphScript.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zelmfx {
namespace {

// The whole word must be a number: "1.5" passes, while "1.5s", "nan" and "-1" do not.
bool ParseSeconds(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0' && std::isfinite(out) && out >= 0;
}

}  // namespace

bool ReadGraphScript(const std::string& path, std::vector<GraphStep>& steps) {
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "zelmfx graph: cannot read %s\n", path.c_str());
        return false;
    }
    std::string raw;
    int line = 0;
    double last = 0.0;
    while (std::getline(file, raw)) {
        ++line;
        // Without a '#', find gives npos and substr keeps the whole line.
        std::istringstream words(raw.substr(0, raw.find('#')));
        GraphStep s;
        s.line = line;
        std::string word;
        while (words >> word)
            s.words.push_back(word);
        if (s.words.empty())
            continue;
        std::string text;
        for (const std::string& w : s.words)
            text += (text.empty() ? "" : " ") + w;
        // Equal times pass, so several steps can share one moment.
        if (s.words.size() < 2 || !ParseSeconds(s.words[0], s.time) || s.time < last) {
            std::fprintf(stderr,
                         "zelmfx graph: %s:%d: wants \"TIME VERB ...\" with times that never go "
                         "back, not \"%s\"\n",
                         path.c_str(), line, text.c_str());
            return false;
        }
        last = s.time;
        s.words.erase(s.words.begin());
        // The words were joined with single spaces above, so extra blanks in the script are gone.
        s.text = text.substr(text.find(' ') + 1);
        steps.push_back(std::move(s));
    }
    return true;
}

}  // namespace zelmfx
