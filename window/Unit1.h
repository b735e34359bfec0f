#pragma once

// The countdown window: its layout, start-up, ten-second tick, fold and close.

#include <memory>
#include <string>

#include "Forms.h"
#include "Search.h"

class TForm1 : public tk::TForm {
public:
    TForm1();
    ~TForm1() override;

    // Components, in the order of the layout.
    std::unique_ptr<tk::TTimer> Timer1;
    std::unique_ptr<tk::TComboBox> cbICON;
    std::unique_ptr<tk::TLabel> Label4;
    std::unique_ptr<tk::TButton> Button1;

    void FormCreate();
    void Timer1Timer();
    void FormClose();
    void Button1Click();

    void WndProc(tk::TMessage& message) override;

    // Outer heights: the title bar with the row of controls, and the title bar alone.
    static constexpr int kUnfoldedHeight = 55;
    static constexpr int kFoldedHeight = 27;
    static constexpr int kTickMilliseconds = 10000;

private:
    void CountdownTick();
    void LoadWindowSettings();
    void ClampToScreen();
    void SaveWindowSettings();
};

extern TForm1* Form1;

// The title for a search result.
std::string CaptionFor(const DepartureResult& result);
