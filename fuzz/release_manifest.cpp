// The release site's latest.json: an offer is made only of a well-formed manifest, and the offer
// written out again reads back the same.
#include "Fuzz.h"

#include "Updates/Offer.h"

using namespace tuvela;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    (void)Offer::numbers(QString::fromUtf8(bytes));
    if (auto offer = Offer::fromJson(bytes)) {
        if (Offer::fromJson(offer->toJson()) != offer)
            fuzz::broken("an offer reads back otherwise");
        (void)offer->isNewer(QStringLiteral("0.1.0"));
        (void)offer->isNewer(offer->version());
    }
    return 0;
}
