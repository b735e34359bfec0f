// Program entry: initialise the application, create the countdown window, run.

#include <cstdlib>
#include <string>

#include "Forms.h"
#include "Unit1.h"

int main()
{
    tk::TApplication application;
    application.Initialize();
#ifdef DORVIN_FOLDER_VARIABLE
    // The packaged program lies where its users cannot write: its command
    // (/usr/bin/dorvin) gives it each user's folder. Read once and dropped,
    // so that nothing the program starts inherits it.
    if (const char* given = std::getenv(DORVIN_FOLDER_VARIABLE)) {
        const std::string folder = given;
        ::unsetenv(DORVIN_FOLDER_VARIABLE);
        if (!application.UseFolder(folder)) return 1;
    }
#endif
    // A second start from the same folder hands over to the running copy.
    if (!application.ClaimProgramFolder()) return 0;
    application.CreateForm(Form1);
    application.Run();
    return 0;
}
