/*
 * Decodes Base64 text strictly, so one malformed character yields none rather than partly decoded
 * bytes.
 */
#include "Live/LiveWire.h"

namespace tuvela::wirejson {

std::optional<QByteArray> unbase64(const QString& text) {
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace tuvela::wirejson
