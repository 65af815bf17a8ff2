// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"
#include "Unit1.h"

// Creates the application, then its main form, and runs until termination.
int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    application.CreateForm(Form1);
    application.Run();
    return 0;
}
