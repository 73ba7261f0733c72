#include <QCoreApplication>
#include <QTextStream>

// The application's entry point. The windows, the microphone and the desktop body are not part of
// this build yet, so it says so and ends instead of pretending to listen.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tuvela"));
    QTextStream out(stdout);
    out << "Tuvela " << TUVELA_VERSION << ": this build holds the agent core (command language, turn loop, "
           "token ledger); the desktop application is not built yet.\n";
    return 0;
}
