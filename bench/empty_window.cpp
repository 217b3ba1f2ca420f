// The baseline of bench/cold_start.py: an empty Qt Widgets window, started as the program is (the same
// application, a window of the size the bench gives) and reporting its first paint through the same probe.
// It links Qt only. With --text the window shows one line of text in the system's font: the floor any
// window with text stands on (the system's font list read, a font loaded, a line shaped and drawn).
//
//   bench_empty_window [--size 1440x900] [--text]

#include "start_probe.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    tavimo::bench::HostApplication app(argc, argv);
    tavimo::bench::StartProbe probe(QStringLiteral("QWidget"));
    QWidget window;
    window.resize(tavimo::bench::windowSize(argc, argv));
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--text") == 0) {
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(new QLabel(QStringLiteral("Sign in to your salon"), &window), 0, Qt::AlignCenter);
        }
    window.show();
    return app.exec();
}
