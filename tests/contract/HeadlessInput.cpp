#include "ContractInput.h"
#include "HeadlessDriver.h"

namespace contract {

void TypeByHand(tk::TForm&, tk::TComboBox& box, const std::string& text)
{
    tk::headless::UserType(box, text);
}

// Without a window system there is nothing to wait for: each timer fires once.
void DeliverEvents(int) { tk::headless::FireTimers(); }

}  // namespace contract
