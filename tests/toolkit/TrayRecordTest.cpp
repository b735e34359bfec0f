#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Tray.h"

namespace {

// The shell's own record holds 128 bytes of tip since its later versions.
using TShellTip = char[128];

void FillTip(tk::NOTIFYICONDATAA& record, char byte)
{
    std::memset(record.szTip, byte, sizeof record.szTip - 1);
    record.szTip[sizeof record.szTip - 1] = '\0';
}

TEST(TrayRecordTest, TipCopyReadsNothingBeyondTheRecord)
{
    // Whatever lies after the record must not reach the shell's field.
    struct {
        tk::NOTIFYICONDATAA Record{};
        char After[64];
    } memory;
    std::memset(memory.After, 'X', sizeof memory.After);
    FillTip(memory.Record, 'a');
    TShellTip field;
    std::memset(field, '?', sizeof field);
    tk::CopyTipField(field, memory.Record);
    EXPECT_EQ(std::string(field), std::string(63, 'a'));
    for (std::size_t i = sizeof memory.Record.szTip; i < sizeof field; ++i) {
        ASSERT_EQ(field[i], '\0') << "byte " << i;
    }
}

TEST(TrayRecordTest, TipCopyOfARecordOfItsOwnStaysInsideIt)
{
    // On the heap alone, a read past the record is what the sanitizers see.
    auto record = std::make_unique<tk::NOTIFYICONDATAA>();
    FillTip(*record, 'b');
    TShellTip field;
    tk::CopyTipField(field, *record);
    EXPECT_EQ(std::string(field), std::string(63, 'b'));
}

TEST(TrayRecordTest, SmallerFieldIsCutAndEnded)
{
    tk::NOTIFYICONDATAA record{};
    FillTip(record, 'c');
    char field[16];
    tk::CopyTipField(field, record);
    EXPECT_EQ(std::string(field), std::string(15, 'c'));
}

}  // namespace
