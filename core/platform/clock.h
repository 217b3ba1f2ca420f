#pragma once
// "Now" for the whole program. Tests set it; everything that asks the time asks here.

#include <QDateTime>

namespace tavimo {

class Clock {
public:
    static QDateTime now();          // local time
    static QDateTime nowUtc();
    static void setNow(const QDateTime& fixed);  // tests: freeze the clock at this moment
    static void advance(qint64 msecs);           // tests: move a frozen clock on
    static void reset();                          // back to the system clock
};

}  // namespace tavimo
