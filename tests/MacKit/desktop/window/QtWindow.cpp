// A small Qt window for the desktop tests: a password field holding a secret, a plain field, a
// button and an icon button named only by its rich-text tooltip. Runs until it is ended. With
// --untitled the window has no title of its own (the title bar shows the program's name).
#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    qputenv("QT_ACCESSIBILITY", "1");
    QApplication app(argc, argv);
    QWidget window;
    if (!(argc > 1 && std::strcmp(argv[1], "--untitled") == 0))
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
    auto count = new QPushButton;
    count->setIcon(window.style()->standardIcon(QStyle::SP_FileDialogInfoView));
    count->setToolTip("<p style='white-space:pre'>Count the words\n(this may take a while)</p>");
    form->addRow(count);
    window.resize(400, 200);
    window.show();
    password->setFocus();
    return app.exec();
}
