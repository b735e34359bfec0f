// What Forms.h and Tray.h promise, checked against whichever backend this is
// linked with: headless, Qt (offscreen) and Win32 (under Wine). No test
// framework, so that the same file builds with the Windows cross compiler;
// it prints each failed check and ends with the number of them.

#include <cstdio>
#include <cstring>
#include <string>

#include "ContractInput.h"
#include "Forms.h"
#include "Tray.h"

namespace {

// Runs a fixed series of checks against the toolkit's forms, drop-down, timers, notification icon
// and screens, and turns the outcome into an exit status. main makes the application object first
// and then calls one function per topic; those that need a window build their own form. Results go
// through Check, which updates the two counters here, and a failed check does not stop the run.
// Typing and event delivery come from the contract namespace, linked in per backend. The function
// that ends the application has to stay last, because the end is not taken back.
int gChecks = 0;
int gFailures = 0;

// Callers build `saw` before the call, so its cost is paid for passing checks too. An empty `saw`
// drops the suffix; with "3" a failure reads "FAILED: AddItem adds; saw 3".
void Check(bool holds, const char* promise, const std::string& saw = {})
{
    ++gChecks;
    if (holds) return;
    ++gFailures;
    std::printf("FAILED: %s%s%s\n", promise, saw.empty() ? "" : "; saw ", saw.c_str());
}

std::string Number(int value) { return std::to_string(value); }

// Code page 932 for 次8:00(あと15分).
const std::string kJapaneseCaption =
    "\x8E\x9F"
    "8:00(\x82\xA0\x82\xC6"
    "15\x95\xAA)";

// The first half works on a form that has not been shown, the second on a shown one, so a backend
// that treats the two states differently is checked in both.
void ComboBoxItemsAndIndex()
{
    tk::TForm form;
    tk::TComboBox box(form);
    box.SetBounds(30, 4, 73, 20);
    box.SetText("first");
    box.AddItem("OFF");
    box.AddItem("30");
    Check(box.ItemCount() == 2, "AddItem adds", Number(box.ItemCount()));
    Check(box.ItemIndex() == -1, "AddItem selects nothing", Number(box.ItemIndex()));
    Check(box.Text() == "first", "AddItem keeps the text", box.Text());
    box.SetItemIndex(1);
    Check(box.ItemIndex() == 1 && box.Text() == "30", "SetItemIndex selects and shows the item",
          Number(box.ItemIndex()) + " " + box.Text());
    // Two items make 0 and 1 valid, so 2 is the first index past the end. Item 1 is selected at
    // this point, so -1 afterwards means the old selection was dropped, not kept.
    box.SetItemIndex(2);
    Check(box.ItemIndex() == -1, "an index outside the items selects nothing", Number(box.ItemIndex()));
    box.SetItemIndex(-1);
    Check(box.ItemIndex() == -1, "-1 selects nothing", Number(box.ItemIndex()));

    form.Show();
    // Item 0 has the very text typed next: the index must go from 0 to -1 although the text stays
    // "OFF".
    box.SetItemIndex(0);
    // Typed by hand, even an item's own text selects no item.
    contract::TypeByHand(form, box, "OFF");
    Check(box.ItemIndex() == -1, "typed text leaves no item selected", Number(box.ItemIndex()));
    Check(box.Text() == "OFF", "typed text is the text", box.Text());
    box.SetItemIndex(1);
    Check(box.ItemIndex() == 1, "an item can be chosen after typing", Number(box.ItemIndex()));
    form.Hide();
}

void CaptionRoundTrip()
{
    tk::TForm form;
    form.SetCaption(kJapaneseCaption);
    Check(form.Caption() == kJapaneseCaption, "the caption reads back byte for byte", form.Caption());
    // Set over a caption that is not empty, so a backend that ignored empty text would still
    // return the Japanese bytes and fail.
    form.SetCaption("");
    Check(form.Caption().empty(), "an empty caption reads back empty", form.Caption());
}

void SizeLimitsAndFold()
{
    tk::TForm form;
    // The order is least and greatest width, then least and greatest height. Width 100 is
    // therefore raised to 150, height 80 lowered to 55, and the later 27 is taken as it is.
    form.SetConstraints(150, 150, 0, 55);
    form.SetWidth(100);
    form.SetHeight(80);
    form.Show();
    contract::DeliverEvents(100);
    Check(form.Width() == 150, "the width is held to its limits", Number(form.Width()));
    Check(form.Height() == 55, "the height is held to its limits", Number(form.Height()));
    form.SetHeight(27);
    contract::DeliverEvents(100);
    Check(form.Height() == 27, "folded, the window system reports the strip's height", Number(form.Height()));
    form.SetLeft(210);
    form.SetTop(170);
    Check(form.Left() == 210 && form.Top() == 170, "a place set reads back",
          Number(form.Left()) + "," + Number(form.Top()));
    form.Hide();
    Check(!form.Visible(), "Hide hides");
    form.ShowWithoutActivating();
    Check(form.Visible(), "ShowWithoutActivating shows");
    form.Hide();
}

// The program places and sizes its window before it first shows it, and
// some backends keep that until the show: what is read before is what is
// shown.
void PlacedBeforeShown()
{
    tk::TForm form;
    form.SetConstraints(150, 150, 0, 55);
    form.SetLeft(230);
    form.SetTop(190);
    form.SetWidth(100);
    form.SetHeight(55);
    form.SetStayOnTop(true);
    // Width 100 must already read as 150 here, before any window is shown. One string for all four
    // numbers lets a failure print them together.
    const std::string before = Number(form.Left()) + "," + Number(form.Top()) + " " + Number(form.Width()) +
                               "x" + Number(form.Height());
    Check(before == "230,190 150x55", "a place and size set before the first show read back", before);
    form.Show();
    contract::DeliverEvents(100);
    const std::string shown = Number(form.Left()) + "," + Number(form.Top()) + " " + Number(form.Width()) +
                              "x" + Number(form.Height());
    Check(shown == before, "the window is shown at the place and size set before", shown);
    // No events are delivered between this call and the reading, unlike in SizeLimitsAndFold: the
    // new height must not depend on the window system's answer.
    form.SetHeight(27);
    Check(form.Height() == 27, "once shown, a new size reads back at once", Number(form.Height()));
    form.Hide();
}

void NotificationArea()
{
    tk::TForm form;
    tk::NOTIFYICONDATAA icon{};
    icon.cbSize = tk::kNotifyIconDataV1Size;
    // The window handle and uID together name the icon, so they stay unchanged through all the
    // calls below.
    icon.hWnd = form.Handle();
    icon.uID = 7;
    icon.uFlags = tk::NIF_MESSAGE | tk::NIF_ICON | tk::NIF_TIP;
    icon.uCallbackMessage = tk::WM_USER + 100;
    icon.hIcon = tk::ApplicationIconHandle();
    std::strcpy(icon.szTip, "dorvin");
    // Without an area the refusal of NIM_ADD is the one thing checked, so the total printed at the
    // end differs between systems.
    if (!tk::NotificationAreaAvailable()) {
        Check(!tk::Shell_NotifyIconA(tk::NIM_ADD, icon), "without a notification area no icon is added");
        std::printf("no notification area: the icon's own checks are left out\n");
        return;
    }
    Check(tk::Shell_NotifyIconA(tk::NIM_ADD, icon), "an icon is added");
    Check(!tk::Shell_NotifyIconA(tk::NIM_ADD, icon), "the same icon is not added twice");
    std::strcpy(icon.szTip, "dorvin 2");
    Check(tk::Shell_NotifyIconA(tk::NIM_MODIFY, icon), "a shown icon is changed");
    Check(tk::Shell_NotifyIconA(tk::NIM_DELETE, icon), "a shown icon is removed");
    // Each call relies on the state the one before it left: the icon is gone here, so changing it
    // must fail, and the last NIM_DELETE leaves no icon behind.
    Check(!tk::Shell_NotifyIconA(tk::NIM_MODIFY, icon), "a removed icon is not changed");
    Check(tk::Shell_NotifyIconA(tk::NIM_ADD, icon), "a removed icon can be added again");
    Check(tk::Shell_NotifyIconA(tk::NIM_DELETE, icon), "and removed again");
}

void Screens()
{
    const auto areas = tk::ScreenWorkAreas();
    Check(!areas.empty(), "there is a screen");
    for (const tk::TRect& area : areas) {
        Check(!area.Empty(), "a work area is not empty",
              Number(area.Left) + "," + Number(area.Top) + " " + Number(area.Width) + "x" +
                  Number(area.Height));
    }
}

// Last: the end, once requested, stays requested.
void EventsDroppedAfterTheEnd()
{
    tk::TForm closing;
    tk::TTimer closingTimer(closing);
    int closingTicks = 0;
    closingTimer.OnTimer = [&] { ++closingTicks; };
    closingTimer.SetInterval(10);
    closingTimer.SetEnabled(true);
    // Closed before any events are delivered, so a tick counted afterwards can only have come
    // after the close.
    closing.Close();
    Check(closing.Closed(), "Close runs through");
    contract::DeliverEvents(200);
    Check(closingTicks == 0, "a closed form hears no timer", Number(closingTicks));

    tk::TForm form;
    tk::TTimer timer(form);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetInterval(10);
    timer.SetEnabled(true);
    Check(timer.Enabled(), "an enabled timer reads as enabled");
    contract::DeliverEvents(300);
    // Asks for one tick at least, not about 30 for 300 ms at 10 ms: the headless backend fires
    // each timer once per delivery.
    Check(ticks > 0, "a timer fires", Number(ticks));
    tk::Application->Terminate();
    Check(tk::Application->Terminated(), "the end, once requested, reads as requested");
    const int before = ticks;
    contract::DeliverEvents(200);
    Check(ticks == before, "no timer is heard after the end is requested", Number(ticks - before));
    // A box that waited would wait here for a click that never comes, until
    // the run's time limit.
    tk::Application->MessageBox("after the end");
}

}  // namespace

int main()
{
    tk::TApplication application;
    application.Initialize();
    ComboBoxItemsAndIndex();
    CaptionRoundTrip();
    SizeLimitsAndFold();
    PlacedBeforeShown();
    NotificationArea();
    Screens();
    EventsDroppedAfterTheEnd();
    std::printf("%d checks, %d failed\n", gChecks, gFailures);
    // The number of failures is printed, not returned: an exit status commonly keeps eight bits,
    // and 256 failures would read as 0.
    return gFailures == 0 ? 0 : 1;
}
