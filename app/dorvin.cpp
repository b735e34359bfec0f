// Program entry: initialise the application, create the countdown window, run.

#include "Forms.h"
#include "Unit1.h"

int main()
{
    tk::TApplication application;
    application.Initialize();
    // A second start from the same folder hands over to the running copy.
    if (!application.ClaimProgramFolder()) return 0;
    application.CreateForm(Form1);
    application.Run();
    return 0;
}
