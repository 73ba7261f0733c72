// An XDG desktop entry of the program catalogue, and its Exec line as an argument list.
#include "Fuzz.h"

#include "Hands/DesktopEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = tuvela::fuzz::bytes(data, size);
    (void)tuvela::DesktopEntry::parse(bytes);
    (void)tuvela::DesktopEntry::arguments(QString::fromUtf8(bytes));
    return 0;
}
