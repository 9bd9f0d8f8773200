// A Qt line edit in a window of its own: it says "ready" on standard output once it has the
// keyboard focus, and writes each line typed into it, ended by Return.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLineEdit edit;
    edit.setMaxLength(1 << 20);
    QObject::connect(&edit, &QLineEdit::returnPressed, [&edit] {
        std::printf("%s\n", edit.text().toUtf8().constData());
        std::fflush(stdout);
        edit.clear();
    });
    edit.setWindowTitle(QStringLiteral("Qt line receiver"));
    edit.resize(400, 40);
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    QTimer focus;
    QObject::connect(&focus, &QTimer::timeout, [&] {
        if (QGuiApplication::focusWindow() == edit.windowHandle() && edit.hasFocus()) {
            focus.stop();
            std::printf("ready\n");
            std::fflush(stdout);
        }
    });
    focus.start(10);
    return app.exec();
}
