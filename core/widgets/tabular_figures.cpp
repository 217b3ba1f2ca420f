/*
 * Sets text in equal-width digits in one of two ways, chosen once per object. The constructor
 * reads the font's GSUB table through a shared cache and checks whether all ten digits have a
 * "tnum" substitute. If so, glyphs() swaps the glyph indexes and their own advances are used; if
 * not, positions() spaces the default digits on the widest one's advance. run() and width() both
 * go through these two steps, so a measured width matches what is drawn.
 */
#include "widgets/tabular_figures.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QtEndian>
#include <algorithm>

namespace tavimo {

namespace {

using Substitutions = QHash<quint32, quint32>;

// Bounds-checked reads of big-endian table data: a malformed table gives no substitutions, never a crash.
struct Table {
    QByteArray data;
    // Stays false after the first read out of range. Loops test it to stop early, and the parser
    // drops its whole result when it is false.
    bool ok = true;
    quint16 u16(qsizetype at) {
        if (at < 0 || at + 2 > data.size()) {
            ok = false;
            return 0;
        }
        return qFromBigEndian<quint16>(data.constData() + at);
    }
    quint32 u32(qsizetype at) {
        if (at < 0 || at + 4 > data.size()) {
            ok = false;
            return 0;
        }
        return qFromBigEndian<quint32>(data.constData() + at);
    }
};

// The glyphs a coverage table lists, in coverage order.
QList<quint32> coverage(Table& t, qsizetype at) {
    QList<quint32> out;
    const quint16 format = t.u16(at);
    const quint16 count = t.u16(at + 2);
    if (format == 1) {
        for (quint16 i = 0; i < count && t.ok; ++i)
            out << t.u16(at + 4 + 2 * i);
    } else if (format == 2) {
        // Each range record takes 6 bytes: first glyph, last glyph and a start index that is not
        // read, since the order of the records already gives it.
        for (quint16 i = 0; i < count && t.ok; ++i) {
            const quint16 first = t.u16(at + 4 + 6 * i);
            const quint16 last = t.u16(at + 6 + 6 * i);
            // The 32-bit counter lets a range ending at 65535 finish, where a 16-bit one would
            // wrap to 0. The size limit bounds the list when ranges overlap.
            for (quint32 g = first; g <= last && out.size() < 65536; ++g)
                out << g;
        }
    }
    return out;
}

void singleSubstitution(Table& t, qsizetype at, Substitutions& out) {
    const quint16 format = t.u16(at);
    const QList<quint32> covered = coverage(t, at + t.u16(at + 2));
    if (format == 1) {
        const auto delta = qint16(t.u16(at + 4));
        // The sum wraps at 16 bits, as the format defines: glyph 5 with a delta of -10 becomes
        // 65531.
        for (quint32 g : covered)
            out.insert(g, quint32(quint16(g + delta)));
    } else if (format == 2) {
        const quint16 count = t.u16(at + 4);
        // The substitutes are listed in coverage order, so the third covered glyph takes the third
        // entry. The shorter of the two lists ends the pairing.
        for (int i = 0; i < int(covered.size()) && i < count && t.ok; ++i)
            out.insert(covered.at(i), t.u16(at + 6 + 2 * i));
    }
}

// The single substitutions of every "tnum" feature of a GSUB table.
Substitutions tabularSubstitutions(const QByteArray& gsub) {
    Substitutions out;
    Table t{gsub};
    // Offsets in GSUB count from the start of the table that holds them, hence the sums below. An
    // empty table fails this read, and the result is empty.
    const qsizetype features = t.u16(6);
    const qsizetype lookups = t.u16(8);
    const quint16 featureCount = t.u16(features);
    for (quint16 f = 0; f < featureCount && t.ok; ++f) {
        // After a 2-byte count, each record has a 4-byte tag and a 2-byte offset. With the list at
        // 40, record 2 starts at 40 + 2 + 12 = 54 and its offset is at 58.
        const qsizetype record = features + 2 + 6 * f;
        if (t.data.mid(record, 4) != "tnum")
            continue;
        const qsizetype feature = features + t.u16(record + 4);
        const quint16 lookupCount = t.u16(feature + 2);
        for (quint16 l = 0; l < lookupCount && t.ok; ++l) {
            // The feature stores an index into the lookup list, not an offset, so two reads are
            // needed to reach the lookup.
            const qsizetype lookup = lookups + t.u16(lookups + 2 + 2 * t.u16(feature + 4 + 2 * l));
            const quint16 type = t.u16(lookup);
            const quint16 subtables = t.u16(lookup + 4);
            for (quint16 s = 0; s < subtables && t.ok; ++s) {
                const qsizetype subtable = lookup + t.u16(lookup + 6 + 2 * s);
                if (type == 1)
                    singleSubstitution(t, subtable, out);
                else if (type == 7 && t.u16(subtable + 2) == 1)  // an extension holding a single substitution
                    singleSubstitution(t, subtable + t.u32(subtable + 4), out);
            }
        }
    }
    return t.ok ? out : Substitutions();
}

// One table per font face: the substitutions do not depend on the size.
const Substitutions& substitutionsOf(const QRawFont& raw) {
    static QMutex mutex;
    static QHash<QString, Substitutions> cache;
    const QString key = raw.familyName() + QLatin1Char('|') + raw.styleName() + QLatin1Char('|') +
                        QString::number(raw.weight()) + QLatin1Char('|') + QString::number(int(raw.style()));
    const QMutexLocker lock(&mutex);
    auto it = cache.find(key);
    // A font without "tnum" is stored too, as an empty table, so it is not parsed again.
    if (it == cache.end())
        it = cache.insert(key, tabularSubstitutions(raw.fontTable("GSUB")));
    return *it;
}

}  // namespace

TabularFigures::TabularFigures(const QFont& font) : m_raw(QRawFont::fromFont(font)) {
    if (!m_raw.isValid())
        return;
    const Substitutions& tnum = substitutionsOf(m_raw);
    const QList<quint32> digits = m_raw.glyphIndexesForString(QStringLiteral("0123456789"));
    // The size is tested first because all_of is true for an empty list. A font that substitutes
    // only some digits counts as not native, so the two kinds of digit are never mixed.
    m_native = digits.size() == 10 &&
               std::all_of(digits.begin(), digits.end(), [&](quint32 g) { return tnum.contains(g); });
    for (const QPointF& advance : m_raw.advancesForGlyphIndexes(digits))
        m_widestDigit = std::max(m_widestDigit, advance.x());
}

QList<quint32> TabularFigures::glyphs(const QString& text) const {
    QList<quint32> out = m_raw.glyphIndexesForString(text);
    if (m_native) {
        const Substitutions& tnum = substitutionsOf(m_raw);
        for (quint32& g : out)
            g = tnum.value(g, g);
    }
    return out;
}

QList<QPointF> TabularFigures::positions(const QList<quint32>& glyphs, const QString& text,
                                         qreal* width) const {
    const QList<QPointF> advances = m_raw.advancesForGlyphIndexes(glyphs);
    // One glyph per character for the texts of figures (digits, signs, letters of a currency); a text
    // that maps otherwise is set on the glyphs' own advances.
    const bool perChar = glyphs.size() == text.size();
    QList<QPointF> out;
    qreal x = 0;
    for (int i = 0; i < int(glyphs.size()); ++i) {
        qreal advance = advances.value(i).x();
        qreal inset = 0;
        if (!m_native && perChar && text.at(i).isDigit()) {
            // With a widest digit of 8 and a "1" of 5, the inset is 1.5 and x moves by 8, so "11"
            // has its glyphs at 1.5 and 9.5 and a width of 16.
            inset =
                (m_widestDigit - advance) / 2;  // without tabular digits: centred in the widest one's room
            advance = m_widestDigit;
        }
        out << QPointF(x + inset, 0);
        x += advance;
    }
    if (width)
        *width = x;
    return out;
}

QGlyphRun TabularFigures::run(const QString& text) const {
    QGlyphRun out;
    if (!m_raw.isValid() || text.isEmpty())
        return out;
    const QList<quint32> g = glyphs(text);
    out.setRawFont(m_raw);
    out.setGlyphIndexes(g);
    // Positions are computed from the same glyph list, so each index has exactly one position.
    out.setPositions(positions(g, text, nullptr));
    return out;
}

qreal TabularFigures::width(const QString& text) const {
    if (!m_raw.isValid() || text.isEmpty())
        return 0;
    qreal w = 0;
    positions(glyphs(text), text, &w);
    return w;
}

}  // namespace tavimo
