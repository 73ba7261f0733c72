// The makers' release tool.
//   tuvela-release keygen SECRET-FILE         a new release key: the secret to SECRET-FILE (mode 0600),
//                                             the public key and the known-answer signature to stdout
//   tuvela-release pack BUNDLE SECRET-FILE OUT signs BUNDLE (a Tuvela.app folder) file by file, packs it
//                                             as OUT/Tuvela-VERSION.tgz and writes OUT/latest.json and
//                                             OUT/latest.json.sig
//   tuvela-release sign BUNDLE SECRET-FILE     only writes BUNDLE's signed file list (scripts/install.sh)
#include "Updates/Release.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout), err(stderr);
    QString error;
    if (args.size() == 2 && args[0] == QLatin1String("keygen")) {
        auto made = tuvela::Release::keygen(args[1], &error);
        if (!made) {
            err << error << "\n";
            return 1;
        }
        out << "public key: " << made->first << "\ntest signature: " << made->second << "\n";
        return 0;
    }
    if (args.size() == 4 && args[0] == QLatin1String("pack")) {
        if (!tuvela::Release::pack(args[1], args[2], args[3], QStringLiteral("release"), &error)) {
            err << error << "\n";
            return 1;
        }
        return 0;
    }
    if (args.size() == 3 && args[0] == QLatin1String("sign")) {
        if (!tuvela::Release::sign(args[1], args[2], &error)) {
            err << error << "\n";
            return 1;
        }
        return 0;
    }
    err << "usage: tuvela-release keygen SECRET-FILE | pack BUNDLE SECRET-FILE OUT | sign BUNDLE SECRET-FILE\n";
    return 2;
}
