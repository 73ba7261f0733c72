// A card file of the address book.
#include "Fuzz.h"

#include "People/AddressBook.h"
#include "People/VCard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Each parsed card goes through AddressBook::contact; a card that yields no contact passes,
    // but a contact with an empty name is a finding.
    for (const tuvela::VCard::Card& card : tuvela::VCard::parse(tuvela::fuzz::bytes(data, size)))
        if (auto contact = tuvela::AddressBook::contact(card); contact && contact->name.isEmpty())
            tuvela::fuzz::broken("a contact without a name");
    return 0;
}
