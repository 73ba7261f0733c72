// A small Qt window for the desktop tests: a password field holding a secret, a plain field
// and a button. Runs until it is ended.
#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
    qputenv("QT_ACCESSIBILITY", "1");
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Sign in");
    auto form = new QFormLayout(&window);
    auto name = new QLineEdit("visible text");
    name->setAccessibleName("Name");
    auto password = new QLineEdit("hunter2");
    password->setEchoMode(QLineEdit::Password);
    password->setAccessibleName("Password");
    form->addRow("Name:", name);
    form->addRow("Password:", password);
    form->addRow(new QPushButton("Sign in"));
    window.resize(400, 160);
    window.show();
    password->setFocus();
    return app.exec();
}
