// The baseline of bench/cold_start.py: an empty Qt Widgets window, started as the program is (the same
// application, a window of the size the bench gives) and reporting its first paint through the same probe.
// It links Qt only.
//
//   bench_empty_window [--size 1440x900]

#include "start_probe.h"

#include <QWidget>

int main(int argc, char** argv) {
    tavimo::bench::HostApplication app(argc, argv);
    tavimo::bench::StartProbe probe(QStringLiteral("QWidget"));
    QWidget window;
    window.resize(tavimo::bench::windowSize(argc, argv));
    window.show();
    return app.exec();
}
