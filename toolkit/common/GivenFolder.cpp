// The folder a program installed where its users cannot write is given for
// its files. Linux only: the Windows program always keeps its files beside
// itself.

#include <sys/stat.h>

#include <string>

#include "BoxText.h"
#include "Forms.h"
#include "ToolkitTexts.h"

namespace tk {

bool TApplication::UseFolder(const std::string& folder)
{
    // The same promises as the program file's folder: an absolute path (a
    // relative one would depend on where the program was started), naming a
    // directory that is there now.
    struct stat st {};
    if (!folder.empty() && folder.front() == '/' && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        FGivenFolder = folder.back() == '/' ? folder : folder + '/';
        return true;
    }
    MessageBox(TBoxText(std::string(toolkit_texts::kGivenFolderRefusedLine1) + "\r" +
                        toolkit_texts::kGivenFolderRefusedLine2 + "\r")
                   .AddPath(folder));
    return false;
}

}  // namespace tk
