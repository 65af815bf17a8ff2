// SPDX-License-Identifier: GPL-3.0-or-later
// tst_suites: every suite in one program (SuiteMain.h says why).
// "tst_suites tst_fractions -v2" runs tst_fractions as "tst_fractions -v2" would.
#include "SuiteMain.h"

#include <cstdio>
#include <map>
#include <string>

static std::map<std::string, SuiteMain>& suites()
{
    static std::map<std::string, SuiteMain> all;
    return all;
}

bool addSuite(const char* name, SuiteMain suiteMain)
{
    return suites().emplace(name, suiteMain).second;
}

int main(int argc, char* argv[])
{
    const auto suite = argc > 1 ? suites().find(argv[1]) : suites().end();
    if (suite == suites().end()) {
        std::fputs("usage: tst_suites SUITE [Qt Test's arguments]\nsuites:", stderr);
        for (const auto& entry : suites())
            std::fprintf(stderr, " %s", entry.first.c_str());
        std::fputs("\n", stderr);
        return 2;
    }
    // The suite sees the command line without its own name.
    argv[1] = argv[0];
    return suite->second(argc - 1, argv + 1);
}
