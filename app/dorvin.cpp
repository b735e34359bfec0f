// Program entry: initialise the application, create the countdown window, run.

#include "Forms.h"
#include "Unit1.h"

int main()
{
    tk::TApplication application;
    application.Initialize();
    application.CreateForm(Form1);
    application.Run();
    return 0;
}
