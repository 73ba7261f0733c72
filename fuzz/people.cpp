// people.json: a list that decodes reads back the same after a save, and a hint can be made of it.
#include "Fuzz.h"

#include "People/People.h"

using namespace tuvela;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto met = People::decode(fuzz::bytes(data, size));
    if (!met)
        return 0;
    if (People::decode(People::encode(*met)) != met)
        fuzz::broken("a decoded list reads back otherwise");
    People people(std::nullopt);
    for (const People::Met& m : *met)
        people.remember(m.said.value(0), m.name, m.app, m.last);
    QStringList names;
    for (const People::Met& m : *met)
        names << m.name << m.said;
    (void)people.hint(names.join(QLatin1Char(' ')));
    return 0;
}
