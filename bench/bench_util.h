#pragma once
// What the C++ benchmarks share: a clock, medians and percentiles, the --quick flag, a Qt application on
// the offscreen platform with the build's data folder, and the printed figures (each with its target and
// its ratio to a baseline measured beside it in the same run).

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace tavimo::bench {

inline double nowMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(clock.nsecsElapsed()) / 1e6;
}

// The value below which `fraction` of the samples lie (0.5: the median).
inline double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t at = std::min(samples.size() - 1, size_t(fraction * double(samples.size() - 1) + 0.5));
    return samples[at];
}
inline double median(std::vector<double> samples) { return percentile(std::move(samples), 0.5); }

// Milliseconds of each of `runs` calls.
inline std::vector<double> timed(int runs, const std::function<void()>& work) {
    std::vector<double> out;
    for (int i = 0; i < runs; ++i) {
        const double start = nowMs();
        work();
        out.push_back(nowMs() - start);
    }
    return out;
}

inline bool quick(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quick") == 0)
            return true;
    return false;
}

// Before the QApplication: the offscreen platform (unless one is set) and the build's data folder.
inline void prepareProcess(const char* dataDir) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("TAVIMO_DATA_DIR"))
        setenv("TAVIMO_DATA_DIR", dataDir, 1);
    setenv("TAVIMO_REDUCE_MOTION", "1", 0);  // animations would only add their own length
}

// One measured figure: its value, the target it must stay within, and a baseline run beside it.
struct Figure {
    QString name;
    double ms = 0;
    double targetMs = 0;  // 0: no target
    QString baselineName;
    double baselineMs = 0;
    QString unit = QStringLiteral("ms");  // of the value, target and baseline
    double ratioTarget = 0;  // the most the value may be of the baseline's (0: no such goal)

    double ratio() const { return baselineMs > 0 ? ms / baselineMs : 0.0; }
    bool met() const {
        return (targetMs <= 0 || ms <= targetMs) && (ratioTarget <= 0 || (baselineMs > 0 && ratio() <= ratioTarget));
    }
    void print() const {
        const QByteArray u = unit.toUtf8();
        QStringList goals;
        if (targetMs > 0)
            goals << QStringLiteral("≤ %1 %2").arg(targetMs).arg(unit);
        if (ratioTarget > 0)
            goals << QStringLiteral("≤ ×%1").arg(ratioTarget);
        std::printf("  %-44s %9.2f %s  target %s  %s  baseline %s %.2f %s  ratio %.2f\n", qPrintable(name), ms,
                    u.constData(), goals.isEmpty() ? "none" : qPrintable(goals.join(QStringLiteral(", "))),
                    met() ? "ok  " : "MISS", qPrintable(baselineName), baselineMs, u.constData(), ratio());
    }
};

// Prints the figures and the one-line summary; the exit status says whether every target was met.
inline int report(const char* bench, const std::vector<Figure>& figures, bool quickRun) {
    std::printf("%s%s\n", bench, quickRun ? " (--quick)" : "");
    int missed = 0;
    QStringList parts;
    for (const Figure& f : figures) {
        f.print();
        missed += f.met() ? 0 : 1;
        parts << QStringLiteral("%1 %2 %3 (x%4)").arg(f.name).arg(f.ms, 0, 'f', 1).arg(f.unit).arg(
                     f.baselineMs > 0 ? f.ms / f.baselineMs : 0.0, 0, 'f', 2);
    }
    std::printf("SUMMARY %s: %s; %s\n", bench, qPrintable(parts.join(QStringLiteral(", "))),
                missed ? qPrintable(QStringLiteral("%1 target(s) missed").arg(missed)) : "all targets met");
    return missed ? 1 : 0;
}

}  // namespace tavimo::bench
