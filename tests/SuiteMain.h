// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A suite's main function: BRUCH_SUITE_MAIN { ... } where main would stand.
//
// Each suite is a program of its own. For Windows, where every link against
// the static Qt takes about a minute, the suites are linked into one program
// instead, tst_suites (SuiteRunner.cpp), whose first argument names the suite
// to run, so that each suite still runs in a process of its own. CMake gives
// each suite's file its name there (BRUCH_SUITE_NAME), and every suite the
// name of the program it runs in (BRUCH_SUITE_PROGRAM), which the program's
// title is made from.

#include <QCoreApplication>
#include <QtTest>

using SuiteMain = int (*)(int argc, char* argv[]);
bool addSuite(const char* name, SuiteMain suiteMain);

#ifdef BRUCH_SUITE_NAME
#define BRUCH_SUITE_MAIN                                                                    \
    static int suiteMain(int argc, char* argv[]);                                           \
    [[maybe_unused]] static const bool suiteAdded = addSuite(BRUCH_SUITE_NAME, suiteMain); \
    static int suiteMain(int argc, char* argv[])
#else
#define BRUCH_SUITE_MAIN int main(int argc, char* argv[])
#endif

// A suite of logic without a window.
#define BRUCH_GUILESS_TEST_MAIN(TestClass)         \
    BRUCH_SUITE_MAIN                               \
    {                                              \
        QCoreApplication application(argc, argv); \
        TestClass test;                            \
        return QTest::qExec(&test, argc, argv);    \
    }
